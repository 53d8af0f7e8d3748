#include "render/model.h"

#include <algorithm>
#include <optional>

#include "base/asset_files.h"
#include "base/log.h"
#include "base/world.h"
#include "render/image_file.h"
#include "render/lod.h"
#include "render/x_file.h"

namespace kestrane {

namespace {

// Each animation frame shows for this many draws.
constexpr int32_t kDrawsPerFrame = 10;

// Mesh files come from a system with backslashes in paths.
std::string localPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::optional<std::string> readFile(const World& w, const std::string& fileName) {
  if (!w.files) return std::nullopt;
  return w.files->read(localPath(fileName));
}

bool readMesh(World& w, const std::string& fileName, MeshData& data, std::string& error) {
  const std::optional<std::string> bytes = readFile(w, fileName);
  if (!bytes) {
    error = "cannot open the file";
    return false;
  }
  if (!w.meshReader) {
    error = "no mesh reader";
    return false;
  }
  return w.meshReader->read(bytes->data(), bytes->size(), data, error);
}

}  // namespace

TexturePtr createTextureFromFile(World& w, const std::string& fileName) {
  if (fileName.empty() || !w.device) return nullptr;
  const std::optional<std::string> bytes = readFile(w, fileName);
  if (!bytes) return nullptr;
  ImageData image;
  std::string why;
  if (!readImageMemory(bytes->data(), bytes->size(), PictureUse::Texture, image, why)) {
    // The caller goes on as for a missing file.
    logLine("cannot read the texture \"" + fileName + "\": " + why);
    return nullptr;
  }
  return w.device->createTexture(image);
}

int32_t loadMesh(World& w, const std::string& fileName, MeshPtr& mesh,
                 std::vector<Material>& materials, const std::string& fallbackTexture,
                 std::vector<TexturePtr>& textures) {
  mesh.reset();
  materials.clear();
  if (!w.device) return 0;
  GraphicsDevice& device = *w.device;
  MeshData data;
  std::string error;
  if (!readMesh(w, fileName, data, error)) {
    // Start-up goes on without this model: it draws nothing.
    logLine("cannot load mesh \"" + fileName + "\": " + error);
    return 0;
  }
  mesh = device.createMesh(data);
  if (!mesh) {
    logLine("the graphics device refused mesh \"" + fileName + "\"");
    return 0;
  }
  const int32_t count = static_cast<int32_t>(data.subsets.size());
  materials.reserve(data.subsets.size());
  for (int32_t i = 0; i < count; ++i) {
    materials.push_back(data.subsets[i].material);
    // Subsets past the texture array's capacity are drawn with no texture of their own.
    if (static_cast<size_t>(i) >= textures.size()) continue;
    // Every subset gets its own texture object, even where subsets share a file.
    TexturePtr& slot = textures[i];
    slot.reset();
    slot = createTextureFromFile(w, data.subsets[i].textureFile);
    if (!slot) slot = createTextureFromFile(w, fallbackTexture);
  }
  return count;
}

void loadModel(World& w, tmodel& model, const std::string& fileName) {
  model.count =
      loadMesh(w, fileName, model.mesh, model.materials, kFallbackTexture, model.textures);
}

namespace {

// Subset i of the model is drawn as subset `first` + i of `mesh`.
void drawSubsets(GraphicsDevice& device, const tmodel& model, const Mesh& mesh, uint32_t first) {
  const int32_t count =
      std::min<int32_t>(model.count, static_cast<int32_t>(model.materials.size()));
  for (int32_t i = 0; i < count; ++i) {
    device.setMaterial(model.materials[i]);
    if (static_cast<size_t>(i) >= model.textures.size()) {
      // A subset the texture array had no room for is drawn untextured.
      device.setTexture(0, nullptr);
    } else if (model.textures[i]) {
      // An empty slot leaves whatever texture is bound in place.
      device.setTexture(0, model.textures[i]);
    }
    device.drawSubset(mesh, first + static_cast<uint32_t>(i));
  }
}

// The cut copy of a body's frame, from the same file data.
void loadCut(World& w, tmodel& model, const std::string& fileName) {
  model.cut.reset();
  MeshData data;
  std::string error;
  if (!model.mesh || !readMesh(w, fileName, data, error)) return;
  const MeshData cut = cutHiddenFaces(data);
  if (!cut.subsets.empty()) model.cut = w.device->createMesh(cut);
}

}  // namespace

void drawModel(GraphicsDevice& device, const tmodel& model) {
  if (!model.mesh) return;
  drawSubsets(device, model, *model.mesh, 0);
}

void drawModelFrom(GraphicsDevice& device, const tmodel& model, const Vector3& eye) {
  if (!model.mesh) return;
  const int32_t cone = model.cut ? lodViewCone(eye) : -1;
  const uint32_t n = model.mesh->subsetCount();
  if (cone < 0 || model.cut->subsetCount() != n * kLodViewCones) {
    drawSubsets(device, model, *model.mesh, 0);
    return;
  }
  drawSubsets(device, model, *model.cut, static_cast<uint32_t>(cone) * n);
}

bool loadAnimation(World& w, tanimodel& animation, int32_t n, const std::string& prefix) {
  if (n < 0 || n > kMaxAnimationFrames) {
    logLine("animation \"" + prefix + "\" asks for " + std::to_string(n) + " frames; at most " +
            std::to_string(kMaxAnimationFrames) + " fit");
    return false;
  }
  animation.frameTick = 0;
  animation.frameCount = n;
  for (int32_t i = 0; i <= n; ++i) {
    const std::string file = prefix + (i < n ? std::to_string(i + 1) : std::string("d")) + ".x";
    loadModel(w, animation.frames[i], file);
    loadCut(w, animation.frames[i], file);
  }
  return true;
}

namespace {

void drawAnimationWith(GraphicsDevice& device, tanimodel& animation, const Vector3* eye) {
  const int32_t frame = animation.frameTick / kDrawsPerFrame;
  if (frame >= 0 && frame <= kMaxAnimationFrames) {
    if (eye)
      drawModelFrom(device, animation.frames[frame], *eye);
    else
      drawModel(device, animation.frames[frame]);
  }
  animation.frameTick = animation.frameTick + 1;
  if (animation.frameTick / kDrawsPerFrame + 1 > animation.frameCount) animation.frameTick = 0;
}

}  // namespace

void drawAnimation(GraphicsDevice& device, tanimodel& animation) {
  drawAnimationWith(device, animation, nullptr);
}

void drawAnimationFrom(GraphicsDevice& device, tanimodel& animation, const Vector3& eye) {
  drawAnimationWith(device, animation, &eye);
}

}  // namespace kestrane
