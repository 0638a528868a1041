// The water's two wave maps (tiling normal maps of two scales and directions, with their mip
// chains) and the plain white texture.
#include <cmath>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/noise.h"

namespace assetgen {

namespace {

constexpr int kWaveSize = 256;

// One sine wave over the tile; whole wave numbers keep the sum tiling.
struct Wave {
  int ku, kv;
  float amplitude;
};

// The normal map of a sum of waves plus a little tiling noise, from the exact derivatives.
// The noise's cells are `noiseCell` texels wide.
Image WaveMap(const std::vector<Wave>& waves, uint32_t seed, int noiseCell, float noiseAmount) {
  const int n = kWaveSize;
  Random random(seed);
  std::vector<float> phases;
  for (size_t i = 0; i < waves.size(); ++i) phases.push_back(random.range(0, 2 * kPi));
  std::vector<float> ripples(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      ripples[static_cast<size_t>(y) * n + x] =
          Fbm(static_cast<float>(x) / noiseCell, static_cast<float>(y) / noiseCell, seed, 3, 0.5f, n / noiseCell);
  Image image(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float du = 0, dv = 0;
      for (size_t i = 0; i < waves.size(); ++i) {
        float c = std::cos(2 * kPi * (waves[i].ku * u + waves[i].kv * v) + phases[i]) * waves[i].amplitude * 2 * kPi;
        du += c * waves[i].ku;
        dv += c * waves[i].kv;
      }
      auto r = [&](int xx, int yy) { return ripples[static_cast<size_t>((yy + n) % n) * n + (xx + n) % n]; };
      du += (r(x + 1, y) - r(x - 1, y)) * 0.5f * n * noiseAmount;
      dv += (r(x, y + 1) - r(x, y - 1)) * 0.5f * n * noiseAmount;
      Vec3 normal = Normalize({-du, -dv, 1.0f});
      image.set(x, y, normal * 0.5f + Vec3{0.5f, 0.5f, 0.5f});
    }
  }
  return image;
}

}  // namespace

bool GenerateWaterMaps(const std::string& dir) {
  // Long swell running mostly along +u, +v/2.
  const std::vector<Wave> swell = {{2, 1, 0.020f},  {3, 1, 0.012f},  {3, 2, 0.010f}, {5, 2, 0.006f},
                                   {4, 3, 0.005f},  {7, 3, 0.003f},  {6, 1, 0.003f}, {9, 5, 0.002f},
                                   {1, -1, 0.006f}, {11, 4, 0.0015f}};
  // Shorter, choppier waves crossing them, running mostly along -u, +1.5v.
  const std::vector<Wave> chop = {{-4, 6, 0.006f},  {-5, 7, 0.005f},  {-7, 9, 0.004f},  {-3, 7, 0.004f},
                                  {-9, 13, 0.002f}, {-11, 15, 0.0018f}, {-6, 11, 0.002f}, {5, 8, 0.0015f},
                                  {-13, 19, 0.001f}, {-2, 9, 0.002f}};
  if (!WriteDds(dir + "wave0.dds", MipChain(WaveMap(swell, 0xAA01, 32, 0.006f)), true)) return WriteFailed(dir + "wave0.dds");
  if (!WriteDds(dir + "wave1.dds", MipChain(WaveMap(chop, 0xAA02, 8, 0.004f)), true)) return WriteFailed(dir + "wave1.dds");
  if (!WriteDds(dir + "whitetex.dds", {Image(8, 8)}, true)) return WriteFailed(dir + "whitetex.dds");
  return true;
}

}  // namespace assetgen
