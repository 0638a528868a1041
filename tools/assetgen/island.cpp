// The island: a height-field ground (beach, grassy hills, rock) with one diffuse texture baked
// over the whole island, and a stone-and-brick chest with a ruined wall standing on it.
#include "tools/assetgen/island.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/noise.h"
#include "tools/assetgen/xmesh.h"

namespace assetgen {

namespace {

constexpr float kRadiusX = 20.0f;
constexpr float kRadiusZ = 18.0f;
// The square the ground mesh and its texture cover; the mesh keeps only cells near the island.
constexpr float kRegionHalf = 31.0f;
constexpr float kRegionMinX = kIslandCentreX - kRegionHalf;
constexpr float kRegionMaxZ = kIslandCentreZ + kRegionHalf;
constexpr float kRegionSize = 2 * kRegionHalf;
constexpr int kGridCells = 110;  // about 0.56 units per cell: the hills are smooth at that scale, and
                                 // the textures, from a finer grid, carry the detail
// Cells whose corners all lie deeper than this are left out: under the water, which lets a tenth
// of what lies below it through, they were hidden work for every frame. Past the shallow sand
// the sea floor showed a tenth of a colour near the sky's land below the horizon, which now shows
// through in its place.
constexpr float kRimDepth = -0.5f;

// The ground's patterns are laid out on a grid of kGroundDetailSize cells a side; the diffuse
// texture keeps the mean of each 2 x 2 of them. At the window's size the island never shows it
// finer: a texture of the full grid was read from its second level anyway.
constexpr int kGroundDetailSize = 2048;
constexpr int kGroundTexSize = kGroundDetailSize / 2;
constexpr int kGroundNormalMapSize = 1024;
constexpr int kTextureGridCells = 620;  // 0.1 units per cell for the ground textures
constexpr int kBrickTexSize = 512;
constexpr float kBrickTexUnits = 2.0f;  // world units covered by one brick texture tile

float Gauss(float x, float z, float cx, float cz, float sigma) {
  float dx = x - cx, dz = z - cz;
  return std::exp(-(dx * dx + dz * dz) / (2 * sigma * sigma));
}

float RawHeight(float x, float z) {
  float re = IslandCoastRadius(x, z);
  float t = 1.0f - re;
  // A gentle beach above the water line, a steeper slope under it levelling off in the deep.
  float shore = t >= 0 ? 1.3f * std::tanh(t * 2.3f / 1.3f) : -2.5f * std::tanh(-t * 8.0f / 2.5f);
  float inland = SmoothStep(0.92f, 0.5f, re);
  float peaks = 7.4f * Gauss(x, z, kIslandCentreX + 4, kIslandCentreZ + 7, 5.0f) +
                5.2f * Gauss(x, z, kIslandCentreX - 9, kIslandCentreZ + 3, 3.8f) +
                2.0f * Gauss(x, z, kIslandCentreX - 2, kIslandCentreZ - 4, 6.0f);
  float rolling = Fbm(x * 0.09f, z * 0.09f, 11, 4) - 0.45f;
  float ridges = 1.0f - std::fabs(2.0f * Fbm(x * 0.06f + 3.1f, z * 0.06f, 12, 4) - 1.0f);
  return shore + inland * (peaks + 2.4f * rolling + 2.4f * ridges * ridges * (peaks / 7.4f + 0.1f));
}

// Ground colour weights, from height and slope.
struct GroundWeights {
  float sand, grass, rock;
};

// n1, n2: medium and fine noise; outcrops: coarse noise that puts rock on moderate slopes too.
GroundWeights WeighGround(float h, float slope, float n1, float n2, float outcrops) {
  float sand = 1.0f - SmoothStep(0.35f, 0.85f, h + 0.5f * (n1 - 0.5f));
  float rock = Saturate(SmoothStep(0.95f, 1.35f, slope + 0.6f * (n2 - 0.5f)) +
                        0.7f * SmoothStep(8.5f, 10.0f, h + 2.0f * (n2 - 0.5f)) +
                        SmoothStep(0.66f, 0.72f, outcrops + 0.1f * n2) * SmoothStep(0.3f, 0.6f, slope));
  rock *= 1.0f - 0.8f * sand;
  sand *= 1.0f - rock;
  return {sand, 1.0f - sand - rock, rock};
}

// Heights on a grid over the region, sampled at cell corners; shared by the mesh and textures.
struct HeightGrid {
  int n = 0;  // samples per side
  float step = 0;
  std::vector<float> h, slope;
  float at(int i, int j) const {  // i along x, j along -z (row 0 at the +z edge)
    i = i < 0 ? 0 : (i >= n ? n - 1 : i);
    j = j < 0 ? 0 : (j >= n ? n - 1 : j);
    return h[static_cast<size_t>(j) * n + i];
  }
  // Height and slope, bilinear between the samples, at a point given in grid units.
  void sample(float gi, float gj, float* height, float* steepness) const {
    int i = Clamp(static_cast<int>(gi), 0, n - 2), j = Clamp(static_cast<int>(gj), 0, n - 2);
    float fi = gi - i, fj = gj - j;
    size_t k = static_cast<size_t>(j) * n + i;
    *height = Lerp(Lerp(h[k], h[k + 1], fi), Lerp(h[k + n], h[k + n + 1], fi), fj);
    *steepness = Lerp(Lerp(slope[k], slope[k + 1], fi), Lerp(slope[k + n], slope[k + n + 1], fi), fj);
  }
};

HeightGrid MakeHeightGrid(int cells) {
  HeightGrid g;
  g.n = cells + 1;
  g.step = kRegionSize / cells;
  g.h.resize(static_cast<size_t>(g.n) * g.n);
  for (int j = 0; j < g.n; ++j)
    for (int i = 0; i < g.n; ++i)
      g.h[static_cast<size_t>(j) * g.n + i] = IslandHeight(kRegionMinX + i * g.step, kRegionMaxZ - j * g.step);
  g.slope.resize(g.h.size());
  for (int j = 0; j < g.n; ++j) {
    for (int i = 0; i < g.n; ++i) {
      float dx = (g.at(i + 1, j) - g.at(i - 1, j)) / (2 * g.step);
      float dz = (g.at(i, j + 1) - g.at(i, j - 1)) / (2 * g.step);
      g.slope[static_cast<size_t>(j) * g.n + i] = std::sqrt(dx * dx + dz * dz);
    }
  }
  return g;
}

Vec2 GroundTexcoord(float x, float z) { return {(x - kRegionMinX) / kRegionSize, (kRegionMaxZ - z) / kRegionSize}; }

void AddGround(XMesh& mesh, const HeightGrid& grid) {
  int n = grid.n;
  std::vector<int32_t> vertexOf(static_cast<size_t>(n) * n, -1);
  auto vertex = [&](int i, int j) {
    int32_t& v = vertexOf[static_cast<size_t>(j) * n + i];
    if (v < 0) {
      float x = kRegionMinX + i * grid.step, z = kRegionMaxZ - j * grid.step;
      float dhdx = (grid.at(i + 1, j) - grid.at(i - 1, j)) / (2 * grid.step);
      float dhdz = (grid.at(i, j - 1) - grid.at(i, j + 1)) / (2 * grid.step);
      v = static_cast<int32_t>(mesh.addVertex({x, grid.at(i, j), z}, {-dhdx, 1.0f, -dhdz}, GroundTexcoord(x, z)));
    }
    return static_cast<uint32_t>(v);
  };
  const Vec3 up{0, 1, 0};
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      if (std::max({grid.at(i, j), grid.at(i + 1, j), grid.at(i, j + 1), grid.at(i + 1, j + 1)}) < kRimDepth) continue;
      uint32_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      // Split along the diagonal whose ends differ less in height: smoother ridges and valleys.
      if (std::fabs(grid.at(i, j) - grid.at(i + 1, j + 1)) <= std::fabs(grid.at(i + 1, j) - grid.at(i, j + 1))) {
        mesh.addFace(a, b, c, up, 0);
        mesh.addFace(a, c, d, up, 0);
      } else {
        mesh.addFace(a, b, d, up, 0);
        mesh.addFace(b, c, d, up, 0);
      }
    }
  }
}

