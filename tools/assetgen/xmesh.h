// A triangle mesh with materials and its DirectX .x text writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/vec.h"

namespace assetgen {

struct XMaterial {
  Vec3 diffuse;
  float alpha = 1.0f;
  float power = 8.0f;
  Vec3 specular;
  Vec3 emissive;
  std::string textureFile;  // empty: no TextureFilename
};

struct XMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> texcoords;
  std::vector<uint32_t> indices;        // three per face
  std::vector<uint32_t> faceMaterials;  // one per face
  std::vector<XMaterial> materials;

  uint32_t addVertex(Vec3 position, Vec3 normal, Vec2 texcoord);
  // Appends the face (a, b, c) so that it is wound clockwise seen from the side `outward` points
  // to (the Direct3D front face), swapping two corners if needed.
  void addFace(uint32_t a, uint32_t b, uint32_t c, Vec3 outward, uint32_t material);
  // A quad of four existing vertices in order around its rim, as two faces facing `outward`.
  void addQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, Vec3 outward, uint32_t material);
  size_t faceCount() const { return indices.size() / 3; }
};

// Writes a text .x file ("xof 0303txt 0032") with one Mesh: positions, MeshNormals (one normal
// per vertex, faces indexed like the mesh), MeshTextureCoords and a MeshMaterialList.
// False when the file cannot be written.
bool WriteXFile(const std::string& path, const XMesh& mesh);

}  // namespace assetgen
