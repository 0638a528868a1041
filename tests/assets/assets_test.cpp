// The generated assets, opened by our own readers and by readers that are not ours: assimp for
// the .x meshes, ImageMagick and stb_image for the images. Checks what the scene relies on: sizes, counts,
// where things stand, normal-map conventions, the cube map's faces and the generator's repeatability.
#include "platform/common/budget.h"
#include "platform/common/file_read.h"
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "platform/d3dx9/image.h"
#include "platform/d3dx9/xfile.h"
#include "tools/assetgen/sun.h"

namespace {

namespace fs = std::filesystem;

const char* const kGeneratedFiles[] = {
    "chestonland.x",  "ground_diffuse.bmp", "floor_nmap.bmp",      "bricks_diffuse.bmp", "bricks_nmap.bmp",
    "palmtree.x",     "palm_bark.bmp",      "palm_leaf.bmp",       "grassenvmap1024.dds", "wave0.dds",
    "wave1.dds",      "whitetex.dds",       "heightmap129.raw",    "heightmap257.raw",   "grass.dds",
    "dirt.dds",       "stone.dds",          "blendmap.dds"};

constexpr float kWaterHalfExtent = 63.5f;  // 128 x 128 vertices, one unit apart, centred

std::string AssetPath(const std::string& name) { return std::string(LV_ASSET_DIR) + "/" + name; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "<format> <width> <height>" of every frame ImageMagick finds in the file.
std::string Identify(const std::string& path) {
  std::string command = "identify -format '%m %w %h\\n' '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[256];
  while (pipe && std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

uint32_t Le32(const std::string& bytes, size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// A decoded normal map: unit-range components per texel, decoded from RGB = n * 0.5 + 0.5.
struct NormalMap {
  int width = 0, height = 0;
  std::vector<std::array<float, 3>> n;
  const std::array<float, 3>& at(int x, int y) const { return n[static_cast<size_t>(y) * width + x]; }
};

NormalMap DecodeNormals(const uint8_t* rgb, int width, int height, int stride) {
  NormalMap map{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* p = rgb + static_cast<size_t>(i) * stride;
    map.n.push_back({p[0] / 127.5f - 1, p[1] / 127.5f - 1, p[2] / 127.5f - 1});
  }
  return map;
}

// Checks that a normal map faces out of the surface and tiles: the step across its wrapping
// edges is no larger than the steps between neighbouring texels inside it.
void ExpectTilingNormalMap(const NormalMap& map, const std::string& name) {
  double meanX = 0, meanY = 0, minZ = 1;
  for (const auto& t : map.n) {
    meanX += t[0];
    meanY += t[1];
    minZ = std::min<double>(minZ, t[2]);
  }
  meanX /= map.n.size();
  meanY /= map.n.size();
  EXPECT_GT(minZ, 0.0) << name << ": a texel points into the surface";
  EXPECT_LT(std::fabs(meanX), 0.1) << name;
  EXPECT_LT(std::fabs(meanY), 0.1) << name;
  auto step = [&](int x0, int y0, int x1, int y1) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += std::fabs(map.at(x0, y0)[c] - map.at(x1, y1)[c]);
    return d;
  };
  double inside = 0, across = 0;
  int w = map.width, h = map.height;
  for (int y = 0; y < h; ++y) {
    inside += step(w / 2 - 1, y, w / 2, y);
    across += step(w - 1, y, 0, y);
  }
  for (int x = 0; x < w; ++x) {
    inside += step(x, h / 2 - 1, x, h / 2);
    across += step(x, h - 1, x, 0);
  }
  EXPECT_LT(across, 1.5 * inside + 0.01 * (w + h)) << name << " does not tile";
}

struct Bitmap {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> rgb;
};

Bitmap LoadBitmap(const std::string& name) {
  Bitmap b;
  uint8_t* data = stbi_load(AssetPath(name).c_str(), &b.width, &b.height, &b.channels, 3);
  if (data) {
    b.rgb.assign(data, data + static_cast<size_t>(b.width) * b.height * 3);
    stbi_image_free(data);
  }
  return b;
}

// An uncompressed 32-bit DDS file: header fields and where each level starts.
struct Dds {
  std::string bytes;
  uint32_t width = 0, height = 0, levels = 0, caps2 = 0, bitCount = 0, rMask = 0, gMask = 0, bMask = 0;
  const uint8_t* pixels(size_t offset) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + 128 + offset; }
};

Dds LoadDds(const std::string& name) {
  Dds d;
  d.bytes = ReadBytes(AssetPath(name));
  if (d.bytes.size() < 128 || d.bytes.compare(0, 4, "DDS ") != 0 || Le32(d.bytes, 4) != 124) return d;
  d.height = Le32(d.bytes, 12);
  d.width = Le32(d.bytes, 16);
  d.levels = std::max(1u, Le32(d.bytes, 28));
  d.bitCount = Le32(d.bytes, 88);
  d.rMask = Le32(d.bytes, 92);
  d.gMask = Le32(d.bytes, 96);
  d.bMask = Le32(d.bytes, 100);
  d.caps2 = Le32(d.bytes, 112);
  return d;
}

size_t ChainBytes(uint32_t width, uint32_t height, uint32_t levels) {
  size_t total = 0;
  for (uint32_t i = 0; i < levels; ++i) total += static_cast<size_t>(std::max(1u, width >> i)) * std::max(1u, height >> i) * 4;
  return total;
}

// A mesh as assimp reads it. Assimp turns the left-handed, clockwise file into its right-handed,
// counter-clockwise convention by mirroring z and reversing every face, so (b - a) x (c - a)
// still points to a face's front; positions are mirrored back here into scene coordinates.
struct Mesh {
  std::vector<aiVector3D> positions, normals;
  std::vector<std::array<unsigned, 3>> faces;
};

struct Model {
  std::vector<Mesh> subsets;  // by material index
  std::vector<std::string> textures;
  size_t triangles = 0;
};

Model LoadModel(const std::string& name) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(AssetPath(name), 0);
  Model model;
  if (!scene) {
    ADD_FAILURE() << name << ": " << importer.GetErrorString();
    return model;
  }
  model.subsets.resize(scene->mNumMaterials);
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    aiString path;
    model.textures.push_back(scene->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ? path.C_Str() : "");
  }
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* src = scene->mMeshes[m];
    EXPECT_TRUE(src->HasNormals() && src->HasTextureCoords(0)) << name;
    if (!src->HasNormals()) continue;
    Mesh& dst = model.subsets[src->mMaterialIndex];
    unsigned base = static_cast<unsigned>(dst.positions.size());
    for (unsigned v = 0; v < src->mNumVertices; ++v) {
      const aiVector3D &p = src->mVertices[v], &n = src->mNormals[v];
      dst.positions.push_back({p.x, p.y, -p.z});
      dst.normals.push_back({n.x, n.y, -n.z});
    }
    for (unsigned f = 0; f < src->mNumFaces; ++f) {
      const aiFace& face = src->mFaces[f];
      EXPECT_EQ(face.mNumIndices, 3u);
      if (face.mNumIndices != 3) continue;
      // Mirroring back restores the file's clockwise order.
      dst.faces.push_back({base + face.mIndices[0], base + face.mIndices[2], base + face.mIndices[1]});
    }
    model.triangles += src->mNumFaces;
  }
  return model;
}

