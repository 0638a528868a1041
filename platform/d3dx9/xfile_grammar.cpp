// The .x grammar: the templates a mesh needs (Frame, FrameTransformMatrix, Mesh, MeshNormals,
// MeshTextureCoords, MeshVertexColors, MeshMaterialList, Material, TextureFilename), written once
// and read through the text or the binary tokenizer. Every count is checked against the bytes left
// and the budget before anything is reserved, so a hostile count fails instead of allocating.
#include "d3dx9/xfile_grammar.h"

#include "d3dx9/xfile_binary.h"
#include "d3dx9/xfile_mesh.h"
#include "d3dx9/xfile_text.h"

#include "common/budget.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace xfile {

namespace {

constexpr int kMaxDepth = 64;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// What one material costs in the buffer D3DXLoadMeshFromX hands out, besides its texture name: at
// least its D3DXMATERIAL record.
constexpr std::uint64_t kMaterialRecordBytes = 80;

bool SameName(std::string_view a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::uint32_t ToColor(const float rgba[4])
{
    auto channel = [](float c) -> std::uint32_t {
        if (!(c > 0.0f)) return 0;
        if (c >= 1.0f) return 255;
        return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
    };
    return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

std::string PathFromFile(std::string_view text)
{
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            path += '/';
            while (i + 1 < text.size() && text[i + 1] == '\\') ++i;
        } else {
            path += text[i];
        }
    }
    return path;
}

// The templates a mesh needs, read through either tokenizer.
template <class Tokens>
class Grammar {
public:
    Grammar(Tokens& tokens, XFileMesh* out) : mT(tokens), mOut(out) {}

    bool parseFile();

private:
    bool spendElements(std::uint64_t count, const char* what);
    bool spendMaterial(const XFileMaterial& m);
    bool readString(std::string& s);
    bool openObject(std::string_view* name);
    bool skipBody();
    bool readReference(std::string_view* name);
    struct IgnoreReference {
        bool operator()(std::string_view) const { return true; }
    };
    // Reads the children of the current object up to and including its '}': each child object goes
    // to onChild with its type name, each reference to onReference with the name it gives; other
    // tokens between them are passed over. `what` names the object when the file ends first.
    template <class OnChild, class OnReference = IgnoreReference>
    bool readChildren(const char* what, OnChild onChild, OnReference onReference = {});

    bool parseObject(std::string_view type, int depth);
    bool parseFrame(int depth);
    bool parseMatrix(float m[16]);
    bool parseMesh(int depth);
    bool parseNormals(MeshPart& part);
    bool parseTexcoords(MeshPart& part);
    bool parseColors(MeshPart& part);
    bool parseMaterialList(MeshPart& part, int depth);
    bool parseMaterial(XFileMaterial& m, int depth);

