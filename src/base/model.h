// Model handles every module shares: a static mesh with its materials and per-subset textures,
// and a flip-book of such meshes. The loading and drawing live in render/.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/device.h"

namespace kestrane {

inline constexpr int32_t kModelTextureSlots = 17;
inline constexpr int32_t kMaxAnimationFrames = 19;

// A static mesh: one material and at most one texture per subset.
struct tmodel {
  tmodel() : tmodel(kModelTextureSlots) {}
  explicit tmodel(size_t textureSlots) : textures(textureSlots) {}
  int32_t count = 0;
  MeshPtr mesh;
  std::vector<TexturePtr> textures;  // fixed capacity, set at construction
  std::vector<Material> materials;
  // Bodies only: the same mesh less the faces hidden from each range of far eyes (render/lod.h).
  MeshPtr cut;
};

// A flip-book: frames[0..frameCount-1] are the animation, frames[frameCount] the death frame.
struct tanimodel {
  std::array<tmodel, kMaxAnimationFrames + 1> frames;
  int32_t frameCount = 0;
  int32_t frameTick = 0;
};

}  // namespace kestrane