using PositionKey = std::tuple<long, long, long>;
PositionKey Key(const aiVector3D& p) {
  return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)};
}

// Front faces are clockwise seen from outside (left-handed): (b - a) x (c - a) along the normals.
void ExpectClockwiseAroundNormals(const Mesh& mesh, const std::string& name) {
  size_t wrong = 0;
  for (const auto& f : mesh.faces) {
    const aiVector3D &a = mesh.positions[f[0]], &b = mesh.positions[f[1]], &c = mesh.positions[f[2]];
    aiVector3D faceNormal = (b - a) ^ (c - a);
    aiVector3D vertexNormals = mesh.normals[f[0]] + mesh.normals[f[1]] + mesh.normals[f[2]];
    if (faceNormal * vertexNormals <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << name << ": faces wound against their normals";
}

// Groups faces that share vertex positions; returns each group's faces.
std::vector<std::vector<size_t>> ConnectedParts(const Mesh& mesh) {
  std::vector<size_t> parent(mesh.faces.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::map<PositionKey, size_t> firstFace;
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    for (unsigned v : mesh.faces[f]) {
      auto [it, inserted] = firstFace.emplace(Key(mesh.positions[v]), f);
      if (!inserted) parent[find(f)] = find(it->second);
    }
  }
  std::map<size_t, std::vector<size_t>> groups;
  for (size_t f = 0; f < mesh.faces.size(); ++f) groups[find(f)].push_back(f);
  std::vector<std::vector<size_t>> parts;
  for (auto& [root, faces] : groups) parts.push_back(std::move(faces));
  return parts;
}

TEST(Assets, GeneratorWritesTheSameBytesAgain) {
  char pattern[] = "/tmp/lv-assetgen-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string command = std::string("'") + LV_BINARY_DIR + "/assetgen' '" + dir + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : kGeneratedFiles) {
    std::string again = ReadBytes(dir + "/" + name);
    EXPECT_FALSE(again.empty()) << name << " was not written";
    EXPECT_TRUE(again == ReadBytes(AssetPath(name))) << name << " differs from the build's copy";
  }
  fs::remove_all(dir);
}

TEST(Assets, GeneratorReportsAFolderItCannotWrite) {
  char pattern[] = "/tmp/lv-assetgen-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string blocker = std::string(pattern) + "/file";
  std::ofstream(blocker) << "not a folder";
  std::string command = std::string("'") + LV_BINARY_DIR + "/assetgen' '" + blocker + "/out' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  int status = pclose(pipe.release());
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("assetgen: cannot create"), std::string::npos) << out;
  fs::remove_all(pattern);
}