// ---- the chest and the ruined wall ------------------------------------------------------------

// A frame on the ground: origin, right (local +x) and forward (local +z) directions.
struct Frame {
  Vec3 origin, right, forward;
  Vec3 at(float x, float y, float z) const { return origin + right * x + Vec3{0, y, 0} + forward * z; }
  Vec3 dir(float x, float y, float z) const { return right * x + Vec3{0, y, 0} + forward * z; }
};

// Texture coordinates for a point on a flat face: brick courses run horizontally on walls.
Vec2 FaceTexcoord(Vec3 p, Vec3 normal) {
  float s = 1.0f / kBrickTexUnits;
  if (std::fabs(normal.y) > 0.7f) return {p.x * s, p.z * s};
  Vec3 along = Normalize(Cross({0, 1, 0}, normal));
  return {Dot(p, along) * s, -p.y * s};
}

void AddFlatQuad(XMesh& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, uint32_t material) {
  uint32_t ia = mesh.addVertex(a, normal, FaceTexcoord(a, normal));
  uint32_t ib = mesh.addVertex(b, normal, FaceTexcoord(b, normal));
  uint32_t ic = mesh.addVertex(c, normal, FaceTexcoord(c, normal));
  uint32_t id = mesh.addVertex(d, normal, FaceTexcoord(d, normal));
  mesh.addQuad(ia, ib, ic, id, normal, material);
}

