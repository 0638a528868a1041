// Palm trees standing on the island, in scene coordinates: curved ringed trunks, a crown of
// drooping fronds with double-sided leaflets, and a few coconuts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/island.h"
#include "tools/assetgen/noise.h"
#include "tools/assetgen/xmesh.h"

namespace assetgen {

namespace {

constexpr uint32_t kBark = 0, kLeaf = 1;
constexpr int kTrunkSides = 9;
constexpr int kTrunkRings = 15;
constexpr int kFronds = 8;
constexpr int kLeafletPairs = 12;
constexpr int kRibSegments = 6;
// The lowest ground a palm may stand on; candidates further out move inland until they reach it.
constexpr float kMinGround = 0.9f;

const Vec3 kUp{0, 1, 0};

struct Palm {
  Vec3 base;
  float height;
  Vec3 leanDir;  // horizontal unit vector
  float lean;    // horizontal offset of the crown
};

Vec3 TrunkPoint(const Palm& p, float t) {
  // Leaning at the foot and turning upright towards the crown, as palms grow towards the light.
  return p.base + kUp * (p.height * t) + p.leanDir * (p.lean * (2 * t - t * t));
}

Vec3 TrunkTangent(const Palm& p, float t) {
  return Normalize(kUp * p.height + p.leanDir * (p.lean * 2 * (1 - t)));
}

void AddTrunk(XMesh& mesh, const Palm& p) {
  Vec3 side{p.leanDir.z, 0, -p.leanDir.x};  // horizontal, across the plane of the lean
  uint32_t prevRing = 0;
  for (int r = 0; r <= kTrunkRings; ++r) {
    float t = static_cast<float>(r) / kTrunkRings;
    Vec3 centre = TrunkPoint(p, t);
    // The foot's ring lies flat on the ground; higher rings turn with the trunk.
    Vec3 tangent = Normalize(Lerp(kUp, TrunkTangent(p, t), SmoothStep(0.0f, 0.2f, t)));
    Vec3 other = Cross(side, tangent);
    float radius = 0.30f * (1 - 0.4f * t) + 0.22f * std::exp(-t * 14);
    uint32_t ring = static_cast<uint32_t>(mesh.positions.size());
    for (int k = 0; k <= kTrunkSides; ++k) {  // the seam vertex repeats the first with u = 2
      float a = 2 * kPi * k / kTrunkSides;
      Vec3 radial = side * std::cos(a) + other * std::sin(a);
      mesh.addVertex(centre + radial * radius, radial, {2.0f * k / kTrunkSides, t * kTrunkRings});
    }
    if (r > 0) {
      for (int k = 0; k < kTrunkSides; ++k) {
        float a = 2 * kPi * (k + 0.5f) / kTrunkSides;
        Vec3 outward = side * std::cos(a) + other * std::sin(a);
        mesh.addQuad(prevRing + k, prevRing + k + 1, ring + k + 1, ring + k, outward, kBark);
      }
    }
    prevRing = ring;
  }
}

// Both faces of a leaf surface: a top layer and, a hair below it, a bottom layer facing down.
void AddTwoSidedQuad(XMesh& mesh, const Vec3 (&corners)[4], const Vec2 (&uv)[4], Vec3 topNormal) {
  Vec3 shading = Normalize(topNormal + kUp * 0.5f);  // softer, sky-lit look on the upper side
  uint32_t top[4], bottom[4];
  for (int i = 0; i < 4; ++i) {
    top[i] = mesh.addVertex(corners[i], shading, uv[i]);
    bottom[i] = mesh.addVertex(corners[i] - topNormal * 0.01f, -topNormal, uv[i]);
  }
  mesh.addQuad(top[0], top[1], top[2], top[3], topNormal, kLeaf);
  mesh.addQuad(bottom[0], bottom[1], bottom[2], bottom[3], -topNormal, kLeaf);
}

void AddFrond(XMesh& mesh, Vec3 crown, float azimuth, float elevation, float length, Random& random) {
  Vec3 d0{std::cos(elevation) * std::cos(azimuth), std::sin(elevation), std::cos(elevation) * std::sin(azimuth)};
  float droop = length * random.range(0.45f, 0.65f);
  auto rib = [&](float s) { return crown + d0 * (length * s) - kUp * (droop * s * s); };
  auto ribTangent = [&](float s) { return Normalize(d0 * length - kUp * (2 * droop * s)); };
  auto frame = [&](float s, Vec3* tangent, Vec3* side, Vec3* normal) {
    *tangent = ribTangent(s);
    *side = Normalize(Cross(kUp, *tangent));
    *normal = Normalize(Cross(*tangent, *side));
    if (normal->y < 0) *normal = -*normal;
  };

  for (int k = 0; k < kRibSegments; ++k) {
    float s0 = static_cast<float>(k) / kRibSegments, s1 = static_cast<float>(k + 1) / kRibSegments;
    Vec3 t0, side0, n0, t1, side1, n1;
    frame(s0, &t0, &side0, &n0);
    frame(s1, &t1, &side1, &n1);
    float w0 = 0.07f * (1 - s0) + 0.015f, w1 = 0.07f * (1 - s1) + 0.015f;
    Vec3 corners[4] = {rib(s0) - side0 * w0, rib(s0) + side0 * w0, rib(s1) + side1 * w1, rib(s1) - side1 * w1};
    Vec2 uv[4] = {{0.45f, s0}, {0.55f, s0}, {0.55f, s1}, {0.45f, s1}};
    AddTwoSidedQuad(mesh, corners, uv, Normalize(n0 + n1));
  }

  for (int k = 0; k < kLeafletPairs; ++k) {
    float s = 0.1f + 0.88f * (k + 0.5f) / kLeafletPairs;
    Vec3 tangent, side, normal;
    frame(s, &tangent, &side, &normal);
    float leafLength = length * (0.12f + 0.36f * std::pow(std::sin(kPi * (0.12f + 0.82f * s)), 0.8f));
    float width = 0.05f + 0.04f * std::sin(kPi * s);
    for (float sign : {-1.0f, 1.0f}) {
      Vec3 dir = Normalize(side * (0.85f * sign) + tangent * 0.5f - normal * random.range(0.1f, 0.35f));
      Vec3 base = rib(s);
      Vec3 mid = base + dir * (leafLength * 0.35f) - kUp * (0.03f * leafLength);
      Vec3 tip = base + dir * leafLength - kUp * (random.range(0.12f, 0.25f) * leafLength);
      Vec3 across = Normalize(tangent - dir * Dot(tangent, dir)) * width;
      Vec3 leafNormal = Normalize(Cross(tip - base, across));
      if (leafNormal.y < 0) leafNormal = -leafNormal;
      Vec3 corners[4] = {base, mid - across, tip, mid + across};
      Vec2 uv[4] = {{0.5f, 0.0f}, {0.0f, 0.35f}, {0.5f, 1.0f}, {1.0f, 0.35f}};
      AddTwoSidedQuad(mesh, corners, uv, leafNormal);
    }
  }
}

void AddCoconut(XMesh& mesh, Vec3 centre, float radius) {
  constexpr int kLong = 6, kLat = 4;
  uint32_t first = static_cast<uint32_t>(mesh.positions.size());
  for (int i = 0; i <= kLat; ++i) {
    float phi = kPi * i / kLat;
    for (int k = 0; k <= kLong; ++k) {
      float theta = 2 * kPi * k / kLong;
      Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      mesh.addVertex(centre + n * radius, n, {0.5f * k / kLong, 0.25f * i / kLat});
    }
  }
  for (int i = 0; i < kLat; ++i) {
    for (int k = 0; k < kLong; ++k) {
      uint32_t a = first + i * (kLong + 1) + k, b = a + 1, c = a + kLong + 2, d = a + kLong + 1;
      Vec3 outward = (mesh.positions[a] + mesh.positions[c]) * 0.5f - centre;
      if (i > 0) mesh.addFace(a, b, c, outward, kBark);  // the poles' quads are triangles
      if (i + 1 < kLat) mesh.addFace(a, c, d, outward, kBark);
    }
  }
}

std::vector<Palm> PlacePalms(Random& random) {
  // Around the island's front and sides, framing the chest and leaving the sun clear.
  const Vec2 candidates[] = {{-7.0f, 2.0f}, {-3.5f, 3.0f}, {14.0f, 9.0f}, {-19.0f, 14.0f}, {12.0f, 23.0f}};
  std::vector<Palm> palms;
  for (Vec2 c : candidates) {
    Vec3 toCentre = Normalize(Vec3{kIslandCentreX - c.x, 0, kIslandCentreZ - c.y});
    Vec3 pos{c.x, 0, c.y};
    while (IslandHeight(pos.x, pos.z) < kMinGround) pos = pos + toCentre * 0.25f;
    float lowest = IslandHeight(pos.x, pos.z);
    for (int k = 0; k < 8; ++k) {
      float a = 2 * kPi * k / 8;
      lowest = std::min(lowest, IslandHeight(pos.x + 0.6f * std::cos(a), pos.z + 0.6f * std::sin(a)));
    }
    pos.y = lowest - 0.3f;  // below the ground all round the foot, so that no gap shows
    float turn = random.range(-0.6f, 0.6f);
    Vec3 away = -toCentre;
    Vec3 leanDir{away.x * std::cos(turn) - away.z * std::sin(turn), 0, away.x * std::sin(turn) + away.z * std::cos(turn)};
    palms.push_back({pos, random.range(6.5f, 8.5f), leanDir, random.range(1.2f, 2.6f)});
  }
  return palms;
}

Image MakeBarkTexture() {
  constexpr int n = 256;
  Image image(n, n);
  for (int y = 0; y < n; ++y) {
    float v = (y + 0.5f) / n;  // one trunk ring per tile, from its top (v = 0) to its foot
    for (int x = 0; x < n; ++x) {
      float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float fibres = Fbm(fx / 2, fy / 16, 51, 3, 0.5f, n / 2);
      float blotch = Fbm(fx / 32, fy / 32, 52, 3, 0.5f, n / 32);
      float groove = SmoothStep(0.80f, 0.93f, v) * SmoothStep(1.0f, 0.95f, v);
      float lip = SmoothStep(0.0f, 0.12f, v) * SmoothStep(0.3f, 0.12f, v);
      Vec3 colour = Lerp(Vec3{0.42f, 0.35f, 0.27f}, Vec3{0.60f, 0.53f, 0.42f}, 0.6f * fibres + 0.4f * blotch);
      colour = colour * (1.0f - 0.55f * groove + 0.12f * lip);
      image.set(x, y, colour);
    }
  }
  return image;
}

Image MakeLeafTexture() {
  constexpr int n = 256;
  Image image(n, n);
  for (int y = 0; y < n; ++y) {
    float v = (y + 0.5f) / n;  // along the leaflet, base to tip
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n;  // across it
      float across = std::fabs(u - 0.5f) * 2;
      float midrib = SmoothStep(0.08f, 0.0f, across);
      float veins = 0.5f + 0.5f * std::sin((across * 3.0f + v * 10.0f) * 2 * kPi);
      float mottle = Fbm(static_cast<float>(x) / 16, static_cast<float>(y) / 16, 61, 3, 0.5f, n / 16);
      Vec3 colour = Lerp(Vec3{0.30f, 0.50f, 0.13f}, Vec3{0.20f, 0.38f, 0.09f}, across * 0.8f);
      colour = colour * (0.88f + 0.08f * veins + 0.15f * mottle);
      colour = Lerp(colour, Vec3{0.62f, 0.64f, 0.30f}, midrib * 0.7f);
      colour = Lerp(colour, Vec3{0.55f, 0.52f, 0.22f}, SmoothStep(0.8f, 1.0f, v) * 0.5f);
      image.set(x, y, colour);
    }
  }
  return image;
}

}  // namespace

