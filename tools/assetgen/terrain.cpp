// The terrain's assets: RAW height maps of an island landscape, three tiling ground textures and
// the blend map that weighs them (red grass, green dirt, blue stone).
#include <cmath>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/noise.h"

namespace assetgen {

namespace {

constexpr int kTexSize = 256;

// Height in [0, 1] at (u, v) in [0, 1]^2 over the map: a hilly island in a shallow sea.
float Landscape(float u, float v) {
  float du = u - 0.5f, dv = v - 0.5f;
  float a = std::atan2(dv, du);
  float coast = 0.40f * (1.0f + 0.10f * std::sin(3 * a + 0.7f) + 0.07f * std::sin(5 * a + 2.0f)) +
                0.06f * (Fbm(u * 6, v * 6, 91, 3) - 0.5f);
  float land = SmoothStep(coast + 0.06f, coast - 0.10f, std::sqrt(du * du + dv * dv));
  float hills = Fbm(u * 5, v * 5, 92, 6);
  float ridges = 1.0f - std::fabs(2.0f * Fbm(u * 3 + 2, v * 3, 93, 5) - 1.0f);
  return Saturate(0.06f + 0.16f * land + land * (0.45f * hills + 0.38f * ridges * ridges) - 0.05f);
}

bool WriteRaw(const std::string& path, int size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * size);
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j)
      bytes[static_cast<size_t>(i) * size + j] =
          ToByte(Landscape(static_cast<float>(j) / (size - 1), static_cast<float>(i) / (size - 1)));
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

// A tiling texture from a colour function of the texel and two tiling noises.
template <typename ColourOf>
Image TilingTexture(uint32_t seed, ColourOf colourOf) {
  Image image(kTexSize, kTexSize);
  for (int y = 0; y < kTexSize; ++y) {
    for (int x = 0; x < kTexSize; ++x) {
      float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float coarse = Fbm(fx / 32, fy / 32, seed, 4, 0.5f, kTexSize / 32);
      float fine = Fbm(fx / 2, fy / 2, seed + 7, 3, 0.5f, kTexSize / 2);
      image.set(x, y, colourOf(coarse, fine));
    }
  }
  return image;
}

Image BlendMap() {
  Image image(kTexSize, kTexSize);
  const float step = 1.0f / kTexSize;
  for (int y = 0; y < kTexSize; ++y) {
    for (int x = 0; x < kTexSize; ++x) {
      float u = (x + 0.5f) * step, v = (y + 0.5f) * step;
      float h = Landscape(u, v);
      float slope = std::hypot(Landscape(u + step, v) - Landscape(u - step, v),
                               Landscape(u, v + step) - Landscape(u, v - step)) / (2 * step);
      // Slope in height units per map width: stone on the steepest slopes and the summits, dirt on
      // the shore and the sea floor and in patches between the grass.
      float patches = Fbm(u * 12, v * 12, 94, 3);
      float stone = Saturate(SmoothStep(6.0f, 8.5f, slope + 2.0f * (patches - 0.5f)) + SmoothStep(0.72f, 0.85f, h));
      float dirt = (1.0f - stone) * Saturate(SmoothStep(0.27f, 0.22f, h) + 0.6f * SmoothStep(0.62f, 0.75f, patches));
      float grass = 1.0f - stone - dirt;
      image.set(x, y, {grass, dirt, stone});
    }
  }
  return image;
}

}  // namespace

bool GenerateTerrain(const std::string& dir) {
  for (int size : {129, 257}) {
    std::string path = dir + "heightmap" + std::to_string(size) + ".raw";
    if (!WriteRaw(path, size)) return WriteFailed(path);
  }
  Image grass = TilingTexture(95, [](float coarse, float fine) {
    return Lerp(Vec3{0.20f, 0.36f, 0.10f}, Vec3{0.38f, 0.50f, 0.16f}, coarse) * (0.8f + 0.35f * fine);
  });
  Image dirt = TilingTexture(96, [](float coarse, float fine) {
    return Lerp(Vec3{0.42f, 0.33f, 0.22f}, Vec3{0.62f, 0.52f, 0.36f}, coarse) * (0.85f + 0.3f * fine);
  });
  Image stone = TilingTexture(97, [](float coarse, float fine) {
    float cracks = SmoothStep(0.08f, 0.0f, std::fabs(coarse - 0.5f));
    return Lerp(Vec3{0.40f, 0.39f, 0.37f}, Vec3{0.62f, 0.60f, 0.56f}, fine) * (1.0f - 0.35f * cracks);
  });
  const std::pair<const char*, const Image*> textures[] = {
      {"grass.dds", &grass}, {"dirt.dds", &dirt}, {"stone.dds", &stone}};
  for (const auto& [name, image] : textures)
    if (!WriteDds(dir + name, MipChain(*image), false)) return WriteFailed(dir + name);
  if (!WriteDds(dir + "blendmap.dds", {BlendMap()}, false)) return WriteFailed(dir + "blendmap.dds");
  return true;
}

}  // namespace assetgen