// A box in the frame from height `bottom` to `top`, centred on (x, z) with half extents
// (halfX, halfZ), turned by `yaw` radians about its vertical axis. Its bottom is left out.
void AddBox(XMesh& mesh, const Frame& f, float x, float z, float halfX, float halfZ, float bottom, float top,
            float yaw, uint32_t material) {
  float c = std::cos(yaw), s = std::sin(yaw);
  Frame local{f.at(x, 0, z), f.right * c + f.forward * -s, f.right * s + f.forward * c};
  auto p = [&](float sx, float y, float sz) { return local.at(sx * halfX, y, sz * halfZ); };
  AddFlatQuad(mesh, p(-1, top, -1), p(1, top, -1), p(1, top, 1), p(-1, top, 1), {0, 1, 0}, material);
  AddFlatQuad(mesh, p(-1, bottom, -1), p(1, bottom, -1), p(1, top, -1), p(-1, top, -1), -local.forward, material);
  AddFlatQuad(mesh, p(-1, bottom, 1), p(1, bottom, 1), p(1, top, 1), p(-1, top, 1), local.forward, material);
  AddFlatQuad(mesh, p(-1, bottom, -1), p(-1, bottom, 1), p(-1, top, 1), p(-1, top, -1), -local.right, material);
  AddFlatQuad(mesh, p(1, bottom, -1), p(1, bottom, 1), p(1, top, 1), p(1, top, -1), local.right, material);
}

// Lowest ground under a footprint of the frame, relative to the frame's origin.
float GroundBelow(const Frame& f, float x, float z, float halfX, float halfZ) {
  float lowest = 1e9f;
  for (float sx : {-1.0f, 0.0f, 1.0f}) {
    for (float sz : {-1.0f, 0.0f, 1.0f}) {
      Vec3 p = f.at(x + sx * halfX, 0, z + sz * halfZ);
      lowest = std::min(lowest, IslandHeight(p.x, p.z));
    }
  }
  return lowest - f.origin.y;
}

// The chest's vaulted lid: half a cylinder along local x, centred on x = `centreX` on top of
// the body, with end caps.
void AddLid(XMesh& mesh, const Frame& f, float centreX, float baseY, float halfLength, float radius,
            uint32_t material) {
  constexpr int kSegments = 12;
  float s = 1.0f / kBrickTexUnits;
  uint32_t prevLeft = 0, prevRight = 0;
  for (int k = 0; k <= kSegments; ++k) {
    float a = kPi * k / kSegments;
    float cz = std::cos(a), cy = std::sin(a);
    Vec3 normal = f.dir(0, cy, cz);
    float arc = radius * a * s;
    uint32_t left = mesh.addVertex(f.at(centreX - halfLength, baseY + radius * cy, radius * cz), normal,
                                   {(centreX - halfLength) * s, arc});
    uint32_t right = mesh.addVertex(f.at(centreX + halfLength, baseY + radius * cy, radius * cz), normal,
                                    {(centreX + halfLength) * s, arc});
    if (k > 0) {
      Vec3 mid = f.dir(0, std::sin(a - kPi / (2 * kSegments)), std::cos(a - kPi / (2 * kSegments)));
      mesh.addQuad(prevLeft, prevRight, right, left, mid, material);
    }
    prevLeft = left;
    prevRight = right;
  }
  for (float side : {-1.0f, 1.0f}) {
    Vec3 normal = f.right * side;
    Vec3 centre = f.at(centreX + side * halfLength, baseY, 0);
    uint32_t hub = mesh.addVertex(centre, normal, FaceTexcoord(centre, normal));
    uint32_t prev = 0;
    for (int k = 0; k <= kSegments; ++k) {
      float a = kPi * k / kSegments;
      Vec3 p = f.at(centreX + side * halfLength, baseY + radius * std::sin(a), radius * std::cos(a));
      uint32_t v = mesh.addVertex(p, normal, FaceTexcoord(p, normal));
      if (k > 0) mesh.addFace(hub, prev, v, normal, material);
      prev = v;
    }
  }
}

