// What one file may make the process hold: the limits every loader checks, in one place.
//
// Each limit is checked on what the file asks for (a header's size, a declared count, a running
// total) before anything is allocated for it, and a refusal says what the file asked for and the
// limit ("asks for 268435456 texels, limit 134217728"). The figures leave room above every asset of
// ours: the largest textures are 1024 x 1024 (with their mips), the cube map 6 x 1024 x 1024 with
// its mips (a 33 MB file), the largest .x file 1.2 MB of text (about 80 000 mesh elements). An
// 8192 x 8192 texture, the largest the platform's hardware of its time offered, loads from every
// format; so does a 4096 x 4096 cube map.
//
// The bound these limits keep: a texture load at its limit holds at its peak at most 1.5 times
// kMaxDecodedTexels' bytes (768 MiB), the texture itself included (its full chain, 4/3 of level 0,
// as the device keeps it). So a DDS or BMP file of 16, 24 or 32 bits is read, converted, resampled
// and reduced to its smaller levels a band of rows at a time and never held whole; an image whose
// decoder makes level 0 whole (PNG, TGA, JPEG, palettised BMP) is held once, converted in place,
// beside its texture, and may therefore ask for half the texels. Work grows with the file: the
// .x reader and the mesh services are linear or n log n in what the file holds.
#pragma once

#include <cstdint>

namespace lvbudget {

// Texels of level 0, all faces together, that one image may decode to (B, G, R, A bytes each: 512
// MiB); a mip chain adds at most a third. Checked on the header's sizes, after the sides are
// rounded up to powers of two for a texture. Measured peaks at this limit (16384 x 8192, tests/
// hostile/peak_test.cpp): 687 MiB for a DDS or BMP, 514 MiB for a 4096 x 4096 DXT1 cube map.
constexpr std::uint64_t kMaxDecodedTexels = std::uint64_t(128) << 20;

// The same for a texture whose decoder makes level 0 whole before the texture is filled (PNG, TGA,
// JPEG, palettised BMP) rather than a band of rows at a time (DDS, BMP of 16, 24 and 32 bits).
// Measured peak at this limit (8192 x 8192): 601 MiB.
constexpr std::uint64_t kMaxWholeDecodedTexels = kMaxDecodedTexels / 2;

// Bytes that the compressed forms of a .x file may expand to.
constexpr std::uint64_t kMaxInflatedBytes = std::uint64_t(256) << 20;

// Elements of one .x file's merged mesh: positions, faces, face corners, normals and their corners
// together (our largest has about 80 000). What the mesh then takes to build and hold grows with
// them, about 100 bytes an element at most.
constexpr std::uint64_t kMaxMeshElements = std::uint64_t(4) << 20;

// Bytes of one .x file's materials as D3DXLoadMeshFromX hands them out: the records and their
// texture names, references to a named material counted each time.
constexpr std::uint64_t kMaxMaterialBytes = std::uint64_t(16) << 20;

// Bytes of one effect's parameter values.
constexpr std::uint64_t kMaxEffectValueBytes = std::uint64_t(16) << 20;

// Programs (distinct vertex and pixel program pairs) that one effect may compile and link.
constexpr std::uint32_t kMaxProgramLinks = 64;

// Sizes of the files each reader accepts.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t(1) << 30;
constexpr std::uint64_t kMaxMeshFileBytes = std::uint64_t(256) << 20;
constexpr std::uint64_t kMaxEffectFileBytes = std::uint64_t(16) << 20;

}  // namespace lvbudget
