// The fixed-function state the game sets through the device port, kept as the game set it, and
// turned into what a programmable pipeline needs before a draw: which shader variant, the
// matrices, the light terms in camera space, the material, and whether blending, culling and
// the sampler's filters change. No graphics library here: the OpenGL device sends these values,
// and the tests read them without a window.
#pragma once

#include <array>
#include <cstdint>

#include "base/device.h"

namespace kestrane {

// The lights the shaders light with; a light with a higher index is ignored.
inline constexpr uint32_t kShaderLights = 2;
// Stands for "no range" in a light's attenuation terms: no distance reaches it.
inline constexpr float kNoLightRange = 3.0e38f;

// The shaders come in variants, lit or not and textured or not, so that no pixel pays for what
// its draw does not use. A variant is the sum of its bits.
enum ShaderVariant : int { kTexturedVariant = 1, kLitVariant = 2, kShaderVariants = 4 };

// The faces a cull mode drops. The platform's front faces are the clockwise ones.
enum class FaceCull { None, Front, Back };

// Texture filtering, as a sampler takes it.
enum class MinFilter {
  Nearest,
  Linear,
  NearestMipNearest,
  LinearMipNearest,
  NearestMipLinear,
  LinearMipLinear
};
enum class MagFilter { Nearest, Linear };
struct SamplerFilters {
  MinFilter min = MinFilter::Nearest;
  MagFilter mag = MagFilter::Nearest;
};

// The matrix for normals, laid out as the shader reads a row-major array: the inverse of the
// world-view's 3x3 when that exists (read with transposition), the 3x3 itself when it is
// singular. Normals are not renormalised after it.
struct NormalMatrix {
  std::array<float, 9> m{};
  bool transpose = false;
};

// Both lights' terms, in camera space. A light switched off keeps its position and attenuation
// but has black colours; a directional light has its direction towards the light in place of a
// position (w = 0), no attenuation and no range.
struct LightUniforms {
  std::array<float, kShaderLights * 4> position{};  // w 1 for a point light, 0 directional
  std::array<float, kShaderLights * 3> diffuse{};
  std::array<float, kShaderLights * 3> ambient{};
  std::array<float, kShaderLights * 4> attenuation{};  // constant, linear, quadratic, range
};

struct MaterialUniforms {
  std::array<float, 4> diffuse{}, ambient{}, emissive{};
};

// What must reach the pipeline before a draw. A group's values are fresh only when its flag is
// set; otherwise the pipeline already has them.
struct DrawUpdate {
  int variant = 0;
  bool useProgram = false;  // the variant differs from the last draw's
  bool sendProjection = false;
  Matrix projection;  // in OpenGL's clip space
  bool sendTransforms = false;
  Matrix worldView;
  NormalMatrix normal;
  bool sendLights = false;
  LightUniforms lights;
  bool sendMaterial = false;
  MaterialUniforms material;
  bool setBlend = false;
  bool blend = false;  // blending on or off
};

// The left-handed projection gives depth in [0, w]; OpenGL clips it to [-w, w].
Matrix toGlClipSpace(const Matrix& projection);
NormalMatrix normalMatrixOf(const Matrix& worldView);
// The lights with their positions and directions carried into the camera's space by `view`.
LightUniforms lightUniformsOf(const std::array<Light, kShaderLights>& lights,
                              const std::array<bool, kShaderLights>& on, const Matrix& view);
MaterialUniforms materialUniformsOf(const Material& material);
SamplerFilters samplerFiltersOf(uint32_t magFilter, uint32_t minFilter, uint32_t mipFilter);
// Whether blending can change a pixel: the game leaves alpha blending on for everything after
// its first vector, the arena included. Where the drawn alpha is 1 throughout, source-alpha
// blending gives the source exactly, and skipping it spares reading back every covered pixel.
bool blendNeeded(bool blendEnabled, uint32_t srcBlend, uint32_t destBlend, bool opaque);
bool isBlendFactor(uint32_t value);

// The state, with the platform's defaults at device creation: identity transforms, lighting on,
// counter-clockwise faces culled, no blending (one, zero), point filtering with no mips, both
// lights off, a black material.
class FixedFunction {
 public:
  FixedFunction();

  void setTransform(TransformState state, const Matrix& m);
  // True when the state took the value and a pipeline setting made at once (the cull mode, the
  // blend factors) must follow: a cull mode that is a cull mode, or a blend factor that is a
  // factor and differs. A value that is none leaves the state as it was.
  bool setRenderState(RenderState state, uint32_t value);
  // True when the sampler's filters changed; only stage 0 is textured.
  bool setSamplerState(uint32_t stage, SamplerState state, uint32_t value);
  void setLight(uint32_t index, const Light& light);
  void lightEnable(uint32_t index, bool enable);
  void setMaterial(const Material& material);

  // Before each draw: what has changed since the last one, for a draw with or without a texture
  // on stage 0 (`opaque`: every texel has full alpha). Valid until the next call.
  const DrawUpdate& nextDraw(bool textured, bool opaque);

  FaceCull faceCull() const;
  uint32_t srcBlend() const { return srcBlend_; }
  uint32_t destBlend() const { return destBlend_; }
  SamplerFilters samplerFilters() const {
    return samplerFiltersOf(magFilter_, minFilter_, mipFilter_);
  }

 private:
  Matrix world_, view_, projection_;
  bool lighting_ = true;
  uint32_t cullMode_ = kCullCounterClockwise;
  bool blend_ = false;
  uint32_t srcBlend_ = kBlendOne, destBlend_ = kBlendZero;
  uint32_t magFilter_ = kFilterPoint, minFilter_ = kFilterPoint, mipFilter_ = kFilterNone;
  std::array<Light, kShaderLights> lights_{};
  std::array<bool, kShaderLights> lightOn_{};
  Material material_;

  DrawUpdate update_;
  int variant_ = -1;      // none drawn yet
  bool blendOn_ = false;  // what the pipeline has
  // What must be sent before the next draw.
  bool transformsDirty_ = true, projectionDirty_ = true, lightsDirty_ = true, materialDirty_ = true,
       blendDirty_ = true;
};

}  // namespace kestrane