TEST(Assets, OurReadersOpenEveryAsset) {
  for (const char* name : {"chestonland.x", "palmtree.x"}) {
    XFileMesh mesh;
    std::string error;
    ASSERT_EQ(XFileLoad(AssetPath(name).c_str(), &mesh, &error), XFileStatus::Ok) << error;
    ASSERT_EQ(mesh.materials.size(), 2u) << name;
    for (const XFileMaterial& m : mesh.materials) {
      EXPECT_TRUE(m.hasTexture) << name;
      EXPECT_TRUE(fs::exists(AssetPath(m.textureFilename))) << m.textureFilename;
    }
    XFileVertices vertices;
    XFileBuildVertices(mesh, &vertices);
    EXPECT_TRUE(vertices.hasNormal && vertices.hasTexcoord) << name;
    EXPECT_EQ(vertices.indices.size(), 3 * mesh.numFaces()) << name;
  }
  struct Expected {
    const char* name;
    UINT side, faces, levels;  // levels 0: any
  };
  const Expected images[] = {{"ground_diffuse.bmp", 1024, 1, 0}, {"floor_nmap.bmp", 1024, 1, 0},
                             {"bricks_diffuse.bmp", 512, 1, 0},  {"bricks_nmap.bmp", 512, 1, 0},
                             {"palm_bark.bmp", 256, 1, 0},       {"palm_leaf.bmp", 256, 1, 0},
                             {"grassenvmap1024.dds", 1024, 6, 11}, {"wave0.dds", 256, 1, 9},
                             {"wave1.dds", 256, 1, 9},           {"whitetex.dds", 8, 1, 0},
                             {"grass.dds", 256, 1, 9},           {"dirt.dds", 256, 1, 9},
                             {"stone.dds", 256, 1, 9},           {"blendmap.dds", 256, 1, 0}};
  for (const Expected& e : images) {
    lvfile::FileBytes bytes;
    std::string error;
    ASSERT_TRUE(lvfile::ReadRegularFile(AssetPath(e.name).c_str(), lvbudget::kMaxImageFileBytes, &bytes, &error))
        << error;
    Image image;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image, &error)) << e.name << ": " << error;
    EXPECT_EQ(image.width, e.side) << e.name;
    EXPECT_EQ(image.height, e.side) << e.name;
    EXPECT_EQ(image.faces, e.faces) << e.name;
    if (e.levels) {
      EXPECT_EQ(image.levels, e.levels) << e.name;
    }
  }
}

