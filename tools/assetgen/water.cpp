// The water's two wave maps (tiling normal maps of two scales and directions, with their mip
// chains) and the plain white texture.
#include <cmath>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/noise.h"

namespace assetgen {

namespace {

constexpr int kWaveSize = 256;

// A sea of sine waves: whole wave numbers across the tile (so the sum tiles), spread around a
// main direction, longer waves higher, like a wind sea.
struct WaveSpectrum {
  float directionU, directionV;  // main direction of travel, in texture space
  float spread;                  // standard spread of directions, radians
  float minWaveNumber, maxWaveNumber;
  float slope;                   // root-mean-square slope of the result
  uint32_t seed;
};

Image WaveMap(const WaveSpectrum& spectrum) {
  constexpr int kWaves = 40;
  const int n = kWaveSize;
  Random random(spectrum.seed);
  struct Wave {
    float ku, kv, amplitude, phase;
  };
  std::vector<Wave> waves;
  float main = std::atan2(spectrum.directionV, spectrum.directionU);
  while (waves.size() < kWaves) {
    float k = std::exp(Lerp(std::log(spectrum.minWaveNumber), std::log(spectrum.maxWaveNumber), random.uniform()));
    // Sum of three uniforms: a cheap bell-shaped spread.
    float theta = main + spectrum.spread * (random.uniform() + random.uniform() + random.uniform() - 1.5f) * 2.0f;
    float ku = std::round(k * std::cos(theta)), kv = std::round(k * std::sin(theta));
    float phase = random.range(0, 2 * kPi);
    if (ku == 0 && kv == 0) continue;
    waves.push_back({ku, kv, std::pow(std::hypot(ku, kv), -1.6f), phase});
  }
  std::vector<float> du(static_cast<size_t>(n) * n), dv(du.size());
  double sumSquares = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float gu = 0, gv = 0;
      for (const Wave& w : waves) {
        float c = std::cos(2 * kPi * (w.ku * u + w.kv * v) + w.phase) * w.amplitude;
        gu += c * w.ku;
        gv += c * w.kv;
      }
      du[static_cast<size_t>(y) * n + x] = gu;
      dv[static_cast<size_t>(y) * n + x] = gv;
      sumSquares += gu * gu + gv * gv;
    }
  }
  float scale = spectrum.slope / static_cast<float>(std::sqrt(sumSquares / (n * n)));
  Image image(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      size_t i = static_cast<size_t>(y) * n + x;
      Vec3 normal = Normalize({-du[i] * scale, -dv[i] * scale, 1.0f});
      image.set(x, y, normal * 0.5f + Vec3{0.5f, 0.5f, 0.5f});
    }
  }
  return image;
}

}  // namespace

bool GenerateWaterMaps(const std::string& dir) {
  // A long swell and, crossing it, a shorter chop.
  const WaveSpectrum swell{1.0f, 0.5f, 0.35f, 2.0f, 9.0f, 0.22f, 0xAA01};
  const WaveSpectrum chop{-0.55f, 0.85f, 0.5f, 6.0f, 28.0f, 0.20f, 0xAA02};
  if (!WriteDds(dir + "wave0.dds", MipChain(WaveMap(swell)), true)) return WriteFailed(dir + "wave0.dds");
  if (!WriteDds(dir + "wave1.dds", MipChain(WaveMap(chop)), true)) return WriteFailed(dir + "wave1.dds");
  if (!WriteDds(dir + "whitetex.dds", {Image(8, 8)}, true)) return WriteFailed(dir + "whitetex.dds");
  return true;
}

}  // namespace assetgen
