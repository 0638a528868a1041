// D3DXLoadMeshFromX: the reader's merged mesh as an ID3DXMesh in the file's own layout.
//
// Choices where the platform leaves room:
// - A file without materials gives *pNumMaterials = 0 and null material and effect-instance
//   buffers; every face then has attribute 0.
// - A mesh of more than 65 536 vertices is created with D3DXMESH_32BIT even when the options ask
//   for 16-bit indices, as 16-bit indices cannot address it.
// - Ambient is not part of a .x material and comes out zero; specular and emissive get alpha 1.
// - Texture names that name one file are handed out in the spelling the first of them has.
// - Adjacency is GenerateAdjacency with epsilon 0: faces meet where their edges' positions are
//   equal, also across vertices that were split for their normals.
#include <d3dx9.h>

#include "d3dx9/xfile.h"

#include "common/budget.h"
#include "common/failure.h"
#include "common/file_read.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Records why the file was refused for the trace report; `message` is the reader's "file: what"
// or "file(line): what".
HRESULT Report(const char* file, const std::string& message, HRESULT hr)
{
    std::string what = message;
    std::size_t length = std::strlen(file);
    if (what.compare(0, length, file) == 0) {
        what.erase(0, length);
        if (what.compare(0, 2, ": ") == 0) {
            what.erase(0, 2);
        } else if (what.size() > 1 && what[0] == '(') {
            std::size_t close = what.find("): ");
            if (close != std::string::npos) what = "line " + what.substr(1, close - 1) + ": " + what.substr(close + 3);
        }
    }
    lvfail::SetForFile(file, what);
    return hr;
}

// The declaration the vertex layout of XFileBuildVertices describes.
void BuildDeclaration(const XFileVertices& v, D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE])
{
    int n = 0;
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, WORD size) {
        decl[n++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, 0};
        offset = static_cast<WORD>(offset + size);
    };
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 12);
    if (v.hasNormal) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 12);
    if (v.hasColor) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 4);
    if (v.hasTexcoord) add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 8);
    decl[n] = D3DDECL_END();
}

HRESULT FillMesh(ID3DXMesh* mesh, const XFileVertices& v)
{
    void* data = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, &data);
    if (FAILED(hr)) return hr;
    std::memcpy(data, v.bytes.data(), v.bytes.size());
    mesh->UnlockVertexBuffer();

    hr = mesh->LockIndexBuffer(0, &data);
    if (FAILED(hr)) return hr;
    if (mesh->GetOptions() & D3DXMESH_32BIT) {
        std::memcpy(data, v.indices.data(), v.indices.size() * sizeof(DWORD));
    } else {
        auto* indices = static_cast<WORD*>(data);
        for (std::size_t i = 0; i < v.indices.size(); ++i) indices[i] = static_cast<WORD>(v.indices[i]);
    }
    mesh->UnlockIndexBuffer();

    DWORD* attributes = nullptr;
    hr = mesh->LockAttributeBuffer(0, &attributes);
    if (FAILED(hr)) return hr;
    std::memcpy(attributes, v.attributes.data(), v.attributes.size() * sizeof(DWORD));
    mesh->UnlockAttributeBuffer();
    return D3D_OK;
}

// The texture name each material hands out: a name that names the same file as an earlier one
// (`dir//t.dds` after `dir/t.dds`, a link, `./t.dds`) is replaced by that earlier spelling, so
// that a caller who shares textures by name loads each file once. Names of missing files stay.
std::vector<const std::string*> TextureNames(const std::vector<XFileMaterial>& materials)
{
    std::vector<const std::string*> names(materials.size(), nullptr);
    std::map<std::string, const std::string*> bySpelling;
    std::map<lvfile::FileIdentity, const std::string*> byFile;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (!materials[i].hasTexture) continue;
        const std::string& name = materials[i].textureFilename;
        auto spelled = bySpelling.find(name);
        if (spelled == bySpelling.end()) {
            const std::string* first = &name;
            lvfile::FileIdentity file;
            if (lvfile::IdentifyFile(name.c_str(), &file)) first = byFile.emplace(file, &name).first->second;
            spelled = bySpelling.emplace(name, first).first;
        }
        names[i] = spelled->second;
    }
    return names;
}

