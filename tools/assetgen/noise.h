// Deterministic random numbers and value noise. Everything the generator draws comes from here,
// seeded by fixed constants, so two runs write identical bytes.
#pragma once

#include <cstdint>

namespace assetgen {

// SplitMix64: small, fast, and the same sequence on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : mState(seed) {}
  uint64_t next();
  // Uniform in [0, 1).
  float uniform();
  // Uniform in [lo, hi).
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  uint64_t mState;
};

// Hash of a lattice point to [0, 1).
inline float Hash2(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// 256 x 256 random lattice values (16-bit), the same on every run; ValueNoise reads them.
extern const uint16_t* const kLattice;

// Value noise in [0, 1) with a quintic fade. With period > 0 (a power of two) the lattice wraps
// every `period` cells, so the noise tiles with that period in both axes. The lattice repeats
// every 256 cells in any case; the seed shifts the lattice.
inline float ValueNoise(float x, float y, uint32_t seed, int period = 0) {
  int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  ix -= x < static_cast<float>(ix);  // floor for negative coordinates too
  iy -= y < static_cast<float>(iy);
  float tx = x - static_cast<float>(ix), ty = y - static_cast<float>(iy);
  tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
  ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
  int32_t mask = period > 0 ? period - 1 : -1;
  uint32_t shiftX = seed * 0x9E3779B1u >> 24, shiftY = seed * 0x85EBCA77u >> 24;
  uint32_t x0 = ((ix & mask) + shiftX) & 255, x1 = (((ix + 1) & mask) + shiftX) & 255;
  uint32_t y0 = (((iy & mask) + shiftY) & 255) << 8, y1 = ((((iy + 1) & mask) + shiftY) & 255) << 8;
  float a = kLattice[y0 | x0], b = kLattice[y0 | x1], c = kLattice[y1 | x0], d = kLattice[y1 | x1];
  float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return (top + (bottom - top) * ty) * (1.0f / 65536.0f);
}

// Sum of `octaves` value-noise octaves (frequency doubling, amplitude times `gain`), normalised
// to [0, 1). With period > 0 the first octave tiles every `period` cells and so do the rest.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int period = 0);

}  // namespace assetgen
