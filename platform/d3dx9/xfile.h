// Reader of DirectX .x files: text ("txt "), binary ("bin ") and MSZIP-compressed ("tzip", "bzip")
// forms with 32- or 64-bit floats. Every mesh of a file is merged into one XFileMesh, with the
// transforms of its enclosing frames applied (normals by the inverse transpose, renormalised).
// Templates, unknown objects, skinning and animation data, and references other than to materials
// are skipped. Where only some meshes carry normals, texture coordinates, colours or materials, the
// others get zero normals and coordinates, white colours and a default white material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct XFileMaterial {
    float faceColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a: the diffuse colour
    float power = 0.0f;
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    bool hasTexture = false;
    std::string textureFilename;  // the file's text, every run of backslashes read as one '/'
};

// The merged mesh as the file gives it: polygons over shared positions; normals with their own
// corner indices; texture coordinates and colours per position.
struct XFileMesh {
    std::vector<float> positions;            // x, y, z per position
    std::vector<std::uint32_t> faceSizes;    // corners per face (a face of fewer than 3 draws nothing)
    std::vector<std::uint32_t> faceCorners;  // position index per corner, faces one after another
    std::vector<float> normals;              // x, y, z per normal; empty when the file has none
    std::vector<std::uint32_t> normalCorners;  // normal index per corner; empty when no normals
    std::vector<float> texcoords;            // u, v per position; empty when the file has none
    std::vector<std::uint32_t> colors;       // D3DCOLOR (ARGB) per position; empty when none
    std::vector<std::uint32_t> faceMaterials;  // material index per face; empty when no materials
    std::vector<XFileMaterial> materials;

    std::size_t numPositions() const { return positions.size() / 3; }
    std::size_t numFaces() const { return faceSizes.size(); }
};

// Parses a whole .x file held in memory. `name` names the file in messages. On failure returns false
// and sets *error (when not null) to "name(line): what" for text files, "name: what" otherwise;
// *mesh is then unspecified. Never reads outside [data, data + size).
bool XFileParse(const void* data, std::size_t size, const char* name, XFileMesh* mesh, std::string* error);

enum class XFileStatus { Ok, CannotRead, BadData };

// Reads the regular file at `path` and parses it as XFileParse does. A missing, unreadable,
// non-regular or too large file gives CannotRead, a damaged one BadData, each with a message
// naming the file in *error (when not null).
XFileStatus XFileLoad(const char* path, XFileMesh* mesh, std::string* error);

// Expands MSZIP-compressed .x data (the bytes after the 16-byte header) into `out`. Returns false
// with a message in *error when a block is damaged or the sizes do not add up.
bool XFileInflate(const unsigned char* data, std::size_t size, std::vector<unsigned char>* out,
                  std::string* error);

// A drawable triangle list built from an XFileMesh. Layout: position (3 floats), then a normal
// (3 floats), a colour (D3DCOLOR) and one texture coordinate set (2 floats), each where present.
// Vertex i < numPositions is position i; a position whose corners carry several normals gets further
// vertices after those. Polygons are fanned from their first corner.
struct XFileVertices {
    bool hasNormal = false;
    bool hasColor = false;
    bool hasTexcoord = false;
    std::uint32_t stride = 0;
    std::uint32_t numVertices = 0;
    std::vector<unsigned char> bytes;         // numVertices * stride
    std::vector<std::uint32_t> indices;       // 3 per triangle
    std::vector<std::uint32_t> attributes;    // material index per triangle (0 without materials)
};

// Builds the triangle list of a mesh that XFileParse accepted.
void XFileBuildVertices(const XFileMesh& mesh, XFileVertices* out);
