#include "d3dx9/xfile_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace xfile {

void MergeMesh(MeshPart& part, XFileMesh& out)
{
    bool outEmpty = out.positions.empty() && out.faceSizes.empty();
    if (outEmpty) {
        out.positions = std::move(part.positions);
        out.faceSizes = std::move(part.faceSizes);
        out.faceCorners = std::move(part.faceCorners);
        if (part.hasNormals) {
            out.normals = std::move(part.normals);
            out.normalCorners = std::move(part.normalCorners);
        }
        out.texcoords = std::move(part.texcoords);
        out.colors = std::move(part.colors);
        out.faceMaterials = std::move(part.faceMaterials);
        out.materials = std::move(part.materials);
        return;
    }
    auto base = static_cast<std::uint32_t>(out.numPositions());
    std::size_t oldPositions = out.numPositions();
    std::size_t oldCorners = out.faceCorners.size();
    std::size_t oldFaces = out.faceSizes.size();
    std::size_t newPositions = part.positions.size() / 3;

    out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
    out.faceSizes.insert(out.faceSizes.end(), part.faceSizes.begin(), part.faceSizes.end());
    for (std::uint32_t index : part.faceCorners) out.faceCorners.push_back(base + index);

    bool outHadNormals = !out.normalCorners.empty() || !out.normals.empty();
    if (part.hasNormals || outHadNormals) {
        if (!outHadNormals) {
            out.normals.assign(3, 0.0f);
            out.normalCorners.assign(oldCorners, 0);
        }
        auto normalBase = static_cast<std::uint32_t>(out.normals.size() / 3);
        if (part.hasNormals) {
            out.normals.insert(out.normals.end(), part.normals.begin(), part.normals.end());
            for (std::uint32_t index : part.normalCorners) out.normalCorners.push_back(normalBase + index);
        } else {
            out.normals.insert(out.normals.end(), {0.0f, 0.0f, 0.0f});
            out.normalCorners.insert(out.normalCorners.end(), part.faceCorners.size(), normalBase);
        }
    }
    if (!part.texcoords.empty() || !out.texcoords.empty()) {
        out.texcoords.resize(oldPositions * 2, 0.0f);
        if (part.texcoords.empty()) out.texcoords.resize((oldPositions + newPositions) * 2, 0.0f);
        else out.texcoords.insert(out.texcoords.end(), part.texcoords.begin(), part.texcoords.end());
    }
    if (!part.colors.empty() || !out.colors.empty()) {
        out.colors.resize(oldPositions, 0xffffffffu);
        if (part.colors.empty()) out.colors.resize(oldPositions + newPositions, 0xffffffffu);
        else out.colors.insert(out.colors.end(), part.colors.begin(), part.colors.end());
    }
    if (!part.materials.empty() || !out.materials.empty()) {
        if (out.materials.empty()) {
            out.materials.emplace_back();
            out.faceMaterials.assign(oldFaces, 0);
        }
        auto materialBase = static_cast<std::uint32_t>(out.materials.size());
        if (part.materials.empty()) {
            out.materials.emplace_back();
            out.faceMaterials.insert(out.faceMaterials.end(), part.faceSizes.size(), materialBase);
        } else {
            out.materials.insert(out.materials.end(), part.materials.begin(), part.materials.end());
            for (std::uint32_t index : part.faceMaterials) out.faceMaterials.push_back(materialBase + index);
        }
    }
}

void TransformMesh(XFileMesh& mesh, std::size_t firstPosition, std::size_t firstNormal, const float m[16])
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (std::memcmp(m, identity, sizeof identity) == 0) return;
    std::vector<float>& p = mesh.positions;
    for (std::size_t i = firstPosition; i + 2 < p.size(); i += 3) {
        float x = p[i], y = p[i + 1], z = p[i + 2];
        p[i] = x * m[0] + y * m[4] + z * m[8] + m[12];
        p[i + 1] = x * m[1] + y * m[5] + z * m[9] + m[13];
        p[i + 2] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    // Normals go through the inverse transpose of the upper 3x3: its cofactors, with the sign of
    // the determinant; the scale does not matter as they are renormalised.
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], k = m[10];
    float cof[9] = {e * k - f * h, f * g - d * k, d * h - e * g,
                    c * h - b * k, a * k - c * g, b * g - a * h,
                    b * f - c * e, c * d - a * f, a * e - b * d};
    float det = a * cof[0] + b * cof[1] + c * cof[2];
    float sign = det < 0 ? -1.0f : 1.0f;
    std::vector<float>& n = mesh.normals;
    for (std::size_t i = firstNormal; i + 2 < n.size(); i += 3) {
        float x = n[i], y = n[i + 1], z = n[i + 2];
        float nx = sign * (x * cof[0] + y * cof[3] + z * cof[6]);
        float ny = sign * (x * cof[1] + y * cof[4] + z * cof[7]);
        float nz = sign * (x * cof[2] + y * cof[5] + z * cof[8]);
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        n[i] = nx;
        n[i + 1] = ny;
        n[i + 2] = nz;
    }
}

}  // namespace xfile