bool GeneratePalms(const std::string& dir) {
  Random random(0x9A1A7EE5);
  XMesh mesh;
  mesh.materials.push_back({{1, 1, 1}, 1.0f, 8.0f, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, "palm_bark.bmp"});
  mesh.materials.push_back({{1, 1, 1}, 1.0f, 24.0f, {0.25f, 0.25f, 0.25f}, {0, 0, 0}, "palm_leaf.bmp"});
  for (const Palm& palm : PlacePalms(random)) {
    AddTrunk(mesh, palm);
    Vec3 crown = TrunkPoint(palm, 1.0f);
    float spin = random.range(0, 2 * kPi);
    for (int f = 0; f < kFronds; ++f) {
      float azimuth = spin + 2 * kPi * f / kFronds + random.range(-0.2f, 0.2f);
      float elevation = (f % 2 ? 0.10f : 0.55f) + random.range(-0.12f, 0.12f);
      AddFrond(mesh, crown + kUp * 0.1f, azimuth, elevation, random.range(3.4f, 4.4f), random);
    }
    for (int k = 0; k < 3; ++k) {
      float a = spin + 2 * kPi * k / 3;
      AddCoconut(mesh, crown + Vec3{0.28f * std::cos(a), -0.3f, 0.28f * std::sin(a)}, 0.17f);
    }
  }
  if (!WriteXFile(dir + "palmtree.x", mesh)) return WriteFailed(dir + "palmtree.x");
  if (!WriteBmp24(dir + "palm_bark.bmp", MakeBarkTexture())) return WriteFailed(dir + "palm_bark.bmp");
  if (!WriteBmp24(dir + "palm_leaf.bmp", MakeLeafTexture())) return WriteFailed(dir + "palm_leaf.bmp");
  return true;
}

}  // namespace assetgen
