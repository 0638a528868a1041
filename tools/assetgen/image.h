// In-memory images and the two image file formats the scene reads: 24-bit BMP and uncompressed
// 32-bit DDS (2D with a mip chain, or a cube map).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/vec.h"

namespace assetgen {

// 8-bit B, G, R, A per pixel, rows top first (the platform's A8R8G8B8 memory layout).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;

  Image() = default;
  Image(int w, int h) : width(w), height(h), bgra(static_cast<size_t>(w) * h * 4, 255) {}
  uint8_t* at(int x, int y) { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
  // rgb in [0, 1] (clamped), alpha in [0, 1].
  void set(int x, int y, Vec3 rgb, float alpha = 1.0f);
};

// Float value to a byte, rounding to nearest, clamped to [0, 255].
uint8_t ToByte(float v);

// The image followed by its box-filtered halvings down to 1 x 1 (each side halves, never below 1).
std::vector<Image> MipChain(const Image& top);

// Tangent-space normal map from a wrapping height field (heights[y * width + x], in texels of
// height per texel of distance times `strength`). Normal (-dh/du, -dh/dv, 1) normalised, with u to
// the right and v down the image; stored as RGB = n * 0.5 + 0.5.
Image NormalMapFromHeights(const std::vector<float>& heights, int width, int height, float strength);

// Writers: false when the file cannot be written completely.
bool WriteBmp24(const std::string& path, const Image& image);
// A 2D texture with the given levels (level 0 first, each half the previous one); alpha selects
// A8R8G8B8 over X8R8G8B8.
bool WriteDds(const std::string& path, const std::vector<Image>& levels, bool alpha);
// A cube map of six equal square faces in the order +X, -X, +Y, -Y, +Z, -Z, X8R8G8B8, each face
// followed by its mip chain (so the viewer loads every level rather than making them).
bool WriteDdsCube(const std::string& path, const Image faces[6]);

}  // namespace assetgen