namespace {
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
}  // namespace

void XFileBuildVertices(const XFileMesh& mesh, XFileVertices* out)
{
    *out = XFileVertices();
    out->hasNormal = !mesh.normalCorners.empty() || !mesh.normals.empty();
    out->hasColor = !mesh.colors.empty();
    out->hasTexcoord = !mesh.texcoords.empty();
    out->stride = 12 + (out->hasNormal ? 12 : 0) + (out->hasColor ? 4 : 0) + (out->hasTexcoord ? 8 : 0);

    std::size_t numPositions = mesh.numPositions();
    std::size_t numCorners = mesh.faceCorners.size();
    // Vertex i < numPositions is position i with the first normal its corners use; each further
    // normal of a position is a vertex of its own, numbered from numPositions in the order the
    // corners first use them. The corners that differ are grouped by sorting, never searched.
    std::vector<std::uint32_t> cornerVertex;
    std::vector<std::uint32_t> vertexNormal;
    std::vector<std::uint32_t> extraPosition;
    if (!out->hasNormal) {
        cornerVertex = mesh.faceCorners;
    } else {
        cornerVertex.resize(numCorners);
        vertexNormal.assign(numPositions, kNone);
        std::vector<std::uint32_t> split;  // corners whose normal is not their position's first
        for (std::size_t c = 0; c < numCorners; ++c) {
            std::uint32_t v = mesh.faceCorners[c];
            if (vertexNormal[v] == kNone) vertexNormal[v] = mesh.normalCorners[c];
            cornerVertex[c] = v;
            if (vertexNormal[v] != mesh.normalCorners[c]) split.push_back(static_cast<std::uint32_t>(c));
        }
        // Sorted by position, normal and then corner, each group starts at the corner that first
        // uses its pair; that corner's vertex is made in corner order below and the rest share it.
        std::vector<std::uint32_t> byPair = split;
        std::sort(byPair.begin(), byPair.end(), [&](std::uint32_t p, std::uint32_t q) {
            std::uint32_t vp = mesh.faceCorners[p], vq = mesh.faceCorners[q];
            if (vp != vq) return vp < vq;
            std::uint32_t np = mesh.normalCorners[p], nq = mesh.normalCorners[q];
            return np != nq ? np < nq : p < q;
        });
        std::vector<std::uint32_t> firstOfPair(numCorners, kNone);
        for (std::size_t i = 0, group = 0; i < byPair.size(); ++i) {
            std::uint32_t c = byPair[i], g = byPair[group];
            if (mesh.faceCorners[c] != mesh.faceCorners[g] || mesh.normalCorners[c] != mesh.normalCorners[g]) group = i;
            firstOfPair[c] = byPair[group];
        }
        for (std::uint32_t c : split) {
            if (firstOfPair[c] == c) {
                cornerVertex[c] = static_cast<std::uint32_t>(vertexNormal.size());
                vertexNormal.push_back(mesh.normalCorners[c]);
                extraPosition.push_back(mesh.faceCorners[c]);
            } else {
                cornerVertex[c] = cornerVertex[firstOfPair[c]];
            }
        }
    }
    std::size_t numVertices = numPositions + extraPosition.size();
    out->numVertices = static_cast<std::uint32_t>(numVertices);
    out->bytes.resize(numVertices * out->stride);
    unsigned char* dst = out->bytes.data();
    for (std::size_t v = 0; v < numVertices; ++v) {
        std::size_t pos = v < numPositions ? v : extraPosition[v - numPositions];
        std::memcpy(dst, &mesh.positions[pos * 3], 12);
        dst += 12;
        if (out->hasNormal) {
            std::uint32_t normal = vertexNormal[v];
            if (normal == kNone) std::memset(dst, 0, 12);
            else std::memcpy(dst, &mesh.normals[static_cast<std::size_t>(normal) * 3], 12);
            dst += 12;
        }
        if (out->hasColor) {
            std::memcpy(dst, &mesh.colors[pos], 4);
            dst += 4;
        }
        if (out->hasTexcoord) {
            std::memcpy(dst, &mesh.texcoords[pos * 2], 8);
            dst += 8;
        }
    }

    std::size_t numTriangles = 0;
    for (std::uint32_t size : mesh.faceSizes) numTriangles += size >= 3 ? size - 2 : 0;
    out->indices.resize(numTriangles * 3);
    out->attributes.resize(numTriangles);
    std::uint32_t* index = out->indices.data();
    std::uint32_t* attribute = out->attributes.data();
    const std::uint32_t* corner = cornerVertex.data();
    for (std::size_t f = 0; f < mesh.faceSizes.size(); ++f) {
        std::uint32_t size = mesh.faceSizes[f];
        std::uint32_t material = mesh.faceMaterials.empty() ? 0 : mesh.faceMaterials[f];
        for (std::uint32_t k = 1; k + 1 < size; ++k) {
            *index++ = corner[0];
            *index++ = corner[k];
            *index++ = corner[k + 1];
            *attribute++ = material;
        }
        corner += size;
    }
}
