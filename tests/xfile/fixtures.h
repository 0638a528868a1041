// Small meshes written with XWriter, shared by the reader, loader and cross-check tests.
#pragma once

#include "xwriter.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace xw {

// The forms a fixture can be written in.
struct Variant {
    const char* label;
    Form form;
    int floatBits;
    bool compressed;
    std::size_t blockSize;  // small blocks make back references cross block boundaries
};

inline const Variant kVariants[] = {
    {"text32", Form::Text, 32, false, 0},
    {"text64", Form::Text, 64, false, 0},
    {"binary32", Form::Binary, 32, false, 0},
    {"binary64", Form::Binary, 64, false, 0},
    {"tzip32", Form::Text, 32, true, 32768},
    {"tzip64-small-blocks", Form::Text, 64, true, 61},
    {"bzip32-small-blocks", Form::Binary, 32, true, 53},
    {"bzip64", Form::Binary, 64, true, 32768},
};

// A unit quad in z = 0 as one 4-corner face with a normal, texture coordinates, two vertex colours
// and two materials, the second textured; the face uses the second. With `everyColor` all four
// vertices get a colour (assimp accepts only that form).
inline void WriteQuad(XWriter& w, bool everyColor = false)
{
    w.begin("Mesh", "Quad");
    w.dword(4).vectors({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3);
    w.dword(1).faces({{0, 1, 2, 3}});
    w.begin("MeshNormals").dword(1).vectors({0, 0, -1}, 3).dword(1).faces({{0, 0, 0, 0}}).end();
    w.begin("MeshTextureCoords").dword(4).vectors({0, 1, 1, 1, 1, 0, 0, 0}, 2).end();
    if (everyColor)
        w.begin("MeshVertexColors").dword(4).indexedColors({{0, {1, 0, 0, 1}}, {1, {1, 1, 1, 1}}, {2, {1, 1, 1, 1}}, {3, {0, 0, 1, 0.5f}}}).end();
    else
        w.begin("MeshVertexColors").dword(2).indexedColors({{0, {1, 0, 0, 1}}, {3, {0, 0, 1, 0.5f}}}).end();
    w.begin("MeshMaterialList").dword(2).dword(1).dwords({1});
    w.material("Plain", {0.25f, 0.5f, 0.75f, 1}, 8, {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    w.material("", {1, 1, 1, 1}, 16, {1, 1, 1}, {0.125f, 0, 0}, "maps\\\\sand.bmp");
    w.end();
    w.end();
}

// A grid of `cells` x `cells` squares, each as two triangles, over shared positions, with one
// normal per position, texture coordinates and one textured material: the shape of a terrain.
inline void WriteGrid(XWriter& w, std::uint32_t cells)
{
    std::uint32_t side = cells + 1;
    std::vector<float> positions, normals, uvs;
    positions.reserve(side * side * 3);
    for (std::uint32_t z = 0; z < side; ++z)
        for (std::uint32_t x = 0; x < side; ++x) {
            float h = static_cast<float>((x * 7 + z * 13) % 17) * 0.0625f;
            positions.insert(positions.end(), {static_cast<float>(x) * 0.5f, h, static_cast<float>(z) * 0.5f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {static_cast<float>(x) / cells, static_cast<float>(z) / cells});
        }
    std::vector<std::vector<std::uint32_t>> faces;
    faces.reserve(cells * cells * 2);
    for (std::uint32_t z = 0; z < cells; ++z)
        for (std::uint32_t x = 0; x < cells; ++x) {
            std::uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            faces.push_back({a, c, b});
            faces.push_back({b, c, d});
        }
    w.begin("Frame", "Ground");
    w.begin("Mesh", "Grid").dword(side * side).vectors(positions, 3).dword(static_cast<std::uint32_t>(faces.size())).faces(faces);
    w.begin("MeshNormals").dword(side * side).vectors(normals, 3).dword(static_cast<std::uint32_t>(faces.size())).faces(faces).end();
    w.begin("MeshTextureCoords").dword(side * side).vectors(uvs, 2).end();
    std::vector<std::uint32_t> materials(faces.size(), 0);
    w.begin("MeshMaterialList").dword(1).dword(static_cast<std::uint32_t>(faces.size())).dwords(materials);
    w.material("Ground", {0.8f, 0.7f, 0.5f, 1}, 4, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, "ground.bmp");
    w.end().end().end();
}

inline std::string FileOf(const XWriter& w, const Variant& v)
{
    return w.file(v.compressed, v.blockSize ? v.blockSize : 32768);
}

// Writes `bytes` to a fresh file under the build tree (or /tmp) and returns its path.
inline std::string WriteTemp(const std::string& stem, const std::string& bytes)
{
#ifdef LV_BINARY_DIR
    std::string dir = LV_BINARY_DIR;
#else
    std::string dir = "/tmp";
#endif
    std::string path = dir + "/xfile-" + stem + "-" + std::to_string(getpid()) + ".x";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace xw