// One buffer: the D3DXMATERIAL array, then the texture names it points at.
HRESULT BuildMaterials(const std::vector<XFileMaterial>& materials, ID3DXBuffer** out)
{
    std::vector<const std::string*> textures = TextureNames(materials);
    std::uint64_t size = std::uint64_t(materials.size()) * sizeof(D3DXMATERIAL);
    for (const std::string* name : textures)
        if (name) size += name->size() + 1;
    // The reader keeps materials within the budget; this is the buffer's own guard.
    if (size > lvbudget::kMaxMaterialBytes) return E_OUTOFMEMORY;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), out);
    if (FAILED(hr)) return hr;
    auto* entries = static_cast<D3DXMATERIAL*>((*out)->GetBufferPointer());
    char* names = reinterpret_cast<char*>(entries + materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const XFileMaterial& m = materials[i];
        D3DMATERIAL9& d = entries[i].MatD3D;
        d.Diffuse = {m.faceColor[0], m.faceColor[1], m.faceColor[2], m.faceColor[3]};
        d.Ambient = {0, 0, 0, 0};
        d.Specular = {m.specular[0], m.specular[1], m.specular[2], 1};
        d.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1};
        d.Power = m.power;
        entries[i].pTextureFilename = nullptr;
        if (textures[i]) {
            std::memcpy(names, textures[i]->c_str(), textures[i]->size() + 1);
            entries[i].pTextureFilename = names;
            names += textures[i]->size() + 1;
        }
    }
    return D3D_OK;
}

template <typename T>
void ReleaseAndClear(T** p)
{
    if (p && *p) {
        (*p)->Release();
        *p = nullptr;
    }
}

} // namespace

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR pFilename, DWORD Options, IDirect3DDevice9* pD3DDevice,
                                 ID3DXBuffer** ppAdjacency, ID3DXBuffer** ppMaterials,
                                 ID3DXBuffer** ppEffectInstances, DWORD* pNumMaterials, ID3DXMesh** ppMesh)
{
    lvfail::Clear();
    for (ID3DXBuffer** out : {ppAdjacency, ppMaterials, ppEffectInstances})
        if (out) *out = nullptr;
    if (pNumMaterials) *pNumMaterials = 0;
    if (!ppMesh || !pFilename) return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;

    XFileMesh file;
    std::string error;
    XFileStatus status = XFileLoad(pFilename, &file, &error);
    if (status == XFileStatus::CannotRead) return Report(pFilename, error, E_FAIL);
    if (status != XFileStatus::Ok) return Report(pFilename, error, D3DXERR_INVALIDDATA);
    XFileVertices vertices;
    XFileBuildVertices(file, &vertices);
    if (vertices.attributes.empty() || vertices.numVertices == 0)
        return Report(pFilename, "no mesh with faces in the file", D3DXERR_INVALIDDATA);

    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    BuildDeclaration(vertices, decl);
    if (vertices.numVertices > 65536) Options |= D3DXMESH_32BIT;
    auto numFaces = static_cast<DWORD>(vertices.attributes.size());
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DXCreateMesh(numFaces, vertices.numVertices, Options, decl, pD3DDevice, &mesh);
    if (FAILED(hr)) return Report(pFilename, "cannot create the mesh", hr);
    hr = FillMesh(mesh, vertices);

    if (SUCCEEDED(hr) && ppAdjacency) {
        hr = D3DXCreateBuffer(numFaces * 3 * sizeof(DWORD), ppAdjacency);
        if (SUCCEEDED(hr)) hr = mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>((*ppAdjacency)->GetBufferPointer()));
    }
    if (SUCCEEDED(hr) && ppMaterials && !file.materials.empty()) hr = BuildMaterials(file.materials, ppMaterials);
    if (SUCCEEDED(hr) && ppEffectInstances && !file.materials.empty())
        hr = D3DXCreateBuffer(static_cast<DWORD>(file.materials.size() * sizeof(D3DXEFFECTINSTANCE)), ppEffectInstances);
    if (FAILED(hr)) {
        mesh->Release();
        ReleaseAndClear(ppAdjacency);
        ReleaseAndClear(ppMaterials);
        ReleaseAndClear(ppEffectInstances);
        return Report(pFilename, "cannot fill the mesh", hr);
    }
    if (pNumMaterials) *pNumMaterials = static_cast<DWORD>(file.materials.size());
    *ppMesh = mesh;
    return D3D_OK;
}