TEST(Assets, IslandHasAGroundAndAStructureWithTheirTextures) {
  Model island = LoadModel("chestonland.x");
  ASSERT_EQ(island.subsets.size(), 2u);
  EXPECT_GE(island.triangles, 8000u);
  EXPECT_LE(island.triangles, 40000u);
  EXPECT_FALSE(island.subsets[1].faces.empty()) << "no structure";
  for (const std::string& texture : island.textures) {
    ASSERT_FALSE(texture.empty());
    EXPECT_NE(Identify(AssetPath(texture)).find("BMP"), std::string::npos) << texture;
  }
  for (int s = 0; s < 2; ++s) ExpectClockwiseAroundNormals(island.subsets[s], "island subset " + std::to_string(s));
}

TEST(Assets, IslandStandsInTheWaterInFrontOfTheCamera) {
  Model island = LoadModel("chestonland.x");
  ASSERT_EQ(island.subsets.size(), 2u);
  const Mesh& ground = island.subsets[0];
  float top = -1e9f, landMinZ = 1e9f, landMinX = 1e9f, landMaxX = -1e9f;
  for (const Mesh* mesh : {&island.subsets[0], &island.subsets[1]}) {
    for (const aiVector3D& p : mesh->positions) {
      EXPECT_LT(std::fabs(p.x), kWaterHalfExtent);
      EXPECT_LT(std::fabs(p.z), kWaterHalfExtent);
      top = std::max(top, p.y);
    }
  }
  for (const aiVector3D& n : ground.normals) EXPECT_GT(n.y, 0.0f);
  for (const aiVector3D& p : ground.positions) {
    if (p.y <= 0) continue;
    landMinZ = std::min(landMinZ, p.z);
    landMinX = std::min(landMinX, p.x);
    landMaxX = std::max(landMaxX, p.x);
  }
  EXPECT_GT(top, 8.0f);
  EXPECT_LT(top, 13.0f);
  // Dry land starts well ahead of the camera at (0, 7, -30) and straddles its line of sight.
  EXPECT_GT(landMinZ, -15.0f);
  EXPECT_LT(landMinX, -5.0f);
  EXPECT_GT(landMaxX, 5.0f);

  // The ground's open rim (edges of one face only) lies under the water everywhere.
  std::map<std::pair<PositionKey, PositionKey>, int> edgeUse;
  for (const auto& f : ground.faces) {
    for (int e = 0; e < 3; ++e) {
      PositionKey a = Key(ground.positions[f[e]]), b = Key(ground.positions[f[(e + 1) % 3]]);
      ++edgeUse[std::minmax(a, b)];
    }
  }
  size_t rimEdges = 0;
  long shallowest = -1000000;
  for (const auto& [edge, uses] : edgeUse) {
    if (uses != 1) continue;
    ++rimEdges;
    shallowest = std::max({shallowest, std::get<1>(edge.first), std::get<1>(edge.second)});
  }
  EXPECT_GT(rimEdges, 100u);
  EXPECT_LT(shallowest, -400) << "the rim comes within 0.4 units of the water level";
}

