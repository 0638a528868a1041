// Building the reader's merged mesh: one mesh object joined to it, a frame's transform applied,
// and the triangle list XFileBuildVertices makes of it. Private to the reader.
#pragma once

#include "d3dx9/xfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xfile {

// One mesh object before it joins the merged result.
struct MeshPart {
    std::vector<float> positions;
    std::vector<std::uint32_t> faceSizes;
    std::vector<std::uint32_t> faceCorners;
    std::vector<float> normals;
    std::vector<std::uint32_t> normalCorners;
    std::vector<float> texcoords;
    std::vector<std::uint32_t> colors;
    std::vector<std::uint32_t> faceMaterials;
    std::vector<XFileMaterial> materials;
    bool hasNormals = false;
};

// Appends a mesh to the merged result. Data that only some meshes have is filled in for the
// others: zero normals and texture coordinates, white colours, a default material. The part is
// moved from.
void MergeMesh(MeshPart& part, XFileMesh& out);

// Applies a frame's matrix to the positions and normals from firstPosition and firstNormal on
// (floats, not vertices): positions as points, normals by the inverse transpose, renormalised.
void TransformMesh(XFileMesh& mesh, std::size_t firstPosition, std::size_t firstNormal, const float m[16]);

}  // namespace xfile
