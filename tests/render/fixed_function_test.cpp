// The fixed-function state turned into shader values, checked without a window: what the
// OpenGL device would send before each draw.
#include "render/fixed_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/point_light_cases.h"

namespace kestrane {
namespace {

// Feeds render states, transforms, lights and materials into a FixedFunction, calls nextDraw, and
// checks the DrawUpdate that comes back: its values, its shader variant and blending, and the
// flags that say what has to be sent. The helpers stand in for the shader: times projects a point,
// applyNormal reads the normal matrix, and litColour sums the lights into an 8-bit colour, so a
// wrong layout or sign shows up as a wrong result. What nextDraw reports depends on the draws
// before it, so the order of calls within a test matters; most tests start from a new
// FixedFunction to get the first-draw state.
constexpr float kFov = 3.1415927f / 3.0f;
constexpr float kNear = 0.1f, kFar = 2000.0f;

// A row vector times a row-form matrix.
std::array<float, 4> times(const std::array<float, 4>& v, const Matrix& m) {
  // Treats the matrix as sixteen floats in a row starting at _11, so e[r * 4 + c] is row r, column
  // c. With a row vector the translation sits in the fourth row (_41 to _43) and is picked up by
  // v[3], which must be 1 for a point.
  const float* e = &m._11;
  std::array<float, 4> out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c] += v[r] * e[r * 4 + c];
  return out;
}

// The normal matrix applied as the shader applies it: read column-major, transposed if asked.
Vector3 applyNormal(const NormalMatrix& n, const Vector3& v) {
  // Without the flag the nine floats are columns one after another, so row 0, column 1 is m[3];
  // with it they are rows, and the same entry is m[1]. A test that read m directly would miss a
  // wrong flag.
  auto at = [&](int row, int col) { return n.transpose ? n.m[row * 3 + col] : n.m[col * 3 + row]; };
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

float length(const Vector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The colour of one vertex as the platform lights it, from the values sent: emissive, plus the
// material's ambient times the lights' ambient, plus its diffuse times each light's diffuse by
// the angle, each light attenuated by 1 / (a0 + a1 d + a2 d^2) and giving nothing beyond its
// range; clamped, in 0..255.
std::array<int, 3> litColour(const DrawUpdate& d, const Vector3& cameraPoint, const Vector3& n) {
  std::array<int, 3> out{};
  for (int c = 0; c < 3; ++c) {
    float ambient = 0, diffuse = 0;
    // Goes through all the shader's light slots, including those no test has set. A slot that is
    // off must therefore add nothing by its own values, as nothing here asks whether it is
    // enabled.
    for (uint32_t i = 0; i < kShaderLights; ++i) {
      const float* p = d.lights.position.data() + i * 4;
      const float* at = d.lights.attenuation.data() + i * 4;
      // p[3] is 1 for a point light and 0 for a directional one. At 1 this is the way from the
      // vertex to the light: light (0, 0, 2) and vertex (0, 0, 4) give (0, 0, -2). At 0 the vertex
      // drops out and p itself is the direction towards the light.
      const Vector3 to{p[0] - cameraPoint.x * p[3], p[1] - cameraPoint.y * p[3],
                       p[2] - cameraPoint.z * p[3]};
      const float dist = length(to);
      const float den = at[0] + at[1] * dist + at[2] * dist * dist;
      // A sum of zero would divide by zero, so such a light counts at full strength. A vertex
      // exactly at the range is still lit.
      const float k = (den > 0 ? 1 / den : 1) * (dist <= at[3] ? 1 : 0);
      // Only the way to the light is divided by its length, not the normal: a normal of length 2
      // facing the light gives 2. The 0.0f has to be the first argument, because std::max returns
      // it when the comparison fails, so 0 / 0 at no distance comes out as 0.
      const float facing = std::max(0.0f, (n.x * to.x + n.y * to.y + n.z * to.z) / dist);
      // Ambient fades with distance and stops at the range like diffuse, but does not depend on
      // the angle.
      ambient += k * d.lights.ambient[i * 3 + c];
      diffuse += k * facing * d.lights.diffuse[i * 3 + c];
    }
    const float v =
        d.material.emissive[c] + d.material.ambient[c] * ambient + d.material.diffuse[c] * diffuse;
    // The clamp comes after the whole sum, so single terms may pass 1. Rounding is to the nearest,
    // halves away from zero: 0.5 gives 127.5 and so 128.
    out[c] = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  }
  return out;
}

TEST(FixedFunction, ProjectionDepthFromZeroToOneBecomesMinusOneToOne) {
  FixedFunction ff;
  ff.setTransform(TransformState::Projection,
                  matrixPerspectiveFovLH(kFov, 4.0f / 3.0f, kNear, kFar));
  const DrawUpdate& d = ff.nextDraw(false, false);
  ASSERT_TRUE(d.sendProjection);
  struct Case {
    float z, wantDepth;
  };
  for (Case c : {Case{kNear, -1}, {kFar, 1}}) {
    // The left-handed projection puts the distance z into w, and its own depth runs from 0 to 1.
    // The matrix sent must turn z into 2z - w: after the division, 0 becomes -1, 0.5 becomes 0 and
    // 1 stays 1.
    const std::array<float, 4> clip = times({0.5f, 0.25f, c.z, 1}, d.projection);
    EXPECT_NEAR(clip[2] / clip[3], c.wantDepth, 1e-4) << "z " << c.z;
    // x and y are the platform's own: 60 degrees of height, 4:3.
    EXPECT_NEAR(clip[1] / clip[3], 0.25f / c.z / std::tan(kFov / 2), 1e-4);
    // The factor 0.75 is one over the 4:3 aspect. At z 0.1 this is 5 / 0.577 * 0.75, about 6.5;
    // the point lies outside the picture, which does not matter to the mapping.
    EXPECT_NEAR(clip[0] / clip[3], 0.5f / c.z / std::tan(kFov / 2) * 0.75f, 1e-4);
  }
}

TEST(FixedFunction, WorldViewAndNormalsFollowTheTransformsWithoutRenormalising) {
  struct Case {
    const char* what;
    Matrix world, view;
    Vector3 normal;
    Vector3 wantNormal;
  };
  Matrix half = matrixIdentity();
  // Normals go through the inverse transpose, so a scale of 0.5 multiplies them by 2.
  half._11 = half._22 = half._33 = 0.5f;
  Matrix stretched = matrixIdentity();
  stretched._11 = 2;  // along x only: a slanted normal leans away from x
  const Case cases[] = {
      {"identity", matrixIdentity(), matrixIdentity(), {0, 0, -1}, {0, 0, -1}},
      {"turned a quarter",
       matrixRotationY(3.1415927f / 2),
       matrixIdentity(),
       {1, 0, 0},
       {0, 0, -1}},
      {"moved: normals do not move",
       matrixTranslation(5, 6, 7),
       matrixTranslation(1, 2, 3),
       {0, 1, 0},
       {0, 1, 0}},
      {"shrunk by half: twice as long", half, matrixIdentity(), {0, 0, -1}, {0, 0, -2}},
      {"stretched along x", stretched, matrixIdentity(), {1, 1, 0}, {0.5f, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixedFunction ff;
    ff.setTransform(TransformState::World, c.world);
    ff.setTransform(TransformState::View, c.view);
    const DrawUpdate& d = ff.nextDraw(false, false);
    ASSERT_TRUE(d.sendTransforms);
    const Matrix want = matrixMultiply(c.world, c.view);
    // Compared bit for bit, so world times view must be worked out in this order and by the same
    // arithmetic as matrixMultiply; a result that is merely close fails.
    EXPECT_EQ(0, std::memcmp(&d.worldView, &want, sizeof want));
    // For the stretched case x is divided by 2 and y kept, so (1, 1, 0) becomes (0.5, 1, 0).
    // Scaling the result to unit length would break this case and the shrunken one.
    const Vector3 n = applyNormal(d.normal, c.normal);
    EXPECT_NEAR(n.x, c.wantNormal.x, 1e-5);
    EXPECT_NEAR(n.y, c.wantNormal.y, 1e-5);
    EXPECT_NEAR(n.z, c.wantNormal.z, 1e-5);
  }
}

TEST(FixedFunction, ASingularTransformIsUsedForNormalsAsItIs) {
  Matrix flat = matrixIdentity();
  // With a zero on the diagonal there is no inverse to take. The entries are then used directly,
  // which flattens (1, 1, 1) to (1, 0, 1).
  flat._22 = 0;
  const NormalMatrix n = normalMatrixOf(flat);
  // Checked by itself because a diagonal matrix reads the same either way round, so the values
  // below cannot show a wrong flag.
  EXPECT_FALSE(n.transpose);
  const Vector3 v = applyNormal(n, {1, 1, 1});
  EXPECT_FLOAT_EQ(v.x, 1);
  EXPECT_FLOAT_EQ(v.y, 0);
  EXPECT_FLOAT_EQ(v.z, 1);
}

// One point light at the eye, a surface ahead facing it: the cases the real device draws.
TEST(FixedFunction, PointLightColourFollowsMaterialAttenuationAndRange) {
  for (const rtest::PointLightCase& c : rtest::kPointLightCases) {
    SCOPED_TRACE(c.what);
    FixedFunction ff;
    // The camera stands at (3, 0, -1) in the world, and the light with it.
    const Matrix view = matrixTranslation(-3, 0, 1);
    ff.setTransform(TransformState::View, view);
    Matrix world = matrixIdentity();
    // The vertex below is given in camera space already, so the scale reaches the colour only
    // through the normal: at 0.5 the normal is 2 long and the diffuse part doubles before the
    // clamp.
    world._11 = world._22 = world._33 = c.scale;
    ff.setTransform(TransformState::World, world);
    Light light;
    light.diffuse = light.ambient = {1, 1, 1, 1};
    light.position = {3, 0, -1};
    light.attenuation0 = c.a0, light.attenuation1 = c.a1, light.attenuation2 = c.a2;
    light.range = c.range;
    ff.setLight(0, light);
    ff.lightEnable(0, true);
    Material m;
    m.diffuse = rtest::kPointLitDiffuse;
    m.emissive = c.emissive;
    m.ambient = c.ambient;
    ff.setMaterial(m);
    const DrawUpdate& d = ff.nextDraw(false, false);
    EXPECT_EQ(d.variant, kLitVariant);
    // The view moves the light from (3, 0, -1) to the origin. These small whole numbers add up
    // exactly in floats, so no tolerance is needed. The 1 at the end marks a light with a place.
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 1}),
              (std::array<float, 4>{d.lights.position[0], d.lights.position[1],
                                    d.lights.position[2], d.lights.position[3]}));
    EXPECT_EQ((std::array<float, 4>{c.a0, c.a1, c.a2, c.range}),
              (std::array<float, 4>{d.lights.attenuation[0], d.lights.attenuation[1],
                                    d.lights.attenuation[2], d.lights.attenuation[3]}));
    // A vertex of the surface straight ahead of the eye, its normal towards the eye.
    const Vector3 n = applyNormal(d.normal, {0, 0, -1});
    EXPECT_EQ(litColour(d, {0, 0, rtest::kPointLitDistance}, n), c.want);
  }
}

TEST(FixedFunction, ADirectionalLightShinesFromItsDirectionInCameraSpace) {
  FixedFunction ff;
  ff.setTransform(TransformState::View, matrixRotationY(3.1415927f / 2));
  Light sun;
  sun.type = LightType::Directional;
  sun.direction = {0, 0, 3};  // not of unit length
  // A place far off, set to show that it plays no part: the values below come from the direction
  // alone.
  sun.position = {100, 100, 100};
  sun.diffuse = {1, 0.5f, 0.25f, 1};
  ff.setLight(1, sun);
  ff.lightEnable(1, true);
  const DrawUpdate& d = ff.nextDraw(false, false);
  // Shining along +z in the world, which is +x for the camera turned a quarter; the value sent
  // points back towards the light, at unit length.
  const float* p = d.lights.position.data() + 4;
  EXPECT_NEAR(p[0], -1, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);
  EXPECT_NEAR(p[2], 0, 1e-6);
  // The 0 takes the vertex out of the sum in litColour, so the light comes from the same side
  // everywhere.
  EXPECT_EQ(p[3], 0);
  const float* at = d.lights.attenuation.data() + 4;
  // These factors make the attenuation 1 / (1 + 0 + 0) at every distance, so a directional light
  // neither fades nor ends.
  EXPECT_EQ((std::array<float, 4>{at[0], at[1], at[2], at[3]}),
            (std::array<float, 4>{1, 0, 0, kNoLightRange}));
  // Light 1 begins at index 3 here, as colours are packed three floats to a light, while positions
  // and attenuations take four.
  EXPECT_EQ(d.lights.diffuse[3], 1);
  EXPECT_EQ(d.lights.diffuse[4], 0.5f);
  EXPECT_EQ(d.lights.diffuse[5], 0.25f);
}

TEST(FixedFunction, LightsSwitchedOffOrBeyondTheSecondGiveNoLight) {
  FixedFunction ff;
  Light light;
  light.diffuse = light.ambient = {1, 1, 1, 1};
  light.position = {0, 0, 2};
  light.attenuation0 = 1;
  light.range = 100;
  ff.setLight(0, light);
  ff.setLight(5, light);
  ff.lightEnable(5, true);  // no such light here: ignored
  Material m;
  // Colours of 2 make any light that leaks through from a dark slot easy to see. Once light 0 is
  // on, the vertex 2 away gets 2 from ambient and 2 from diffuse, and 4 is clamped to 255.
  m.diffuse = m.ambient = {2, 2, 2, 1};
  ff.setMaterial(m);
  const DrawUpdate& off = ff.nextDraw(false, false);
  EXPECT_EQ(off.lights.position[2], 2);  // kept where it is, only dark
  EXPECT_EQ(litColour(off, {0, 0, 4}, {0, 0, -1}), (std::array<int, 3>{0, 0, 0}));
  ff.lightEnable(0, true);
  const DrawUpdate& on = ff.nextDraw(false, false);
  // Switching a light on must by itself cause the lights to be sent again, though no setLight came
  // between the draws.
  ASSERT_TRUE(on.sendLights);
  EXPECT_EQ(litColour(on, {0, 0, 4}, {0, 0, -1}), (std::array<int, 3>{255, 255, 255}));
}

TEST(FixedFunction, MaterialColoursAreSentAsTheyAre) {
  FixedFunction ff;
  Material m;
  m.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  m.ambient = {0.5f, 0.6f, 0.7f, 0.8f};
  // The 1.5 shows that nothing is clamped before sending; cutting it to 1 here would change sums
  // that are clamped only at the end.
  m.emissive = {0.9f, 1.0f, 1.5f, 1};
  m.specular = {1, 1, 1, 1};  // no specular light: not sent
  ff.setMaterial(m);
  const DrawUpdate& d = ff.nextDraw(false, false);
  ASSERT_TRUE(d.sendMaterial);
  EXPECT_EQ(d.material.diffuse, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(d.material.ambient, (std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}));
  EXPECT_EQ(d.material.emissive, (std::array<float, 4>{0.9f, 1.0f, 1.5f, 1}));
}

// Texture stage 0 and lighting pick the shader; blending is on only where it can change a pixel.
TEST(FixedFunction, VariantAndBlendFollowLightingTextureAndAlpha) {
  struct Case {
    const char* what;
    bool lighting, blending, textured, textureOpaque;
    float materialAlpha;
    uint32_t src, dest;
    int wantVariant;
    bool wantBlend;
  };
  constexpr uint32_t kSrcA = kBlendSrcAlpha, kInvA = kBlendInvSrcAlpha;
  // With source alpha and its inverse a pixel is s * a + d * (1 - a), which at a = 1 is just s, so
  // blending can stay off; one and zero give s at any alpha. One and one add to what is there, so
  // even an opaque texture needs blending. With a texture, its opacity decides and the material's
  // alpha of 0.5 is passed over.
  const Case cases[] = {
      {"unlit, plain white", false, false, false, false, 1, kSrcA, kInvA, 0, false},
      {"unlit, textured", false, false, true, true, 1, kSrcA, kInvA, kTexturedVariant, false},
      {"lit", true, false, false, false, 1, kSrcA, kInvA, kLitVariant, false},
      {"lit, textured", true, false, true, true, 1, kSrcA, kInvA, kLitVariant | kTexturedVariant,
       false},
      {"blending a translucent texture", true, true, true, false, 1, kSrcA, kInvA,
       kLitVariant | kTexturedVariant, true},
      {"blending an opaque texture: no change", true, true, true, true, 0.5f, kSrcA, kInvA,
       kLitVariant | kTexturedVariant, false},
      {"blending by the material's alpha", true, true, false, false, 0.5f, kSrcA, kInvA,
       kLitVariant, true},
      {"an opaque material", true, true, false, false, 1, kSrcA, kInvA, kLitVariant, false},
      {"unlit: alpha 1 whatever the material", false, true, false, false, 0.5f, kSrcA, kInvA, 0,
       false},
      {"one and zero blend nothing", true, true, true, false, 1, kBlendOne, kBlendZero,
       kLitVariant | kTexturedVariant, false},
      {"adding an opaque texture", false, true, true, true, 1, kBlendOne, kBlendOne,
       kTexturedVariant, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixedFunction ff;
    ff.setRenderState(RenderState::Lighting, c.lighting);
    ff.setRenderState(RenderState::AlphaBlendEnable, c.blending);
    ff.setRenderState(RenderState::SrcBlend, c.src);
    ff.setRenderState(RenderState::DestBlend, c.dest);
    Material m;
    m.diffuse.a = c.materialAlpha;
    ff.setMaterial(m);
    const DrawUpdate& d = ff.nextDraw(c.textured, c.textureOpaque);
    EXPECT_EQ(d.variant, c.wantVariant);
    // Variant 0 is a program like the others, so the first draw has to select it too and not take
    // 0 for already in use.
    EXPECT_TRUE(d.useProgram);
    EXPECT_TRUE(d.setBlend);  // the first draw sets it either way
    EXPECT_EQ(d.blend, c.wantBlend);
  }
}

TEST(FixedFunction, CullModesAndBlendFactorsTakeOnlyValuesTheyKnow) {
  FixedFunction ff;
  EXPECT_EQ(ff.faceCull(), FaceCull::Back);  // counter-clockwise culled from the start
  struct Case {
    uint32_t mode;
    bool taken;
    FaceCull want;
  };
  // The cases run in order on one object: 0 and 99 are refused and leave the None set before them.
  // Setting the same known mode twice returns true both times, unlike the blend factors below,
  // where a repeat returns false.
  for (Case c : {Case{kCullClockwise, true, FaceCull::Front},
                 {kCullNone, true, FaceCull::None},
                 {0, false, FaceCull::None},
                 {99, false, FaceCull::None},
                 {kCullCounterClockwise, true, FaceCull::Back},
                 {kCullCounterClockwise, true, FaceCull::Back}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ff.setRenderState(RenderState::CullMode, c.mode), c.taken);
    EXPECT_EQ(ff.faceCull(), c.want);
  }
  EXPECT_EQ(ff.srcBlend(), kBlendOne);
  EXPECT_EQ(ff.destBlend(), kBlendZero);
  EXPECT_TRUE(ff.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha));
  EXPECT_FALSE(ff.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha));  // already so
  EXPECT_FALSE(ff.setRenderState(RenderState::DestBlend, 99));
  // The plain number 0 is not kBlendZero and is refused like 99, so the factor stays as it was.
  EXPECT_FALSE(ff.setRenderState(RenderState::DestBlend, 0));
  EXPECT_EQ(ff.srcBlend(), kBlendSrcAlpha);
  EXPECT_EQ(ff.destBlend(), kBlendZero);
  // Lighting and the blend switch act at the next draw, not at once.
  EXPECT_FALSE(ff.setRenderState(RenderState::Lighting, 0));
  EXPECT_FALSE(ff.setRenderState(RenderState::AlphaBlendEnable, 1));
}

TEST(FixedFunction, SamplerFiltersOfStageZero) {
  struct Case {
    uint32_t mag, min, mip;
    SamplerFilters want;
  };
  // The min and mip filters join into one MinFilter, and with kFilterNone for mip no mip levels
  // are used. The mag filter stands alone, and kFilterNone there means Nearest.
  const Case cases[] = {
      {kFilterPoint, kFilterPoint, kFilterNone, {MinFilter::Nearest, MagFilter::Nearest}},
      {kFilterLinear,
       kFilterPoint,
       kFilterLinear,
       {MinFilter::NearestMipLinear, MagFilter::Linear}},
      {kFilterPoint,
       kFilterLinear,
       kFilterPoint,
       {MinFilter::LinearMipNearest, MagFilter::Nearest}},
      {kFilterLinear,
       kFilterLinear,
       kFilterLinear,
       {MinFilter::LinearMipLinear, MagFilter::Linear}},
      {kFilterNone, kFilterLinear, kFilterNone, {MinFilter::Linear, MagFilter::Nearest}},
      {kFilterPoint,
       kFilterPoint,
       kFilterPoint,
       {MinFilter::NearestMipNearest, MagFilter::Nearest}},
  };
  for (const Case& c : cases) {
    FixedFunction ff;
    ff.setSamplerState(0, SamplerState::MagFilter, c.mag);
    ff.setSamplerState(0, SamplerState::MinFilter, c.min);
    ff.setSamplerState(0, SamplerState::MipFilter, c.mip);
    EXPECT_EQ(ff.samplerFilters().min, c.want.min) << c.mag << c.min << c.mip;
    EXPECT_EQ(ff.samplerFilters().mag, c.want.mag) << c.mag << c.min << c.mip;
  }
  FixedFunction ff;
  EXPECT_FALSE(ff.setSamplerState(1, SamplerState::MagFilter, kFilterLinear));  // stage 1: none
  EXPECT_EQ(ff.samplerFilters().mag, MagFilter::Nearest);
  EXPECT_TRUE(ff.setSamplerState(0, SamplerState::MagFilter, kFilterLinear));
  EXPECT_FALSE(ff.setSamplerState(0, SamplerState::MagFilter, kFilterLinear));  // no change
}

// The game sets much of its state again on every tick; only what changed is sent.
TEST(FixedFunction, EachDrawSendsOnlyWhatChanged) {
  FixedFunction ff;
  ff.setRenderState(RenderState::Lighting, 0);
  // Each call is one draw and uses up the changes waiting, so the expected strings below hold only
  // in this order. The names come out in the order of this list, not in the order the states were
  // set.
  auto sent = [&](bool textured) {
    const DrawUpdate& d = ff.nextDraw(textured, true);
    std::string s;
    for (auto [flag, name] : {std::pair{d.useProgram, "program "},
                              {d.sendProjection, "projection "},
                              {d.sendTransforms, "transforms "},
                              {d.sendLights, "lights "},
                              {d.sendMaterial, "material "},
                              {d.setBlend, "blend "}})
      if (flag) s += name;
    return s;
  };
  EXPECT_EQ(sent(false), "program projection transforms lights material blend ");
  EXPECT_EQ(sent(false), "");
  Material m;
  // Compared by value: setting an equal material must not mark it as changed.
  ff.setMaterial(m);  // the one already set
  ff.setRenderState(RenderState::Lighting, 0);
  EXPECT_EQ(sent(false), "");
  m.emissive.r = 1;
  ff.setMaterial(m);
  EXPECT_EQ(sent(false), "material ");
  ff.setTransform(TransformState::Projection, matrixIdentity());
  EXPECT_EQ(sent(false), "projection ");
  ff.setTransform(TransformState::World, matrixTranslation(1, 0, 0));
  EXPECT_EQ(sent(false), "transforms ");
  ff.setTransform(TransformState::View, matrixTranslation(0, 1, 0));
  // Lights are sent in camera space, so moving the view moves them as well, while a new world
  // matrix above leaves them alone.
  EXPECT_EQ(sent(false), "transforms lights ");
  ff.lightEnable(0, true);
  EXPECT_EQ(sent(false), "lights ");
  // Another program keeps its own uniforms: all of them go to it.
  EXPECT_EQ(sent(true), "program projection transforms lights material ");
  ff.setRenderState(RenderState::AlphaBlendEnable, 1);
  ff.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  ff.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  // The switch and the factors have changed, so the blend state is set once more even though an
  // opaque texture keeps blending off; the draw after it has nothing left to send. Blending
  // belongs to the device and not to a program, which is why a change of program does not send it
  // again.
  EXPECT_EQ(sent(true), "blend ");
  EXPECT_EQ(sent(true), "");
  // An untextured unlit draw is opaque too, so blending stays off.
  EXPECT_EQ(sent(false), "program projection transforms lights material ");
}

}  // namespace
}  // namespace kestrane