TEST(Assets, PalmsStandOnTheIslandAboveTheWater) {
  Model palms = LoadModel("palmtree.x");
  Model island = LoadModel("chestonland.x");
  ASSERT_EQ(palms.subsets.size(), 2u);
  ASSERT_EQ(island.subsets.size(), 2u);
  EXPECT_GE(palms.triangles, 1000u);
  EXPECT_LE(palms.triangles, 12000u);
  for (const std::string& texture : palms.textures) {
    ASSERT_FALSE(texture.empty());
    EXPECT_NE(Identify(AssetPath(texture)).find("BMP"), std::string::npos) << texture;
  }
  for (int s = 0; s < 2; ++s) {
    ExpectClockwiseAroundNormals(palms.subsets[s], "palm subset " + std::to_string(s));
    for (const aiVector3D& p : palms.subsets[s].positions) EXPECT_GT(p.y, 0.0f);
  }

  // Each trunk (a tall part of the bark) is planted in dry ground: its foot is below the
  // island's ground there, but by less than a unit.
  const Mesh& ground = island.subsets[0];
  const Mesh& bark = palms.subsets[0];
  int trunks = 0;
  for (const auto& part : ConnectedParts(bark)) {
    aiVector3D foot{0, 1e9f, 0};
    float top = -1e9f;
    for (size_t f : part) {
      for (unsigned v : bark.faces[f]) {
        if (bark.positions[v].y < foot.y) foot = bark.positions[v];
        top = std::max(top, bark.positions[v].y);
      }
    }
    if (top - foot.y < 4.0f) continue;
    ++trunks;
    float nearest = 1e9f, groundY = 0;
    for (const aiVector3D& g : ground.positions) {
      float d = (g.x - foot.x) * (g.x - foot.x) + (g.z - foot.z) * (g.z - foot.z);
      if (d < nearest) nearest = d, groundY = g.y;
    }
    EXPECT_LT(nearest, 1.0f);
    EXPECT_GT(groundY, 0.3f) << "a palm stands at the water's edge";
    EXPECT_GT(groundY - foot.y, 0.0f) << "a palm floats";
    EXPECT_LT(groundY - foot.y, 1.0f) << "a palm is buried";
  }
  EXPECT_GE(trunks, 3);
  EXPECT_LE(trunks, 6);
}

TEST(Assets, NormalMapsAreTiling24BitBitmaps) {
  for (const char* name : {"floor_nmap.bmp", "bricks_nmap.bmp"}) {
    std::string bytes = ReadBytes(AssetPath(name));
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24) << name << " is not a 24-bit bitmap";
    Bitmap b = LoadBitmap(name);
    ASSERT_GT(b.width, 0) << name << ": " << stbi_failure_reason();
    std::string identified = Identify(AssetPath(name));
    EXPECT_EQ(identified.substr(0, 3), "BMP") << name;
    EXPECT_NE(identified.find(std::string(" ").append(std::to_string(b.width)).append(" ").append(std::to_string(b.height)).append("\n")), std::string::npos);
    ExpectTilingNormalMap(DecodeNormals(b.rgb.data(), b.width, b.height, 3), name);
  }
  // Mortar grooves tilt a good share of the bricks' texels by more than 20 degrees.
  Bitmap bricks = LoadBitmap("bricks_nmap.bmp");
  NormalMap map = DecodeNormals(bricks.rgb.data(), bricks.width, bricks.height, 3);
  size_t tilted = std::count_if(map.n.begin(), map.n.end(), [](const auto& t) { return t[2] < 0.94f; });
  EXPECT_GT(tilted, map.n.size() / 20);
}

TEST(Assets, WaveMapsAreTilingNormalMapsOfTwoScalesWithMipChains) {
  double roughness[2];
  for (int i = 0; i < 2; ++i) {
    std::string name = "wave" + std::to_string(i) + ".dds";
    Dds d = LoadDds(name);
    ASSERT_EQ(d.width, 256u) << name;
    ASSERT_EQ(d.height, 256u) << name;
    EXPECT_EQ(Identify(AssetPath(name)).substr(0, 12), "DDS 256 256\n") << name;
    EXPECT_EQ(d.levels, 9u) << name << ": not a full mip chain";
    EXPECT_EQ(d.bitCount, 32u);
    EXPECT_EQ(d.rMask, 0x00FF0000u);
    EXPECT_EQ(d.bMask, 0x000000FFu);
    ASSERT_EQ(d.bytes.size(), 128 + ChainBytes(256, 256, d.levels)) << name;
    // Stored as B, G, R, A: decode from the red byte on.
    std::vector<uint8_t> rgb;
    for (size_t t = 0; t < 256 * 256; ++t) {
      const uint8_t* p = d.pixels(t * 4);
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
    NormalMap map = DecodeNormals(rgb.data(), 256, 256, 3);
    ExpectTilingNormalMap(map, name);
    double sum = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x + 1 < 256; ++x) sum += std::fabs(map.at(x, y)[0] - map.at(x + 1, y)[0]);
    roughness[i] = sum;
  }
  EXPECT_GT(roughness[1], 1.3 * roughness[0]) << "the second wave map is not the finer one";
}

