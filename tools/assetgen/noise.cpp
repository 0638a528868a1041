#include "tools/assetgen/noise.h"

#include <vector>

namespace assetgen {

namespace {

std::vector<uint16_t> MakeLattice() {
  std::vector<uint16_t> lattice(256 * 256);
  Random random(0x1A77ACE5);
  for (uint16_t& v : lattice) v = static_cast<uint16_t>(random.next() >> 48);
  return lattice;
}

const std::vector<uint16_t> gLattice = MakeLattice();

}  // namespace

const uint16_t* const kLattice = gLattice.data();

uint64_t Random::next() {
  mState += 0x9E3779B97F4A7C15ull;
  uint64_t z = mState;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float Random::uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }

float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int period) {
  float sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u, period) * amplitude;
    total += amplitude;
    amplitude *= gain;
    x *= 2.0f;
    y *= 2.0f;
    if (period > 0) period *= 2;
  }
  return sum / total;
}

}  // namespace assetgen
