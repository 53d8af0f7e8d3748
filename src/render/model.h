// Meshes with their materials and per-subset textures, and flip-book animations of such meshes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/device.h"

namespace kestrane {

inline constexpr int32_t kModelTextureSlots = 17;
inline constexpr int32_t kMaxAnimationFrames = 19;
inline constexpr const char* kFallbackTexture = "texture.bmp";

// A static mesh: one material and at most one texture per subset.
struct tmodel {
  tmodel() : tmodel(kModelTextureSlots) {}
  explicit tmodel(size_t textureSlots) : textures(textureSlots) {}
  int32_t count = 0;
  MeshPtr mesh;
  std::vector<TexturePtr> textures;  // fixed capacity, set at construction
  std::vector<Material> materials;
};

// Reads a mesh file and makes its device mesh, fills one material and one texture per subset
// (the subset's own texture, else the fallback, else empty) and returns the subset count.
// Subsets beyond the texture array's capacity get no texture. A missing or broken file gives an
// empty mesh and 0, and says so once on standard error.
int32_t loadMesh(const std::string& fileName, GraphicsDevice& device, MeshPtr& mesh,
                 std::vector<Material>& materials, const std::string& fallbackTexture,
                 std::vector<TexturePtr>& textures);
void loadModel(GraphicsDevice& device, tmodel& model, const std::string& fileName);
// Draws every subset with the world transform the caller has set.
void drawModel(GraphicsDevice& device, const tmodel& model);

// A flip-book: frames[0..frameCount-1] are the animation, frames[frameCount] the death frame.
struct tanimodel {
  std::array<tmodel, kMaxAnimationFrames + 1> frames;
  int32_t frameCount = 0;
  int32_t frameTick = 0;
};

// Loads prefix1.x .. prefixN.x and prefixd.x. Refuses (returns false, loads nothing) n outside
// 0..19.
bool loadAnimation(GraphicsDevice& device, tanimodel& animation, int32_t n,
                   const std::string& prefix);
// Draws the current frame, then counts one step; each frame shows for ten draws.
void drawAnimation(GraphicsDevice& device, tanimodel& animation);

// File loaders behind the device's resource creation.
// A texture from a BMP, TGA, PNG or JPEG file, with its mip chain; empty when the file is
// missing or not an image.
TexturePtr createTextureFromFile(GraphicsDevice& device, const std::string& fileName);

}  // namespace kestrane
