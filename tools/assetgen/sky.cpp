// The sky's cube map: a blue gradient paling to the horizon, the sun and its glow, soft clouds,
// hazy hills on the horizon and green land below it.
#include <cmath>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/noise.h"
#include "tools/assetgen/sun.h"

namespace assetgen {

namespace {

constexpr int kFaceSize = 1024;
const Vec3 kSun{kSunDirX, kSunDirY, kSunDirZ};

// Direction through texel (i, j) of a face, in the platform's face order and orientation:
// +X, -X, +Y, -Y, +Z, -Z, with the face's s = 2u - 1 and t = 2v - 1 (v down the image).
Vec3 FaceDirection(int face, float s, float t) {
  switch (face) {
    case 0: return {1, -t, -s};
    case 1: return {-1, -t, s};
    case 2: return {s, 1, t};
    case 3: return {s, -1, -t};
    case 4: return {s, -t, 1};
    default: return {-s, -t, -1};
  }
}

// Height of the distant hills' skyline (as the y of a unit direction; small, so nearly the
// angle) in the horizontal direction (x, z).
float SkylineElevation(float x, float z) {
  float len = std::sqrt(x * x + z * z);
  if (len <= 0) return 0;
  float ridge = Fbm(3.0f * x / len + 5.0f, 3.0f * z / len + 5.0f, 71, 4);
  return 0.045f * SmoothStep(0.3f, 0.8f, ridge) - 0.002f;
}

Vec3 SkyAbove(Vec3 d, float cosSun) {
  float e = d.y > 0 ? d.y : 0;
  float fromZenith = (1 - e) * (1 - e) * (1 - e);
  Vec3 colour = Lerp(Vec3{0.10f, 0.29f, 0.66f}, Vec3{0.70f, 0.80f, 0.90f}, fromZenith);
  float towardsSun = cosSun > 0 ? cosSun * cosSun * cosSun : 0;
  towardsSun *= towardsSun;  // sixth power
  colour = colour + Vec3{0.30f, 0.20f, 0.05f} * (towardsSun * fromZenith * 0.5f);

  if (e > 0.004f) {
    // Clouds on a flat layer overhead, thinning out towards the horizon and around the sun.
    float scale = 0.9f / (e + 0.06f);
    float qx = d.x * scale, qz = d.z * scale;
    float shape = Fbm(qx + 10.0f, qz, 41, 5, 0.52f);
    float cover = SmoothStep(0.50f, 0.72f, shape) * SmoothStep(0.0f, 0.12f, e) *
                  SmoothStep(0.9985f, 0.990f, cosSun);
    if (cover > 0) {
      float puff = Fbm(qx * 2.3f, qz * 2.3f, 42, 3);
      float brightness = 0.80f + 0.20f * SmoothStep(0.75f, 0.5f, shape) + 0.08f * (puff - 0.5f);
      Vec3 cloud = Vec3{0.98f, 0.98f, 1.0f} * brightness - Vec3{0.10f, 0.08f, 0.02f} * SmoothStep(0.7f, 0.95f, shape);
      float rim = towardsSun * towardsSun;  // silver lining on the sun's side
      cloud = cloud + Vec3{0.25f, 0.20f, 0.12f} * rim;
      colour = Lerp(colour, cloud, cover * 0.92f);
    }
  }

  if (cosSun > 0.5f) {
    float glow = 0.55f * std::pow(cosSun, 700.0f) + 0.22f * std::pow(cosSun, 60.0f);
    colour = colour + Vec3{1.0f, 0.86f, 0.62f} * glow;
    float disc = SmoothStep(0.99974f, 0.99988f, cosSun);  // about 1.2 degrees across
    colour = Lerp(colour, Vec3{1.0f, 0.98f, 0.90f}, disc);
  }
  return colour;
}

Vec3 LandBelow(Vec3 d, float hillTop) {
  Vec3 haze{0.58f, 0.67f, 0.68f};
  if (d.y >= -0.0005f) {
    // Distant hills: bluish with distance, a touch greener at their feet.
    float rise = hillTop > 0 ? Saturate(d.y / hillTop) : 1.0f;
    return Lerp(Vec3{0.36f, 0.48f, 0.42f}, Vec3{0.50f, 0.59f, 0.63f}, rise);
  }
  float depth = -d.y;
  float scale = 0.35f / (depth + 0.004f);
  float fields = Fbm(d.x * scale, d.z * scale, 72, 3);
  float woods = SmoothStep(0.5f, 0.75f, Fbm(d.x * scale * 0.5f + 7.0f, d.z * scale * 0.5f, 73, 2));
  Vec3 land = Lerp(Vec3{0.22f, 0.37f, 0.12f}, Vec3{0.38f, 0.48f, 0.18f}, fields);
  land = Lerp(land, Vec3{0.14f, 0.27f, 0.09f}, woods * 0.6f);
  float mist = std::exp(-depth * 14.0f);
  return Lerp(land, Lerp(Vec3{0.42f, 0.54f, 0.50f}, haze, mist), mist * 0.85f);
}

Vec3 SkyColour(Vec3 d) {
  float cosSun = Dot(d, kSun);
  if (d.y > 0.04f) return SkyAbove(d, cosSun);
  if (d.y < -0.01f) return LandBelow(d, 0);
  float hillTop = SkylineElevation(d.x, d.z);
  // The skyline is blended over about a texel, so that it does not show stair steps.
  constexpr float kEdge = 0.0015f;
  if (d.y > hillTop + kEdge) return SkyAbove(d, cosSun);
  if (d.y < hillTop - kEdge) return LandBelow(d, hillTop);
  return Lerp(LandBelow(d, hillTop), SkyAbove(d, cosSun), SmoothStep(hillTop - kEdge, hillTop + kEdge, d.y));
}

}  // namespace

bool GenerateSky(const std::string& dir) {
  Image faces[6];
  for (int face = 0; face < 6; ++face) {
    faces[face] = Image(kFaceSize, kFaceSize);
    for (int j = 0; j < kFaceSize; ++j) {
      float t = 2.0f * (j + 0.5f) / kFaceSize - 1.0f;
      for (int i = 0; i < kFaceSize; ++i) {
        float s = 2.0f * (i + 0.5f) / kFaceSize - 1.0f;
        Vec3 colour = SkyColour(Normalize(FaceDirection(face, s, t)));
        // Half a step of dither keeps the wide gradients free of bands.
        float dither = (Hash2(i, j, 80 + static_cast<uint32_t>(face)) - 0.5f) / 255.0f;
        faces[face].set(i, j, colour + Vec3{dither, dither, dither});
      }
    }
  }
  if (!WriteDdsCube(dir + "grassenvmap1024.dds", faces)) return WriteFailed(dir + "grassenvmap1024.dds");
  return true;
}

}  // namespace assetgen
