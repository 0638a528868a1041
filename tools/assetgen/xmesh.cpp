#include "tools/assetgen/xmesh.h"

#include <cstdio>

#include "tools/assetgen/files.h"

namespace assetgen {

uint32_t XMesh::addVertex(Vec3 position, Vec3 normal, Vec2 texcoord) {
  positions.push_back(position);
  normals.push_back(Normalize(normal));
  texcoords.push_back(texcoord);
  return static_cast<uint32_t>(positions.size() - 1);
}

void XMesh::addFace(uint32_t a, uint32_t b, uint32_t c, Vec3 outward, uint32_t material) {
  // Direct3D's clockwise front face has its normal along (b - a) x (c - a) in left-handed space.
  Vec3 faceNormal = Cross(positions[b] - positions[a], positions[c] - positions[a]);
  if (Dot(faceNormal, outward) < 0) std::swap(b, c);
  indices.insert(indices.end(), {a, b, c});
  faceMaterials.push_back(material);
}

void XMesh::addQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, Vec3 outward, uint32_t material) {
  addFace(a, b, c, outward, material);
  addFace(a, c, d, outward, material);
}

namespace {

// Fixed-point text keeps the files identical from run to run and short enough to load quickly.
void PutFloat(std::string& out, float v) {
  char buf[32];
  if (v > -0.0000005f && v < 0.0000005f) v = 0.0f;  // no "-0.000000"
  int n = std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
  out.append(buf, static_cast<size_t>(n));
}

void PutUint(std::string& out, uint64_t v) { out += std::to_string(v); }

void PutVector(std::string& out, Vec2 v) {
  PutFloat(out, v.x);
  out += ';';
  PutFloat(out, v.y);
}

void PutVector(std::string& out, Vec3 v) {
  PutFloat(out, v.x);
  out += ';';
  PutFloat(out, v.y);
  out += ';';
  PutFloat(out, v.z);
}

void PutColour(std::string& out, Vec3 c) {
  out += "    ";
  PutVector(out, c);
  out += ";;\n";
}

// The count, then one vector a line, the last closing the array.
template <class Vec>
void PutVectors(std::string& out, const std::vector<Vec>& vectors) {
  PutUint(out, vectors.size());
  out += ";\n";
  for (size_t i = 0; i < vectors.size(); ++i) {
    out += ' ';
    PutVector(out, vectors[i]);
    out += i + 1 < vectors.size() ? ";,\n" : ";;\n";
  }
}

}  // namespace

bool WriteXFile(const std::string& path, const XMesh& mesh) {
  std::string out;
  out.reserve(mesh.positions.size() * 120 + mesh.indices.size() * 20 + 4096);
  out += "xof 0303txt 0032\n\n";
  out += "Mesh {\n ";
  size_t numFaces = mesh.faceCount();
  PutVectors(out, mesh.positions);
  auto putFaces = [&] {
    out += ' ';
    PutUint(out, numFaces);
    out += ";\n";
    for (size_t f = 0; f < numFaces; ++f) {
      out += " 3;";
      PutUint(out, mesh.indices[3 * f]);
      out += ',';
      PutUint(out, mesh.indices[3 * f + 1]);
      out += ',';
      PutUint(out, mesh.indices[3 * f + 2]);
      out += f + 1 < numFaces ? ";,\n" : ";;\n";
    }
  };
  putFaces();

  out += "\n MeshNormals {\n ";
  PutVectors(out, mesh.normals);
  putFaces();
  out += " }\n";

  out += "\n MeshTextureCoords {\n ";
  PutVectors(out, mesh.texcoords);
  out += " }\n";

  out += "\n MeshMaterialList {\n ";
  PutUint(out, mesh.materials.size());
  out += ";\n ";
  PutUint(out, numFaces);
  out += ";\n";
  for (size_t f = 0; f < numFaces; ++f) {
    out += ' ';
    PutUint(out, mesh.faceMaterials[f]);
    out += f + 1 < numFaces ? ",\n" : ";\n";
  }
  for (const XMaterial& m : mesh.materials) {
    out += "\n  Material {\n    ";
    PutVector(out, m.diffuse);
    out += ';';
    PutFloat(out, m.alpha);
    out += ";;\n    ";
    PutFloat(out, m.power);
    out += ";\n";
    PutColour(out, m.specular);
    PutColour(out, m.emissive);
    if (!m.textureFile.empty()) {
      out += "    TextureFilename {\n      \"" + m.textureFile + "\";\n    }\n";
    }
    out += "  }\n";
  }
  out += " }\n}\n";

  return WriteFileBytes(path, out.data(), out.size());
}

}  // namespace assetgen