    Tokens& mT;
    XFileMesh* mOut;
    std::unordered_map<std::string, XFileMaterial> mNamedMaterials;  // the last of each name
    // What the file has asked for so far, against the budget; never given back.
    std::uint64_t mElements = 0;
    std::uint64_t mMaterialBytes = 0;
};

// Mesh elements (positions, normals, faces and corners) of the whole file stay within the budget.
template <class Tokens>
bool Grammar<Tokens>::spendElements(std::uint64_t count, const char* what)
{
    mElements += count;
    if (mElements > lvbudget::kMaxMeshElements)
        return mT.fail("%s ask for %llu mesh elements, limit %llu", what, static_cast<unsigned long long>(mElements),
                    static_cast<unsigned long long>(lvbudget::kMaxMeshElements));
    return true;
}

// Every material kept, each reference to a named one included, counts its record and its name.
template <class Tokens>
bool Grammar<Tokens>::spendMaterial(const XFileMaterial& m)
{
    mMaterialBytes += kMaterialRecordBytes + (m.hasTexture ? m.textureFilename.size() + 1 : 0);
    if (mMaterialBytes > lvbudget::kMaxMaterialBytes)
        return mT.fail("materials ask for %llu bytes, limit %llu", static_cast<unsigned long long>(mMaterialBytes),
                    static_cast<unsigned long long>(lvbudget::kMaxMaterialBytes));
    return true;
}

template <class Tokens>
bool Grammar<Tokens>::readString(std::string& s)
{
    Token t;
    if (!mT.next(t)) return false;
    if (t.kind != Tok::String) return mT.fail("expected a string");
    s = PathFromFile(t.text);
    return true;
}

// After the type's name: an optional object name, the '{' and an optional GUID.
template <class Tokens>
bool Grammar<Tokens>::openObject(std::string_view* name)
{
    Token t;
    if (!mT.next(t)) return false;
    if (t.kind == Tok::Name) {
        if (name) *name = t.text;
        if (!mT.next(t)) return false;
    }
    if (t.kind != Tok::OBrace) return mT.fail("expected '{'");
    if (mT.atGuid()) return mT.next(t);
    return true;
}

// Consumes everything up to and including the '}' that closes the current object.
template <class Tokens>
bool Grammar<Tokens>::skipBody()
{
    std::size_t depth = 1;
    Token t;
    while (depth) {
        if (!mT.next(t)) return false;
        if (t.kind == Tok::End) return mT.fail("file ends inside an object (missing '}')");
        if (t.kind == Tok::OBrace) ++depth;
        if (t.kind == Tok::CBrace) --depth;
    }
    return true;
}

// After a '{' that opens a reference: "name", "name <guid>" or "<guid>", then '}'.
template <class Tokens>
bool Grammar<Tokens>::readReference(std::string_view* name)
{
    Token t;
    *name = {};
    if (!mT.next(t)) return false;
    if (t.kind == Tok::Name) {
        *name = t.text;
        if (!mT.next(t)) return false;
    }
    if (t.kind == Tok::Guid && !mT.next(t)) return false;
    if (t.kind != Tok::CBrace) return mT.fail("malformed reference");
    return true;
}

template <class Tokens>
template <class OnChild, class OnReference>
bool Grammar<Tokens>::readChildren(const char* what, OnChild onChild, OnReference onReference)
{
    Token t;
    for (;;) {
        if (!mT.next(t)) return false;
        if (t.kind == Tok::CBrace) return true;
        if (t.kind == Tok::End) return mT.fail("file ends inside %s (missing '}')", what);
        if (t.kind == Tok::OBrace) {
            std::string_view name;
            if (!readReference(&name) || !onReference(name)) return false;
        } else if (t.kind == Tok::Name) {
            if (!onChild(t.text)) return false;
        }
    }
}

template <class Tokens>
bool Grammar<Tokens>::parseFile()
{
    Token t;
    for (;;) {
        if (!mT.next(t)) return false;
        switch (t.kind) {
        case Tok::End: return true;
        case Tok::Template:
            if (!openObject(nullptr) || !skipBody()) return false;
            break;
        case Tok::Name:
            if (!parseObject(t.text, 0)) return false;
            break;
        case Tok::OBrace: {
            std::string_view ignored;
            if (!readReference(&ignored)) return false;
            break;
        }
        default: return mT.fail("unexpected data outside an object");
        }
    }
}

template <class Tokens>
bool Grammar<Tokens>::parseObject(std::string_view type, int depth)
{
    if (depth > kMaxDepth) return mT.fail("objects nested too deeply");
    if (SameName(type, "Mesh")) return parseMesh(depth);
    if (SameName(type, "Frame")) return parseFrame(depth);
    if (SameName(type, "Material")) {
        std::string_view name;
        XFileMaterial material;
        if (!openObject(&name) || !parseMaterial(material, depth) || !spendMaterial(material)) return false;
        if (!name.empty()) mNamedMaterials.insert_or_assign(std::string(name), std::move(material));
        return true;
    }
    return openObject(nullptr) && skipBody();
}

template <class Tokens>
bool Grammar<Tokens>::parseMatrix(float m[16])
{
    return openObject(nullptr) && mT.readFiniteFloats(m, 16, "frame matrix") && skipBody();
}

// A frame's matrix applies to everything inside it, wherever in the frame it stands, so the
// meshes are transformed when the frame closes; nested frames have applied their own by then.
template <class Tokens>
bool Grammar<Tokens>::parseFrame(int depth)
{
    if (!openObject(nullptr)) return false;
    std::size_t firstPosition = mOut->positions.size();
    std::size_t firstNormal = mOut->normals.size();
    float matrix[16];
    bool hasMatrix = false;
    bool read = readChildren("a frame", [&](std::string_view type) {
        if (!SameName(type, "FrameTransformMatrix")) return parseObject(type, depth + 1);
        if (!parseMatrix(matrix)) return false;
        hasMatrix = true;
        return true;
    });
    if (!read) return false;
    if (!hasMatrix) return true;
    TransformMesh(*mOut, firstPosition, firstNormal, matrix);
    for (std::size_t i = firstPosition; i < mOut->positions.size(); ++i)
        if (!std::isfinite(mOut->positions[i]))
            return mT.fail("the frame's matrix takes vertex %zu beyond the float range", i / 3);
    return true;
}

template <class Tokens>
bool Grammar<Tokens>::parseMesh(int depth)
{
    if (!openObject(nullptr)) return false;
    MeshPart part;
    std::uint32_t numVertices, numFaces;
    if (!mT.readUint(numVertices) || !mT.fits(numVertices, 3, true) || !spendElements(numVertices, "vertices")) return false;
    if (static_cast<std::uint64_t>(mOut->numPositions()) + numVertices >= kNone)
        return mT.fail("too many vertices");
    part.positions.resize(static_cast<std::size_t>(numVertices) * 3);
    if (!mT.readFiniteFloats(part.positions.data(), part.positions.size(), "vertex positions")) return false;
    if (!mT.readUint(numFaces) || !mT.fits(numFaces, 1, false) || !spendElements(numFaces, "faces")) return false;
    part.faceSizes.resize(numFaces);
    part.faceCorners.reserve(static_cast<std::size_t>(numFaces) * 3);
    for (std::uint32_t f = 0; f < numFaces; ++f) {
        std::uint32_t corners;
        if (!mT.readUint(corners) || !mT.fits(corners, 1, false) || !spendElements(corners, "face corners")) return false;
        part.faceSizes[f] = corners;
        std::size_t at = part.faceCorners.size();
        part.faceCorners.resize(at + corners);
        std::uint32_t bad = 0;
        if (!mT.readIndices(part.faceCorners.data() + at, corners, numVertices, &bad))
            return !mT.failed() ? mT.fail("face %u uses vertex %u, past the %u vertices", f, bad, numVertices) : false;
    }
    bool read = readChildren("a mesh", [&](std::string_view type) {
        if (SameName(type, "MeshNormals")) return parseNormals(part);
        if (SameName(type, "MeshTextureCoords")) return parseTexcoords(part);
        if (SameName(type, "MeshVertexColors")) return parseColors(part);
        if (SameName(type, "MeshMaterialList")) return parseMaterialList(part, depth + 1);
        return openObject(nullptr) && skipBody();  // skinning, declarations, anything else
    });
    if (!read) return false;
    MergeMesh(part, *mOut);
    return true;
}

template <class Tokens>
bool Grammar<Tokens>::parseNormals(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t numNormals, numFaces;
    if (!mT.readUint(numNormals) || !mT.fits(numNormals, 3, true) ||
        !spendElements(std::uint64_t(numNormals) + part.faceCorners.size(), "normals"))
        return false;
    part.normals.resize(static_cast<std::size_t>(numNormals) * 3);
    if (!mT.readFiniteFloats(part.normals.data(), part.normals.size(), "normals")) return false;
    if (!mT.readUint(numFaces)) return false;
    if (numFaces != part.faceSizes.size())
        return mT.fail("MeshNormals gives %u faces for a mesh of %zu", numFaces, part.faceSizes.size());
    part.normalCorners.resize(part.faceCorners.size());
    std::uint32_t* dst = part.normalCorners.data();
    for (std::uint32_t f = 0; f < numFaces; ++f) {
        std::uint32_t corners;
        if (!mT.readUint(corners)) return false;
        if (corners != part.faceSizes[f])
            return mT.fail("MeshNormals face %u has %u corners, the mesh's face %u", f, corners, part.faceSizes[f]);
        std::uint32_t bad = 0;
        if (!mT.readIndices(dst, corners, numNormals, &bad))
            return !mT.failed() ? mT.fail("normal face %u uses normal %u, past the %u normals", f, bad, numNormals) : false;
        dst += corners;
    }
    part.hasNormals = true;
    return skipBody();
}

template <class Tokens>
bool Grammar<Tokens>::parseTexcoords(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t count;
    if (!mT.readUint(count) || !mT.fits(count, 2, true)) return false;
    std::size_t numVertices = part.positions.size() / 3;
    part.texcoords.assign(numVertices * 2, 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        float uv[2];
        if (!mT.readFloats(uv, 2)) return false;
        if (i < numVertices) {  // coordinates beyond the vertices have nothing to belong to
            part.texcoords[2 * i] = uv[0];
            part.texcoords[2 * i + 1] = uv[1];
        }
    }
    return skipBody();
}

template <class Tokens>
bool Grammar<Tokens>::parseColors(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t count;
    if (!mT.readUint(count) || !mT.fits(count, 5, true)) return false;
    std::size_t numVertices = part.positions.size() / 3;
    part.colors.assign(numVertices, 0xffffffffu);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index;
        float rgba[4];
        if (!mT.readUint(index) || !mT.readFloats(rgba, 4)) return false;
        if (index >= numVertices) return mT.fail("colour for vertex %u, past the %zu vertices", index, numVertices);
        part.colors[index] = ToColor(rgba);
    }
    return skipBody();
}