void AddStructure(XMesh& mesh, uint32_t material) {
  Vec3 toCamera = Normalize(Vec3{0.0f - kChestX, 0, -30.0f - kChestZ});
  float yaw = 0.95f;  // turned so that the start view shows the lid's arch and the front
  Vec3 forward = -toCamera;
  float c = std::cos(yaw), s = std::sin(yaw);
  Vec3 rotated{forward.x * c + forward.z * s, 0, -forward.x * s + forward.z * c};
  Vec3 right{rotated.z, 0, -rotated.x};
  float ground = IslandHeight(kChestX, kChestZ);
  Frame f{{kChestX, ground, kChestZ}, right, rotated};

  // Plinth, body with corner pillars, the vaulted lid and its rim; the plinth reaches below the
  // lowest ground under it, so that the chest never floats on the slope.
  float foot = GroundBelow(f, 0, 0, 1.9f, 1.35f) - 0.4f;
  AddBox(mesh, f, 0, 0, 1.9f, 1.35f, foot, 0.25f, 0, material);
  AddBox(mesh, f, 0, 0, 1.6f, 1.05f, 0.2f, 1.7f, 0, material);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) AddBox(mesh, f, sx * 1.55f, sz * 1.0f, 0.2f, 0.2f, 0.2f, 1.73f, 0, material);
  AddBox(mesh, f, 0, 0, 1.75f, 1.15f, 1.7f, 1.9f, 0, material);
  AddLid(mesh, f, 0, 1.9f, 1.65f, 1.0f, material);
  // Two raised bands girding the body and the lid.
  for (float x : {-0.8f, 0.8f}) {
    AddBox(mesh, f, x, 0, 0.13f, 1.1f, 0.2f, 1.72f, 0, material);
    AddLid(mesh, f, x, 1.9f, 0.13f, 1.07f, material);
  }

  // A ruined wall behind the chest: courses of uneven height, crumbling towards one end.
  Random random(0x5EED0001);
  constexpr int kColumns = 11;
  constexpr float kWallZ = 3.2f;
  for (int k = 0; k < kColumns; ++k) {
    float x = -4.4f + k * 0.62f;
    float ground = GroundBelow(f, x, kWallZ, 0.31f, 0.32f);
    float height = std::max(0.3f, 1.9f - 0.16f * k + random.range(-0.5f, 0.3f));
    AddBox(mesh, f, x, kWallZ, 0.31f, 0.32f, ground - 0.4f, ground + 0.4f + height, 0, material);
  }
  // Fallen blocks beside the chest.
  for (int k = 0; k < 4; ++k) {
    float x = random.range(2.4f, 3.6f), z = random.range(-2.0f, 1.8f);
    float halfX = random.range(0.2f, 0.32f), halfZ = random.range(0.15f, 0.25f);
    float ground = GroundBelow(f, x, z, halfX, halfZ);
    AddBox(mesh, f, x, z, halfX, halfZ, ground - 0.2f, ground + 0.25f, random.range(0, 1.5f), material);
  }
}

// ---- textures ------------------------------------------------------------------------------------

// What both ground textures know about a point: its height, slope, weights and shared noise.
// Noise coordinates count texels of the diffuse texture, so the normal map (at a lower
// resolution) follows the same fields; every noise wraps at the texture's edge.
struct GroundPoint {
  float h, slope, n1, n2, fx, fy;
  GroundWeights w;
  float bushes;  // share of the grass covered by bushes
};

GroundPoint SampleGround(const HeightGrid& grid, float u, float v) {
  GroundPoint p;
  grid.sample(u * (grid.n - 1), v * (grid.n - 1), &p.h, &p.slope);
  constexpr int n = kGroundDetailSize;
  p.fx = u * n;
  p.fy = v * n;
  p.n1 = Fbm(p.fx / 64, p.fy / 64, 21, 3, 0.5f, n / 64);
  p.n2 = Fbm(p.fx / 32, p.fy / 32, 22, 2, 0.5f, n / 32);
  float outcrops = Fbm(p.fx / 128, p.fy / 128, 28, 3, 0.5f, n / 128);
  p.w = WeighGround(p.h, p.slope, p.n1, p.n2, outcrops);
  p.bushes = SmoothStep(0.63f, 0.71f, Fbm(p.fx / 32, p.fy / 32, 27, 3, 0.5f, n / 32)) * SmoothStep(1.0f, 1.6f, p.h);
  return p;
}

