// Meshes with their materials and per-subset textures, and flip-book animations of such meshes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/model.h"

namespace kestrane {

struct World;

inline constexpr const char* kFallbackTexture = "texture.bmp";

// Every file is read through the world's file port, meshes through its mesh reader, and the
// device resources are made by its device.

// Reads a mesh file and makes its device mesh, fills one material and one texture per subset
// (the subset's own texture, else the fallback, else empty) and returns the subset count.
// Subsets beyond the texture array's capacity get no texture. A missing or broken file gives an
// empty mesh and 0, and says so once on standard error.
int32_t loadMesh(World& w, const std::string& fileName, MeshPtr& mesh,
                 std::vector<Material>& materials, const std::string& fallbackTexture,
                 std::vector<TexturePtr>& textures);
void loadModel(World& w, tmodel& model, const std::string& fileName);
// Draws every subset with the world transform the caller has set.
void drawModel(GraphicsDevice& device, const tmodel& model);

// Draws as drawModel does; from afar, with the copy that leaves out what the eye (in the
// model's own coordinates) cannot see.
void drawModelFrom(GraphicsDevice& device, const tmodel& model, const Vector3& eye);

// Loads prefix1.x .. prefixN.x and prefixd.x, each with its cut copy for far eyes. Refuses (returns
// false, loads nothing) n outside 0..19.
bool loadAnimation(World& w, tanimodel& animation, int32_t n, const std::string& prefix);
// Draws the current frame, then counts one step; each frame shows for ten draws.
void drawAnimation(GraphicsDevice& device, tanimodel& animation);
void drawAnimationFrom(GraphicsDevice& device, tanimodel& animation, const Vector3& eye);

// A texture from a BMP, TGA, PNG or JPEG file, with its mip chain; empty when the file is
// missing, and empty with a line on standard error naming it when it is no picture a texture
// may be.
TexturePtr createTextureFromFile(World& w, const std::string& fileName);

}  // namespace kestrane