template <class Tokens>
bool Grammar<Tokens>::parseMaterialList(MeshPart& part, int depth)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t numMaterials, numIndices;
    if (!mT.readUint(numMaterials) || !mT.readUint(numIndices) || !mT.fits(numIndices, 1, false)) return false;
    std::size_t numFaces = part.faceSizes.size();
    part.faceMaterials.assign(numFaces, 0);
    for (std::uint32_t i = 0; i < numIndices; ++i) {
        std::uint32_t index;
        if (!mT.readUint(index)) return false;
        if (index >= numMaterials)
            return mT.fail("face %u uses material %u, past the %u materials", i, index, numMaterials);
        if (i < numFaces) part.faceMaterials[i] = index;
    }
    // A shorter list repeats its last entry over the remaining faces.
    for (std::size_t i = numIndices; numIndices > 0 && i < numFaces; ++i)
        part.faceMaterials[i] = part.faceMaterials[numIndices - 1];
    part.materials.clear();
    auto onChild = [&](std::string_view type) {
        if (!SameName(type, "Material")) return openObject(nullptr) && skipBody();
        std::string_view name;
        XFileMaterial material;
        if (!openObject(&name) || !parseMaterial(material, depth + 1) || !spendMaterial(material)) return false;
        if (!name.empty() && !spendMaterial(material)) return false;
        if (!name.empty()) mNamedMaterials.insert_or_assign(std::string(name), material);
        part.materials.push_back(std::move(material));
        return true;
    };
    auto onReference = [&](std::string_view name) {
        auto it = mNamedMaterials.find(std::string(name));
        const XFileMaterial* found = it == mNamedMaterials.end() ? nullptr : &it->second;
        if (!found) return mT.fail("reference to unknown material '%.*s'", static_cast<int>(name.size()), name.data());
        if (!spendMaterial(*found)) return false;
        part.materials.push_back(*found);
        return true;
    };
    if (!readChildren("a material list", onChild, onReference)) return false;
    if (part.materials.size() < numMaterials)
        return mT.fail("material list names %u materials but gives %zu", numMaterials, part.materials.size());
    part.materials.resize(numMaterials);
    if (numMaterials == 0) part.faceMaterials.clear();
    return true;
}