// The ground's colour at one cell of the detail grid.
Vec3 GroundColour(const HeightGrid& grid, int x, int y) {
  constexpr int n = kGroundDetailSize;
  const Vec3 dry{0.86f, 0.78f, 0.59f}, wet{0.66f, 0.58f, 0.42f}, deep{0.12f, 0.25f, 0.22f};
  GroundPoint p = SampleGround(grid, (x + 0.5f) / n, (y + 0.5f) / n);
  float grain = ValueNoise(p.fx / 2, p.fy / 2, 23, n / 2);
  float patch = Fbm(p.fx / 128, p.fy / 128, 24, 2, 0.5f, n / 128);
  Vec3 sand = Lerp(dry, wet, SmoothStep(0.45f, -0.05f, p.h)) * (0.92f + 0.16f * grain);
  sand = Lerp(sand, deep, SmoothStep(-0.1f, -1.4f, p.h));
  Vec3 grass = Lerp(Vec3{0.25f, 0.44f, 0.13f}, Vec3{0.50f, 0.60f, 0.22f}, patch) * (0.82f + 0.3f * grain);
  grass = Lerp(grass, Vec3{0.13f, 0.28f, 0.08f} * (0.8f + 0.4f * grain), p.bushes);
  float strata = 0.5f + 0.5f * std::sin(p.h * 3.0f + 9.0f * p.n2);
  Vec3 rock = Lerp(Vec3{0.40f, 0.38f, 0.35f}, Vec3{0.58f, 0.55f, 0.50f}, 0.3f * strata + 0.7f * p.n1) *
              (0.85f + 0.3f * grain);
  return sand * p.w.sand + grass * p.w.grass + rock * p.w.rock;
}

Image MakeGroundDiffuse(const HeightGrid& grid) {
  constexpr int n = kGroundTexSize;
  Image image(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      Vec3 sum = GroundColour(grid, 2 * x, 2 * y) + GroundColour(grid, 2 * x + 1, 2 * y) +
                 GroundColour(grid, 2 * x, 2 * y + 1) + GroundColour(grid, 2 * x + 1, 2 * y + 1);
      image.set(x, y, sum * 0.25f);
    }
  }
  return image;
}

// Sand ripples, grass tufts and rock cracks, where the diffuse texture has sand, grass and rock.
Image MakeGroundNormalMap(const HeightGrid& grid) {
  constexpr int n = kGroundNormalMapSize, full = kGroundDetailSize;
  std::vector<float> detail(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      GroundPoint p = SampleGround(grid, u, v);
      float grain = ValueNoise(p.fx / 4, p.fy / 4, 23, full / 4);
      // Faint, wandering ripples: any stronger or finer and they shimmer as stripes at a distance.
      float ripple = std::sin(2 * kPi * (64 * u + 40 * v) + 14.0f * p.n1) * p.n2;
      float cracks = 1.0f - std::fabs(2.0f * Fbm(p.fx / 32, p.fy / 32, 26, 3, 0.55f, full / 32) - 1.0f);
      detail[static_cast<size_t>(y) * n + x] =
          p.w.sand * (0.35f * ripple + 0.3f * grain) + p.w.grass * (1.6f * grain + 3.0f * p.bushes * grain) + p.w.rock * (2.5f * cracks * cracks + grain);
    }
  }
  return NormalMapFromHeights(detail, n, n, 1.0f);
}

