/*
 * Holds fixed-function render state and turns it into what a shader draw needs: a program variant,
 * uniforms and a blend switch. The setters mostly just store a value and raise a dirty flag;
 * nextDraw converts whatever is dirty, clears the flags and reports it in one DrawUpdate. Each
 * update therefore has to be applied in full before the next one is requested, as its changes are
 * not reported again. The free functions do the conversions and keep no state.
 */
#include "render/fixed_function.h"

#include <cmath>
#include <cstring>

namespace kestrane {

namespace {

// The translation sits in the fourth row, as points are rows multiplied from the left. No w is
// computed, so m must be affine, not a projection.
Vector3 transformPoint(const Vector3& v, const Matrix& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
          v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

// Leaves the translation row out, since moving the camera must not bend a direction. The length
// follows any scale in m.
Vector3 transformDirection(const Vector3& v, const Matrix& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
          v.x * m._13 + v.y * m._23 + v.z * m._33};
}

std::array<float, 4> rgba(const ColorValue& c) {
  return {c.r, c.g, c.b, c.a};
}

}  // namespace

// Stretches depth from 0..w to -w..w by z' = 2z - w: the near plane, z = 0, gives -w and the far
// plane, z = w, gives w. The correction is the right-hand factor because with row vectors the
// right-hand matrix applies last.
Matrix toGlClipSpace(const Matrix& projection) {
  Matrix c = matrixIdentity();
  c._33 = 2.0f;
  c._43 = -1.0f;
  return matrixMultiply(projection, c);
}

// Matrices arrive in row-vector form (v' = v x M, row-major); the shader reads each as its
// transpose, so the inverse of the row-form 3x3, read transposed, is the column form's inverse
// transpose.
NormalMatrix normalMatrixOf(const Matrix& m) {
  const double a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31,
               h = m._32, k = m._33;
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  NormalMatrix out;
  // A matrix that flattens space has no inverse, and dividing by its determinant would fill the
  // result with infinities or NaN. The 3x3 goes out as it is, and the cleared transpose flag tells
  // the two cases apart.
  if (det == 0.0 || !std::isfinite(det)) {
    out.m = {m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33};
    out.transpose = false;
    return out;
  }
  // Cofactors over the determinant, in row order. A scale of (2, 1, 1) has determinant 2 and gives
  // (0.5, 1, 1), which keeps normals perpendicular to the stretched surface. Their length is not
  // restored here.
  const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                         (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  for (int i = 0; i < 9; ++i) out.m[i] = static_cast<float>(inv[i]);
  out.transpose = true;
  return out;
}

// Packs the lights in camera space, four floats each for position and attenuation and three for
// each colour. The fourth position component tells the kinds apart: 0 for a direction, 1 for a
// point.
LightUniforms lightUniformsOf(const std::array<Light, kShaderLights>& lights,
                              const std::array<bool, kShaderLights>& on, const Matrix& view) {
  LightUniforms out;
  for (uint32_t i = 0; i < kShaderLights; ++i) {
    const Light& l = lights[i];
    float* pos = out.position.data() + i * 4;
    float* at = out.attenuation.data() + i * 4;
    if (l.type == LightType::Directional) {
      Vector3 d = transformDirection(l.direction, view);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Flipped to point towards the light, at unit length: with an identity view, (0, -2, 0)
      // becomes (0, 1, 0). A zero direction stays zero instead of being divided by zero.
      if (length > 0) d = {-d.x / length, -d.y / length, -d.z / length};
      pos[0] = d.x, pos[1] = d.y, pos[2] = d.z, pos[3] = 0;
      // A constant factor of 1 with no distance terms: a directional light does not fade.
      at[0] = 1, at[1] = 0, at[2] = 0, at[3] = kNoLightRange;
    } else {
      const Vector3 p = transformPoint(l.position, view);
      pos[0] = p.x, pos[1] = p.y, pos[2] = p.z, pos[3] = 1;
      at[0] = l.attenuation0, at[1] = l.attenuation1, at[2] = l.attenuation2, at[3] = l.range;
    }
    if (!on[i]) continue;  // a light switched off adds nothing: its colours stay black
    float* diffuse = out.diffuse.data() + i * 3;
    float* ambient = out.ambient.data() + i * 3;
    diffuse[0] = l.diffuse.r, diffuse[1] = l.diffuse.g, diffuse[2] = l.diffuse.b;
    ambient[0] = l.ambient.r, ambient[1] = l.ambient.g, ambient[2] = l.ambient.b;
  }
  return out;
}

MaterialUniforms materialUniformsOf(const Material& material) {
  return {rgba(material.diffuse), rgba(material.ambient), rgba(material.emissive)};
}

// The mip filter picks the family and the min filter the variant within it: linear min with point
// mip gives LinearMipNearest. With any mip value below linear other than point, the plain min
// filter stands and mip levels are not used. Values above linear count as linear.
SamplerFilters samplerFiltersOf(uint32_t magFilter, uint32_t minFilter, uint32_t mipFilter) {
  const bool linearMin = minFilter >= kFilterLinear;
  SamplerFilters out;
  out.min = linearMin ? MinFilter::Linear : MinFilter::Nearest;
  if (mipFilter == kFilterPoint)
    out.min = linearMin ? MinFilter::LinearMipNearest : MinFilter::NearestMipNearest;
  else if (mipFilter >= kFilterLinear)
    out.min = linearMin ? MinFilter::LinearMipLinear : MinFilter::NearestMipLinear;
  out.mag = magFilter >= kFilterLinear ? MagFilter::Linear : MagFilter::Nearest;
  return out;
}

// Blending is skipped where it would only reproduce the source: at alpha 1, source alpha with its
// inverse gives src * 1 + dest * 0, and one with zero does so at any alpha. Other factor pairs
// still blend, even for opaque draws.
bool blendNeeded(bool blendEnabled, uint32_t srcBlend, uint32_t destBlend, bool opaque) {
  return blendEnabled &&
         !(opaque && srcBlend == kBlendSrcAlpha && destBlend == kBlendInvSrcAlpha) &&
         !(srcBlend == kBlendOne && destBlend == kBlendZero);
}

bool isBlendFactor(uint32_t value) {
  return value >= kBlendZero && value <= kBlendInvSrcAlpha;
}

FixedFunction::FixedFunction() {
  world_ = view_ = projection_ = matrixIdentity();
}

void FixedFunction::setTransform(TransformState state, const Matrix& m) {
  switch (state) {
    case TransformState::World:
      world_ = m;
      break;
    case TransformState::View:
      view_ = m;
      lightsDirty_ = true;  // lights are kept in world space and lit in camera space
      break;
    case TransformState::Projection:
      projection_ = m;
      projectionDirty_ = true;
      // Returns early because the projection is sent on its own; the world-view and normal
      // matrices do not depend on it.
      return;
  }
  transformsDirty_ = true;
}

// True comes back for a valid cull mode, even a repeated one, and for a blend factor that really
// changed. Lighting and blend enabling return false even on a change; nextDraw picks them up.
bool FixedFunction::setRenderState(RenderState state, uint32_t value) {
  switch (state) {
    case RenderState::Lighting:
      // Needs no dirty flag: nextDraw sees the change as a different program variant.
      lighting_ = value != 0;
      return false;
    case RenderState::CullMode:
      if (value != kCullNone && value != kCullClockwise && value != kCullCounterClockwise)
        return false;
      cullMode_ = value;
      return true;
    case RenderState::AlphaBlendEnable:
      if (blend_ == (value != 0)) return false;
      blend_ = value != 0;
      blendDirty_ = true;
      return false;
    case RenderState::SrcBlend:
    case RenderState::DestBlend: {
      uint32_t& factor = state == RenderState::SrcBlend ? srcBlend_ : destBlend_;
      // An unknown factor leaves the previous one in force.
      if (!isBlendFactor(value) || factor == value) return false;
      factor = value;
      blendDirty_ = true;
      return true;
    }
  }
  return false;
}

bool FixedFunction::setSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
  if (stage != 0) return false;
  uint32_t& filter = state == SamplerState::MagFilter   ? magFilter_
                     : state == SamplerState::MinFilter ? minFilter_
                                                        : mipFilter_;
  // The game sets its filters on every tick; a change is worth making only when real.
  if (filter == value) return false;
  filter = value;
  return true;
}

// The light is stored whether or not it is on, so it may be set before or after lightEnable.
// Indices past the shader's lights are ignored.
void FixedFunction::setLight(uint32_t index, const Light& light) {
  if (index >= kShaderLights) return;
  lights_[index] = light;
  lightsDirty_ = true;
}

void FixedFunction::lightEnable(uint32_t index, bool enable) {
  if (index >= kShaderLights) return;
  lightOn_[index] = enable;
  lightsDirty_ = true;
}

void FixedFunction::setMaterial(const Material& material) {
  // Every subset sets its material: most of them are the one already set.
  static_assert(sizeof(Material) == 17 * sizeof(float), "compared as plain floats");
  // Compares bits, so 0.0 and -0.0 count as different, which costs only one extra send.
  if (std::memcmp(&material, &material_, sizeof(Material)) == 0) return;
  material_ = material;
  materialDirty_ = true;
}

FaceCull FixedFunction::faceCull() const {
  switch (cullMode_) {
    case kCullClockwise:
      return FaceCull::Front;
    case kCullCounterClockwise:
      return FaceCull::Back;
  }
  return FaceCull::None;
}

// The result refers to a member that the next call overwrites. A part whose send flag is false
// still holds values from an earlier draw.
const DrawUpdate& FixedFunction::nextDraw(bool textured, bool opaque) {
  DrawUpdate& u = update_;
  u.variant = (lighting_ ? kLitVariant : 0) | (textured ? kTexturedVariant : 0);
  u.useProgram = u.variant != variant_;
  if (u.useProgram) {
    variant_ = u.variant;
    // Each program keeps its own uniforms: everything is sent again to the one now in use.
    transformsDirty_ = projectionDirty_ = lightsDirty_ = materialDirty_ = true;
  }
  u.sendProjection = projectionDirty_;
  if (projectionDirty_) u.projection = toGlClipSpace(projection_);
  u.sendTransforms = transformsDirty_;
  if (transformsDirty_) {
    // World first, then view, in row-vector order; the normals use the same product so that they
    // match the camera-space lights.
    u.worldView = matrixMultiply(world_, view_);
    u.normal = normalMatrixOf(u.worldView);
  }
  u.sendLights = lightsDirty_;
  if (lightsDirty_) u.lights = lightUniformsOf(lights_, lightOn_, view_);
  u.sendMaterial = materialDirty_;
  if (materialDirty_) u.material = materialUniformsOf(material_);
  projectionDirty_ = transformsDirty_ = lightsDirty_ = materialDirty_ = false;

  // Untextured and lit, the alpha is the material's; unlit and untextured it is 1.
  const bool allOpaque = textured ? opaque : (!lighting_ || material_.diffuse.a >= 1.0f);
  // Decided per draw, since opacity can change while the blend states do not: under source-alpha
  // blending, a lit untextured draw with material alpha 1 turns blending off and the next one with
  // alpha 0.5 turns it on.
  const bool needed = blendNeeded(blend_, srcBlend_, destBlend_, allOpaque);
  // Also set when only the factors changed; two like draws in a row leave it false.
  u.setBlend = blendDirty_ || needed != blendOn_;
  u.blend = needed;
  blendOn_ = needed;
  blendDirty_ = false;
  return u;
}

}  // namespace kestrane
