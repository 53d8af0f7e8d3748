// The graphics device port: exactly the operations the game draws with. The game core talks to
// this interface only; the real implementation is OpenGL, the test implementation records calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d3dmath.h"

namespace kestrane {

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

// A surface's response to light; every field as the mesh file gives it.
struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

struct Light {
  LightType type = LightType::Point;
  ColorValue diffuse, specular, ambient;
  Vector3 position, direction;
  float range = 0, falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

enum class TransformState { World, View, Projection };

enum class RenderState { Lighting, CullMode, AlphaBlendEnable, SrcBlend, DestBlend };
// Values of the render states, with their classic numbering.
enum CullMode : uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };
enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
};

enum class SamplerState { MagFilter, MinFilter, MipFilter };
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

struct ClearRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// 0xAARRGGBB, as D3DCOLOR_XRGB builds it.
inline constexpr uint32_t colorXrgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xff000000u | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}

// Decoded image, RGBA8, rows from the top.
struct ImageData {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// One vertex of a mesh as the game's meshes carry it.
struct MeshVertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
};

// A mesh read from a file: one subset per material, each a run of triangles.
struct MeshData {
  struct Subset {
    Material material;
    std::string textureFile;  // empty when the material names none
    std::vector<uint32_t> indices;
  };
  std::vector<MeshVertex> vertices;
  std::vector<Subset> subsets;
};

// Opaque device resources, reference counted: dropping the last pointer frees them.
class Texture {
 public:
  virtual ~Texture() = default;
};
class Mesh {
 public:
  virtual ~Mesh() = default;
  virtual uint32_t subsetCount() const = 0;
};
using TexturePtr = std::shared_ptr<Texture>;
using MeshPtr = std::shared_ptr<Mesh>;

// What the next world transform is for: the same thing in the next frame carries the same name,
// so that a picture drawn between two frames can put it between its two places. `owner` is
// whatever stands for the thing (its unit, its shot's slot), `part` tells apart the things one
// owner draws with the same model, and a thing carried by the camera (the player's hand) is
// placed against the camera rather than the world.
struct DrawnThing {
  const void* owner = nullptr;
  const void* model = nullptr;
  int32_t part = 0;
  bool carried = false;
};

// How the view was turned by the look: the yaw and the pitch in degrees as the player's look
// keeps them, the tilt about the line of sight (radians) applied after them, and whether the
// pitch shows (a somersault turns the view its own way).
struct CameraLook {
  float yawDegrees = 0, pitchDegrees = 0;
  float tiltRadians = 0;
  bool pitchShown = true;
};

// The look's turn by a pointer's motion, in the look's own degrees.
struct LookTurn {
  double yawDegrees = 0, pitchDegrees = 0;
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  virtual void setTransform(TransformState state, const Matrix& m) = 0;
  virtual void setRenderState(RenderState state, uint32_t value) = 0;
  virtual void setSamplerState(uint32_t stage, SamplerState state, uint32_t value) = 0;
  virtual void setLight(uint32_t index, const Light& light) = 0;
  virtual void lightEnable(uint32_t index, bool enable) = 0;
  virtual void setMaterial(const Material& material) = 0;
  // An empty pointer unbinds the stage.
  virtual void setTexture(uint32_t stage, const TexturePtr& texture) = 0;
  virtual void clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) = 0;
  virtual void beginScene() = 0;
  virtual void endScene() = 0;
  virtual void present() = 0;
  virtual void drawSubset(const Mesh& mesh, uint32_t subset) = 0;

  // Names for the drawing side, which draws nothing differently for them: what the next world
  // transform is for, and how the view just set was turned.
  virtual void nameNextWorld(const DrawnThing&) {}
  virtual void setLook(const CameraLook&) {}

  // Resource creation from decoded data. A null result means the device could not make it.
  virtual MeshPtr createMesh(const MeshData& data) = 0;
  virtual TexturePtr createTexture(const ImageData& image) = 0;
};

// Draws nothing and makes nothing: for running the rules where no picture is wanted.
class NullGraphicsDevice : public GraphicsDevice {
 public:
  void setTransform(TransformState, const Matrix&) override {}
  void setRenderState(RenderState, uint32_t) override {}
  void setSamplerState(uint32_t, SamplerState, uint32_t) override {}
  void setLight(uint32_t, const Light&) override {}
  void lightEnable(uint32_t, bool) override {}
  void setMaterial(const Material&) override {}
  void setTexture(uint32_t, const TexturePtr&) override {}
  void clear(const ClearRect&, uint32_t, uint32_t, float, uint32_t) override {}
  void beginScene() override {}
  void endScene() override {}
  void present() override {}
  void drawSubset(const Mesh&, uint32_t) override {}
  MeshPtr createMesh(const MeshData&) override { return nullptr; }
  TexturePtr createTexture(const ImageData&) override { return nullptr; }
};

}  // namespace kestrane