// Brick courses with mortar grooves; some blocks are grey stone. Both textures tile.
void MakeBrickTextures(Image* diffuse, Image* normalMap) {
  const int n = kBrickTexSize;
  constexpr int kRows = 8, kCols = 4;  // per tile: bricks 0.5 x 0.25 units
  const float rowH = static_cast<float>(n) / kRows, colW = static_cast<float>(n) / kCols;
  constexpr float kMortar = 3.5f;  // half width of a groove, in texels
  *diffuse = Image(n, n);
  std::vector<float> height(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    int row = static_cast<int>(y / rowH);
    float offset = (row % 2) * colW * 0.5f;
    for (int x = 0; x < n; ++x) {
      float bx = std::fmod(x + offset, static_cast<float>(n));
      int col = static_cast<int>(bx / colW);
      float lx = bx - col * colW, ly = y - row * rowH;
      float edge = std::min(std::min(lx, colW - lx), std::min(ly, rowH - ly));
      float id = Hash2(col, row, 31), id2 = Hash2(col, row, 32);
      float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float wobble = 2.0f * Fbm(fx / 8, fy / 8, 33, 2, 0.5f, n / 8);  // chipped edges
      float inBrick = SmoothStep(kMortar - 0.5f, kMortar + 3.5f, edge + wobble - 1.0f);
      float grain = Fbm(fx / 4, fy / 4, 34, 3, 0.5f, n / 4);
      float stain = Fbm(fx / 64, fy / 64, 35, 3, 0.5f, n / 64);

      bool stone = id2 < 0.3f;
      Vec3 brick = stone ? Lerp(Vec3{0.50f, 0.49f, 0.46f}, Vec3{0.64f, 0.62f, 0.58f}, id)
                         : Lerp(Vec3{0.52f, 0.25f, 0.16f}, Vec3{0.70f, 0.40f, 0.26f}, id);
      brick = brick * (0.82f + 0.3f * grain) * (0.85f + 0.25f * stain);
      Vec3 mortar = Vec3{0.66f, 0.63f, 0.57f} * (0.8f + 0.3f * grain);
      float shade = 0.75f + 0.25f * SmoothStep(kMortar, kMortar + 8.0f, edge);  // darker bevels
      diffuse->set(x, y, Lerp(mortar, brick * shade, inBrick));
      height[static_cast<size_t>(y) * n + x] = 5.0f * inBrick + 1.2f * grain + 0.8f * inBrick * stain;
    }
  }
  *normalMap = NormalMapFromHeights(height, n, n, 1.0f);
}

}  // namespace

float IslandCoastRadius(float x, float z) {
  float dx = (x - kIslandCentreX) / kRadiusX, dz = (z - kIslandCentreZ) / kRadiusZ;
  float a = std::atan2(dz, dx);
  float coast = 1.0f + 0.07f * std::sin(2 * a + 1.3f) + 0.05f * std::sin(3 * a + 0.4f) +
                0.03f * std::sin(5 * a + 2.1f) + 0.10f * (ValueNoise(x * 0.12f, z * 0.12f, 7) - 0.5f);
  return std::sqrt(dx * dx + dz * dz) / coast;
}

float IslandHeight(float x, float z) {
  static const float chestGround = RawHeight(kChestX, kChestZ);
  float h = RawHeight(x, z);
  float dx = x - kChestX, dz = z - kChestZ;
  float w = SmoothStep(5.5f, 2.5f, std::sqrt(dx * dx + dz * dz));
  return Lerp(h, chestGround, w);
}

bool GenerateIsland(const std::string& dir) {
  HeightGrid grid = MakeHeightGrid(kGridCells);
  XMesh mesh;
  mesh.materials.push_back({{1, 1, 1}, 1.0f, 16.0f, {0.25f, 0.25f, 0.25f}, {0, 0, 0}, "ground_diffuse.bmp"});
  mesh.materials.push_back({{1, 1, 1}, 1.0f, 24.0f, {0.35f, 0.35f, 0.35f}, {0, 0, 0}, "bricks_diffuse.bmp"});
  AddGround(mesh, grid);
  AddStructure(mesh, 1);
  if (!WriteXFile(dir + "chestonland.x", mesh)) return WriteFailed(dir + "chestonland.x");

  HeightGrid fine = MakeHeightGrid(kTextureGridCells);
  if (!WriteBmp24(dir + "ground_diffuse.bmp", MakeGroundDiffuse(fine))) return WriteFailed(dir + "ground_diffuse.bmp");
  if (!WriteBmp24(dir + "floor_nmap.bmp", MakeGroundNormalMap(fine))) return WriteFailed(dir + "floor_nmap.bmp");
  Image diffuse, normalMap;
  MakeBrickTextures(&diffuse, &normalMap);
  if (!WriteBmp24(dir + "bricks_diffuse.bmp", diffuse)) return WriteFailed(dir + "bricks_diffuse.bmp");
  if (!WriteBmp24(dir + "bricks_nmap.bmp", normalMap)) return WriteFailed(dir + "bricks_nmap.bmp");
  return true;
}

}  // namespace assetgen