template <class Tokens>
bool Grammar<Tokens>::parseMaterial(XFileMaterial& m, int depth)
{
    if (depth > kMaxDepth) return mT.fail("objects nested too deeply");
    if (!mT.readFloats(m.faceColor, 4) || !mT.readFloat(m.power) || !mT.readFloats(m.specular, 3) ||
        !mT.readFloats(m.emissive, 3))
        return false;
    return readChildren("a material", [&](std::string_view type) {
        if (!SameName(type, "TextureFilename")) return openObject(nullptr) && skipBody();
        if (!openObject(nullptr) || !readString(m.textureFilename) || !skipBody()) return false;
        m.hasTexture = true;
        return true;
    });
}


// The failure as "name(line): what" where the form has lines, "name: what" otherwise.
template <class Tokens>
bool Run(Tokens& tokens, const char* name, XFileMesh* mesh, std::string* error)
{
    if (Grammar<Tokens>(tokens, mesh).parseFile()) return true;
    if (error) {
        if (Tokens::hasLines)
            *error = std::string(name) + "(" + std::to_string(tokens.errorLine()) + "): " + tokens.message();
        else
            *error = std::string(name) + ": " + tokens.message();
    }
    return false;
}

}  // namespace

bool ParseBody(const unsigned char* data, std::size_t size, bool binary, unsigned floatSize, const char* name,
               XFileMesh* mesh, std::string* error)
{
    if (binary) {
        BinaryTokens tokens(data, size, floatSize);
        return Run(tokens, name, mesh, error);
    }
    TextTokens tokens(data, size);
    return Run(tokens, name, mesh, error);
}

}  // namespace xfile
