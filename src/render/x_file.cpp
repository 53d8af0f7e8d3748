#include "render/x_file.h"

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kestrane {

namespace {

// Every .x file starts with "xof ", a four-digit version, the encoding and the float width.
constexpr size_t kHeaderSize = 16;
// Larger files than this are not meshes this game could draw; refusing them early keeps a
// damaged or hostile file from tying the loader up.
constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u;
// Meshes already read, by their bytes, up to this much memory.
constexpr size_t kCacheBytes = 64u * 1024u * 1024u;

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

// The importer sizes its arrays from the counts in the file before it reads the elements, so a
// damaged count ("-1", or a billion) would have it allocate and clear gigabytes. No genuine count
// or index can exceed the file's length in bytes.
//
// Text files: an integer literal that is negative or longer than the file is given a ".0", so it
// still reads as the number it is where a float belongs but is refused where a count belongs.
std::string guardTextCounts(const char* p, size_t size) {
  std::string out;
  out.reserve(size + 64);
  size_t i = 0;
  auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  };
  while (i < size) {
    const char c = p[i];
    if (c == '"' || c == '<') {  // strings and GUIDs are copied untouched
      const char close = c == '"' ? '"' : '>';
      const size_t end =
          std::min(size, static_cast<size_t>(std::find(p + i + 1, p + size, close) - p) + 1);
      out.append(p + i, end - i);
      i = end;
      continue;
    }
    if (c == '#' || (c == '/' && i + 1 < size && p[i + 1] == '/')) {  // comments
      const size_t end = static_cast<size_t>(std::find(p + i, p + size, '\n') - p);
      out.append(p + i, end - i);
      i = end;
      continue;
    }
    const bool startsNumber =
        (std::isdigit(static_cast<unsigned char>(c)) ||
         (c == '-' && i + 1 < size && std::isdigit(static_cast<unsigned char>(p[i + 1])))) &&
        (i == 0 || !isWord(p[i - 1]));
    if (!startsNumber) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t end = i + (c == '-' ? 1 : 0);
    uint64_t value = 0;
    while (end < size && std::isdigit(static_cast<unsigned char>(p[end]))) {
      value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(p[end] - '0'), UINT64_MAX / 20);
      ++end;
    }
    out.append(p + i, end - i);
    const bool integer = end >= size || !(isWord(p[end]) || p[end] == 'e' || p[end] == 'E');
    if (integer && (c == '-' || value > size)) out += ".0";
    i = end;
  }
  return out;
}