TEST(Assets, SkyIsACubeMapWithTheSunInTheLightsDirection) {
  Dds d = LoadDds("grassenvmap1024.dds");
  const uint32_t n = 1024;
  ASSERT_EQ(d.width, n);
  ASSERT_EQ(d.height, n);
  EXPECT_EQ(Identify(AssetPath("grassenvmap1024.dds")).substr(0, 14), "DDS 1024 1024\n");
  EXPECT_EQ(d.caps2 & 0xFE00u, 0xFE00u) << "not a cube map with all six faces";
  ASSERT_EQ(d.bytes.size(), 128 + 6 * ChainBytes(n, n, d.levels));
  const size_t faceBytes = ChainBytes(n, n, d.levels);
  auto texel = [&](int face, uint32_t x, uint32_t y) { return d.pixels(face * faceBytes + (y * n + x) * 4); };

  // The brightest texel looks along the sun's direction (faces +X, -X, +Y, -Y, +Z, -Z, with the
  // platform's orientation of each face).
  int bestFace = 0;
  uint32_t bestSum = 0;
  for (int face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        const uint8_t* p = texel(face, x, y);
        uint32_t sum = p[0] + p[1] + p[2];
        if (sum > bestSum) bestSum = sum, bestFace = face;
      }
  ASSERT_EQ(bestFace, 4) << "the sun is not on the +Z face";
  // The disc is a plateau of equally bright texels; its centre is the sun's direction.
  double sumX = 0, sumY = 0, count = 0;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const uint8_t* p = texel(4, x, y);
      if (p[0] + p[1] + p[2] + 3u >= bestSum) sumX += x, sumY += y, ++count;
    }
  EXPECT_LT(count, n * n / 1000.0) << "the sun covers too much of the sky";
  float s = static_cast<float>(2 * (sumX / count + 0.5) / n - 1), t = static_cast<float>(2 * (sumY / count + 0.5) / n - 1);
  float len = std::sqrt(s * s + t * t + 1);
  float cosAngle = (s * assetgen::kSunDirX - t * assetgen::kSunDirY + assetgen::kSunDirZ) / len;
  EXPECT_GT(cosAngle, std::cos(1.0f * 3.14159265f / 180)) << "the sun is more than a degree off";

  // Shared edges of neighbouring faces show the same sky; a face turned or mirrored would not.
  struct Seam {
    int faceA, faceB;
    bool aColumn, bColumn;   // the edge is a column (else a row) of the face
    uint32_t aAt, bAt;       // which column or row
    bool reversed;           // b runs the other way along the edge
  };
  const Seam seams[] = {
      {0, 4, true, true, 0, n - 1, false},      // +X left meets +Z right
      {4, 1, true, true, 0, n - 1, false},      // +Z left meets -X right
      {2, 4, false, false, n - 1, 0, false},    // +Y bottom meets +Z top
      {3, 4, false, false, 0, n - 1, false},    // -Y top meets +Z bottom
      {2, 0, true, false, n - 1, 0, true},      // +Y right meets +X top, running the other way
      {0, 5, true, true, n - 1, 0, false},      // +X right meets -Z left
  };
  for (const Seam& seam : seams) {
    double diff = 0;
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t kb = seam.reversed ? n - 1 - k : k;
      const uint8_t* a = seam.aColumn ? texel(seam.faceA, seam.aAt, k) : texel(seam.faceA, k, seam.aAt);
      const uint8_t* b = seam.bColumn ? texel(seam.faceB, seam.bAt, kb) : texel(seam.faceB, kb, seam.bAt);
      for (int c = 0; c < 3; ++c) diff += std::abs(a[c] - b[c]);
    }
    EXPECT_LT(diff / (3.0 * n), 4.0) << "faces " << seam.faceA << " and " << seam.faceB << " do not meet";
  }

  // Blue overhead, green land below.
  double up[3] = {0, 0, 0}, down[3] = {0, 0, 0};
  for (uint32_t y = 0; y < n; y += 8)
    for (uint32_t x = 0; x < n; x += 8)
      for (int c = 0; c < 3; ++c) {
        up[c] += texel(2, x, y)[c];
        down[c] += texel(3, x, y)[c];
      }
  EXPECT_GT(up[0], 1.3 * up[2]) << "the sky overhead is not blue";  // bytes are B, G, R
  EXPECT_GT(down[1], 1.3 * down[0]) << "the land below is not green";
  EXPECT_GT(down[1], 1.3 * down[2]);
}

