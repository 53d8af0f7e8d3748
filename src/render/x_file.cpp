#include "render/x_file.h"

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kestrane {

namespace {

// Every .x file starts with "xof ", a four-digit version, the encoding and the float width.
constexpr size_t kHeaderSize = 16;
// Larger files than this are not meshes this game could draw; refusing them early keeps a
// damaged or hostile file from tying the loader up.
constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u;

bool headerIsX(const unsigned char* p, size_t size, std::string& error) {
  if (size < kHeaderSize || std::memcmp(p, "xof ", 4) != 0) {
    error = "not a DirectX mesh file (no \"xof\" header)";
    return false;
  }
  for (int i = 4; i < 8; ++i)
    if (p[i] < '0' || p[i] > '9') {
      error = "not a DirectX mesh file (bad version)";
      return false;
    }
  const bool knownFormat = std::memcmp(p + 8, "txt ", 4) == 0 ||
                           std::memcmp(p + 8, "bin ", 4) == 0 ||
                           std::memcmp(p + 8, "tzip", 4) == 0 || std::memcmp(p + 8, "bzip", 4) == 0;
  const bool knownFloat =
      std::memcmp(p + 12, "0032", 4) == 0 || std::memcmp(p + 12, "0064", 4) == 0;
  if (!knownFormat || !knownFloat) {
    error = "not a DirectX mesh file (unknown encoding)";
    return false;
  }
  return true;
}

ColorValue colorOf(const aiMaterial& m, const char* key, unsigned type, unsigned index,
                   ColorValue fallback) {
  aiColor4D c;
  if (m.Get(key, type, index, c) != AI_SUCCESS) return fallback;
  return {c.r, c.g, c.b, c.a};
}

// The file's texture name. The importer files a texture under a kind guessed from its name
// ("env.bmp" becomes an ambient map, "nm" a normal map); a mesh material has only one texture,
// whatever its name, so any kind will do, the diffuse one first.
std::string textureOf(const aiMaterial& m) {
  aiString path;
  if (m.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) return path.C_Str();
  for (int t = aiTextureType_NONE; t <= AI_TEXTURE_TYPE_MAX; ++t)
    if (m.GetTextureCount(static_cast<aiTextureType>(t)) > 0 &&
        m.GetTexture(static_cast<aiTextureType>(t), 0, &path) == AI_SUCCESS)
      return path.C_Str();
  return {};
}

Material materialOf(const aiMaterial& m) {
  Material out;
  out.diffuse = colorOf(m, AI_MATKEY_COLOR_DIFFUSE, {1, 1, 1, 1});
  out.specular = colorOf(m, AI_MATKEY_COLOR_SPECULAR, {0, 0, 0, 1});
  out.emissive = colorOf(m, AI_MATKEY_COLOR_EMISSIVE, {0, 0, 0, 1});
  // The platform's mesh loader never fills in the ambient colour; the game's look depends on it.
  out.ambient = {0, 0, 0, 0};
  float power = 0;
  if (m.Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS) out.power = power;
  return out;
}

struct Builder {
  const aiScene& scene;
  MeshData& out;
  std::vector<std::vector<uint32_t>> subsetIndices;

  // Meshes hang in a frame hierarchy; the whole file becomes one mesh with every frame's
  // transform applied, as the game expects of a mesh file.
  void visit(const aiNode& node, const aiMatrix4x4& parent) {
    const aiMatrix4x4 transform = parent * node.mTransformation;
    aiMatrix3x3 normalTransform(transform);
    if (normalTransform.Determinant() != 0) normalTransform.Inverse().Transpose();
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      if (node.mMeshes[i] >= scene.mNumMeshes) continue;
      addMesh(*scene.mMeshes[node.mMeshes[i]], transform, normalTransform);
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i)
      if (node.mChildren[i]) visit(*node.mChildren[i], transform);
  }

  void addMesh(const aiMesh& mesh, const aiMatrix4x4& transform, const aiMatrix3x3& normalT) {
    if (mesh.mMaterialIndex >= subsetIndices.size() || !mesh.mVertices) return;
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = transform * mesh.mVertices[v];
      aiVector3D n(0, 0, 0);
      if (mesh.mNormals) {
        n = normalT * mesh.mNormals[v];
        const float len = n.Length();
        if (len > 0) n /= len;
      }
      out.vertices.push_back(
          {p.x, p.y, p.z, n.x, n.y, n.z, uv ? uv[v].x : 0.0f, uv ? uv[v].y : 0.0f});
    }
    std::vector<uint32_t>& indices = subsetIndices[mesh.mMaterialIndex];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3 || !face.mIndices) continue;  // points and lines draw nothing
      if (face.mIndices[0] >= mesh.mNumVertices || face.mIndices[1] >= mesh.mNumVertices ||
          face.mIndices[2] >= mesh.mNumVertices)
        continue;
      for (int k = 0; k < 3; ++k) indices.push_back(base + face.mIndices[k]);
    }
  }
};

}  // namespace

bool readXMemory(const void* data, size_t size, MeshData& out, std::string& error) {
  out = MeshData{};
  if (!data || !headerIsX(static_cast<const unsigned char*>(data), size, error)) {
    if (!data) error = "no data";
    return false;
  }
  if (size > kMaxFileBytes) {
    error = "file too large";
    return false;
  }
  Assimp::Importer importer;
  // Back to the file's own left-handed coordinates, winding and texture coordinates.
  const unsigned flags = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                         aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;
  const aiScene* scene = importer.ReadFileFromMemory(data, size, flags, "x");
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) ||
      scene->mNumMeshes == 0) {
    const char* why = importer.GetErrorString();
    error = (why && *why) ? why : "no mesh in the file";
    return false;
  }
  // One subset per material, in the file's order; a material no face uses stays an empty subset.
  Builder builder{*scene, out, {}};
  builder.subsetIndices.resize(scene->mNumMaterials);
  builder.visit(*scene->mRootNode, aiMatrix4x4());
  out.subsets.resize(scene->mNumMaterials);
  for (unsigned k = 0; k < scene->mNumMaterials; ++k) {
    MeshData::Subset& s = out.subsets[k];
    if (scene->mMaterials[k]) {
      s.material = materialOf(*scene->mMaterials[k]);
      s.textureFile = textureOf(*scene->mMaterials[k]);
    }
    s.indices = std::move(builder.subsetIndices[k]);
  }
  return true;
}

bool readXFile(const std::string& fileName, MeshData& out, std::string& error) {
  out = MeshData{};
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) {
    error = "cannot read the file";
    return false;
  }
  if (static_cast<uint64_t>(length) > kMaxFileBytes) {
    error = "file too large";
    return false;
  }
  in.seekg(0, std::ios::beg);
  std::vector<char> bytes(static_cast<size_t>(length));
  if (length > 0 && !in.read(bytes.data(), length)) {
    error = "cannot read the file";
    return false;
  }
  return readXMemory(bytes.data(), bytes.size(), out, error);
}

}  // namespace kestrane