uint32_t readDword(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Binary files: walk the token stream; refuse a token that runs past the end, and any integer
// larger than the file.
bool binaryCountsPlausible(const unsigned char* p, size_t size, std::string& error) {
  enum : uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7
  };
  const size_t floatBytes = std::memcmp(p + 12, "0064", 4) == 0 ? 8 : 4;
  size_t at = kHeaderSize;
  auto fail = [&](const char* why) {
    error = why;
    return false;
  };
  while (at + 2 <= size) {
    const uint16_t token = uint16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    auto need = [&](uint64_t bytes) { return bytes <= size - at; };
    switch (token) {
      case kName:
      case kString: {
        if (!need(4)) return fail("damaged mesh file (cut short)");
        const uint64_t length = readDword(p + at);
        at += 4;
        if (!need(length)) return fail("damaged mesh file (cut short)");
        at += length;
        if (token == kString) {
          if (!need(4)) return fail("damaged mesh file (cut short)");
          at += 4;
        }
        break;
      }
      case kInteger:
        if (!need(4)) return fail("damaged mesh file (cut short)");
        if (readDword(p + at) > size) return fail("damaged mesh file (impossible count)");
        at += 4;
        break;
      case kGuid:
        if (!need(16)) return fail("damaged mesh file (cut short)");
        at += 16;
        break;
      case kIntegerList:
      case kFloatList: {
        if (!need(4)) return fail("damaged mesh file (cut short)");
        const uint64_t count = readDword(p + at);
        at += 4;
        const uint64_t bytes = count * (token == kIntegerList ? 4 : floatBytes);
        if (!need(bytes)) return fail("damaged mesh file (cut short)");
        if (token == kIntegerList)
          for (uint64_t k = 0; k < count; ++k)
            if (readDword(p + at + k * 4) > size)
              return fail("damaged mesh file (impossible count)");
        at += bytes;
        break;
      }
      default:
        break;  // punctuation and keywords: the token alone
    }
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

// The mesh data goes back from the helper as a flat stream of plain values.
class Writer {
 public:
  template <typename T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const char*>(&v);
    bytes.append(p, sizeof v);
  }
  void put(const std::string& text) {
    put(static_cast<uint64_t>(text.size()));
    bytes += text;
  }
  template <typename T>
  void putArray(const std::vector<T>& items) {
    put(static_cast<uint64_t>(items.size()));
    bytes.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
  }
  std::string bytes;
};

class Reader {
 public:
  explicit Reader(const std::string& b) : bytes_(b) {}
  template <typename T>
  bool get(T& v) {
    if (bytes_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool get(std::string& text) {
    uint64_t n = 0;
    if (!get(n) || n > bytes_.size() - at_) return false;
    text.assign(bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <typename T>
  bool getArray(std::vector<T>& items) {
    uint64_t n = 0;
    if (!get(n) || n > (bytes_.size() - at_) / sizeof(T)) return false;
    items.resize(n);
    // An empty vector may hold no storage at all, and memcpy must never see a null pointer.
    if (n > 0) std::memcpy(items.data(), bytes_.data() + at_, n * sizeof(T));
    at_ += n * sizeof(T);
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

bool importXScene(const std::string& bytes, MeshData& out, std::string& error) {
  out = MeshData{};
  Assimp::Importer importer;
  // Back to the file's own left-handed coordinates, winding and texture coordinates.
  const unsigned flags = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                         aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, "x");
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

std::string encodeImport(bool ok, const MeshData& mesh, const std::string& error) {
  Writer w;
  w.put(static_cast<uint8_t>(ok));
  w.put(error);
  w.putArray(mesh.vertices);
  w.put(static_cast<uint64_t>(mesh.subsets.size()));
  for (const MeshData::Subset& s : mesh.subsets) {
    w.put(s.material);
    w.put(s.textureFile);
    w.putArray(s.indices);
  }
  return std::move(w.bytes);
}

bool decodeImport(const std::string& bytes, MeshData& mesh, std::string& error) {
  Reader r(bytes);
  uint8_t ok = 0;
  uint64_t subsets = 0;
  if (!r.get(ok) || !r.get(error) || !r.getArray(mesh.vertices) || !r.get(subsets) ||
      subsets > bytes.size())
    return false;
  mesh.subsets.resize(subsets);
  for (MeshData::Subset& s : mesh.subsets)
    if (!r.get(s.material) || !r.get(s.textureFile) || !r.getArray(s.indices)) return false;
  return r.done() && ok == 1;
}

bool checkXBytes(const void* data, size_t size, std::string& importable, std::string& error) {
  importable.clear();
  if (!data) {
    error = "no data";
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  if (!headerIsX(reinterpret_cast<const unsigned char*>(bytes), size, error)) return false;
  if (size > kMaxFileBytes) {
    error = "file too large";
    return false;
  }
  if (std::memcmp(bytes + 8, "txt ", 4) == 0) {
    importable = guardTextCounts(bytes, size);
    return true;
  }
  if (std::memcmp(bytes + 8, "bin ", 4) == 0 &&
      !binaryCountsPlausible(reinterpret_cast<const unsigned char*>(bytes), size, error))
    return false;
  importable.assign(bytes, size);
  return true;
}

bool MeshReader::read(const void* data, size_t size, MeshData& out, std::string& error) {
  out = MeshData{};
  std::string key;
  if (!checkXBytes(data, size, key, error)) return false;
  if (auto hit = cache_.find(key); hit != cache_.end()) {
    out = hit->second.mesh;
    if (!hit->second.ok) error = hit->second.error;
    return hit->second.ok;
  }
  const bool ok = importer_.import(key, out, error);
  if (!ok) out = MeshData{};
  const size_t cost = key.size() + out.vertices.size() * sizeof(MeshVertex);
  if (cachedBytes_ + cost > kCacheBytes) {
    cache_.clear();
    cachedBytes_ = 0;
  }
  if (cost <= kCacheBytes) {
    cachedBytes_ += cost;
    cache_.emplace(std::move(key), Result{ok, out, ok ? std::string() : error});
  }
  return ok;
}

}  // namespace kestrane