TEST(Assets, WhiteTextureIsWhite) {
  Dds d = LoadDds("whitetex.dds");
  ASSERT_GT(d.width, 0u);
  EXPECT_EQ(Identify(AssetPath("whitetex.dds")).substr(0, 4), "DDS ");
  ASSERT_EQ(d.bytes.size(), 128 + ChainBytes(d.width, d.height, d.levels));
  EXPECT_EQ(d.bytes.find_first_not_of('\xff', 128), std::string::npos);
}

TEST(Assets, TerrainMapsAndTexturesHaveTheirSizes) {
  std::string small = ReadBytes(AssetPath("heightmap129.raw"));
  std::string large = ReadBytes(AssetPath("heightmap257.raw"));
  ASSERT_EQ(small.size(), 129u * 129u);
  ASSERT_EQ(large.size(), 257u * 257u);
  // An island: low all round the edge, high inside; both maps show the same landscape.
  auto sample = [](const std::string& map, int size, int i, int j) {
    return static_cast<uint8_t>(map[static_cast<size_t>(i) * size + j]);
  };
  int edgeMax = 0, inlandMax = 0, mismatch = 0;
  for (int i = 0; i < 257; ++i)
    for (int j = 0; j < 257; ++j) {
      int h = sample(large, 257, i, j);
      if (i == 0 || j == 0 || i == 256 || j == 256) edgeMax = std::max(edgeMax, h);
      inlandMax = std::max(inlandMax, h);
      if (i % 2 == 0 && j % 2 == 0) mismatch = std::max(mismatch, std::abs(h - sample(small, 129, i / 2, j / 2)));
    }
  EXPECT_LT(edgeMax, 48);
  EXPECT_GT(inlandMax, 160);
  EXPECT_LE(mismatch, 1);

  for (const char* name : {"grass.dds", "dirt.dds", "stone.dds", "blendmap.dds"}) {
    Dds d = LoadDds(name);
    EXPECT_EQ(d.width, 256u) << name;
    EXPECT_EQ(Identify(AssetPath(name)).substr(0, 12), "DDS 256 256\n") << name;
    EXPECT_EQ(d.bytes.size(), 128 + ChainBytes(d.width, d.height, d.levels)) << name;
  }
  // The blend map's three weights share the whole.
  Dds blend = LoadDds("blendmap.dds");
  ASSERT_EQ(blend.bytes.size(), 128 + 256u * 256u * 4);
  int worst = 0;
  for (size_t t = 0; t < 256 * 256; ++t) {
    const uint8_t* p = blend.pixels(t * 4);
    worst = std::max(worst, std::abs(p[0] + p[1] + p[2] - 255));
  }
  EXPECT_LE(worst, 2);
}

}  // namespace
