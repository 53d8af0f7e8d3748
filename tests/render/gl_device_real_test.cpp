// The OpenGL device in a real window on the (virtual) display: what it draws, read back from the
// back buffer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <memory>

#include "render/gl_window_fixture.h"
#include "render/image_file.h"
#include "render/model.h"
#include "render/platform/frame_memory.h"
#include "render/platform/gl_device.h"
#include "render/platform/gl_window.h"
#include "render/point_light_cases.h"
#include "render/render_test_util.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

struct Rgb {
  int r, g, b;
};

constexpr float kFov = 3.1415927f / 3.0f;

class GlDeviceTest : public ::testing::Test {
 protected:
  void open(int w, int h) {
    rtest::renderApp();
    window = std::make_unique<GlWindow>();
    rtest::showExposed(*window, w, h);
    auto d = GlDevice::create(*window, w, h);
    ASSERT_TRUE(d) << "no OpenGL 3.3 core device";
    device = std::move(d);
    device->setTransform(TransformState::Projection,
                         matrixPerspectiveFovLH(kFov, float(w) / float(h), 0.1f, 2000.0f));
    device->setTransform(TransformState::View, matrixIdentity());
    device->setTransform(TransformState::World, matrixIdentity());
    device->setRenderState(RenderState::Lighting, 0);
  }
  void TearDown() override {
    device.reset();
    window.reset();
  }

  void clearTo(uint32_t colour) {
    device->clear({0, 0, device->width(), device->height()}, kClearTarget | kClearZBuffer, colour,
                  1.0f, 0);
  }

  // A quad in the plane z, facing the camera at the origin (clockwise as seen from it), with
  // texture coordinate (0, 0) at its top left.
  static MeshData quad(float x0, float y0, float x1, float y1, float z) {
    MeshData m;
    m.vertices = {{x0, y0, z, 0, 0, -1, 0, 1},
                  {x0, y1, z, 0, 0, -1, 0, 0},
                  {x1, y1, z, 0, 0, -1, 1, 0},
                  {x1, y0, z, 0, 0, -1, 1, 1}};
    m.subsets.push_back({});
    m.subsets[0].indices = {0, 1, 2, 0, 2, 3};
    return m;
  }
  // The same quad wound the other way: its back is towards the camera.
  static MeshData backQuad(float x0, float y0, float x1, float y1, float z) {
    MeshData m = quad(x0, y0, x1, y1, z);
    m.subsets[0].indices = {0, 2, 1, 0, 3, 2};
    return m;
  }

  void draw(const MeshData& data) {
    MeshPtr mesh = device->createMesh(data);
    ASSERT_TRUE(mesh);
    for (uint32_t s = 0; s < mesh->subsetCount(); ++s) device->drawSubset(*mesh, s);
  }

  static Rgb at(const ImageData& img, int x, int y) {
    const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2]};
  }
  static bool near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }

  std::unique_ptr<GlWindow> window;
  std::unique_ptr<GlDevice> device;
};

::testing::AssertionResult looksLike(Rgb got, Rgb want, int tolerance = 2) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
         << want.g << ", " << want.b << ")";
}

TEST_F(GlDeviceTest, ClearsTheWholeBackBufferToTheExactColour) {
  open(160, 120);
  device->beginScene();
  clearTo(colorXrgb(189, 239, 255));
  const ImageData img = device->readPixels();
  ASSERT_EQ(img.width, 160);
  ASSERT_EQ(img.height, 120);
  int wrong = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      if (!near(at(img, x, y), {189, 239, 255}, 0)) ++wrong;
  EXPECT_EQ(wrong, 0);
  device->endScene();
  device->present();
}

TEST_F(GlDeviceTest, ClearsOnlyTheRectangleCountedFromTheTopLeft) {
  open(64, 48);
  clearTo(colorXrgb(0, 0, 0));
  device->clear({10, 5, 30, 20}, kClearTarget, colorXrgb(255, 0, 0), 1.0f, 0);
  const ImageData img = device->readPixels();
  EXPECT_TRUE(looksLike(at(img, 10, 5), {255, 0, 0}, 0));
  EXPECT_TRUE(looksLike(at(img, 29, 19), {255, 0, 0}, 0));
  EXPECT_TRUE(looksLike(at(img, 9, 5), {0, 0, 0}, 0));
  EXPECT_TRUE(looksLike(at(img, 10, 4), {0, 0, 0}, 0));
  EXPECT_TRUE(looksLike(at(img, 30, 19), {0, 0, 0}, 0));
  EXPECT_TRUE(looksLike(at(img, 29, 20), {0, 0, 0}, 0));
  // A rectangle reaching past the back buffer is clipped, not refused.
  device->clear({-10, -10, 1000, 1000}, kClearTarget, colorXrgb(0, 255, 0), 1.0f, 0);
  EXPECT_TRUE(looksLike(at(device->readPixels(), 63, 47), {0, 255, 0}, 0));
}

// Left-handed space: +z is in front of the camera, +x is to the right and +y up on screen.
TEST_F(GlDeviceTest, ObjectsInFrontAreSeenWithXRightAndYUp) {
  open(100, 100);
  clearTo(colorXrgb(0, 0, 0));
  draw(quad(0.2f, 0.2f, 1.0f, 1.0f, 2.0f));       // right and up, in front
  draw(quad(-1.0f, -1.0f, -0.2f, -0.2f, -2.0f));  // behind the camera
  const ImageData img = device->readPixels();
  EXPECT_TRUE(looksLike(at(img, 75, 25), {255, 255, 255}));  // upper right
  EXPECT_TRUE(looksLike(at(img, 25, 25), {0, 0, 0}));
  EXPECT_TRUE(looksLike(at(img, 75, 75), {0, 0, 0}));
  EXPECT_TRUE(looksLike(at(img, 25, 75), {0, 0, 0}));  // the one behind is not drawn
}

TEST_F(GlDeviceTest, ProjectionAspectFollowsTheBackBuffer) {
  for (auto [w, h] : {std::pair{200, 100}, {100, 100}, {120, 160}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    open(w, h);
    clearTo(colorXrgb(0, 0, 0));
    draw(quad(-0.5f, -0.5f, 0.5f, 0.5f, 2.0f));
    const ImageData img = device->readPixels();
    int across = 0, down = 0;
    for (int x = 0; x < w; ++x) across += at(img, x, h / 2).r > 128;
    for (int y = 0; y < h; ++y) down += at(img, w / 2, y).r > 128;
    // A square in the world is square on screen, and its height is the same share of the
    // 60-degree field of view whatever the width.
    EXPECT_NEAR(across, down, 1);
    EXPECT_NEAR(down, h * 0.5 / std::tan(kFov / 2) / 2.0, 1.5);
    TearDown();
  }
}

TEST_F(GlDeviceTest, CullModesDropTheFacesTheyName) {
  open(64, 64);
  struct Case {
    uint32_t mode;
    bool frontSeen, backSeen;
  };
  for (Case c : {Case{kCullCounterClockwise, true, false},
                 {kCullClockwise, false, true},
                 {kCullNone, true, true}}) {
    SCOPED_TRACE(c.mode);
    device->setRenderState(RenderState::CullMode, c.mode);
    clearTo(colorXrgb(0, 0, 0));
    draw(quad(-1, -1, 0, 1, 2));     // left half, front towards us
    draw(backQuad(0, -1, 1, 1, 2));  // right half, back towards us
    const ImageData img = device->readPixels();
    EXPECT_EQ(at(img, 16, 32).r > 128, c.frontSeen);
    EXPECT_EQ(at(img, 48, 32).r > 128, c.backSeen);
  }
}

TEST_F(GlDeviceTest, NearerSurfacesHideFartherOnesAndEqualDepthRedraws) {
  open(64, 64);
  device->setRenderState(RenderState::Lighting, 1);
  Material red, green;
  red.emissive = {1, 0, 0, 1};
  red.diffuse.a = 1;
  green.emissive = {0, 1, 0, 1};
  green.diffuse.a = 1;
  clearTo(colorXrgb(0, 0, 0));
  device->setMaterial(red);
  draw(quad(-1, -1, 1, 1, 2));
  device->setMaterial(green);
  draw(quad(-1, -1, 1, 1, 3));  // behind the red one
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {255, 0, 0}));
  draw(quad(-1, -1, 1, 1, 2));  // the same depth passes less-or-equal
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {0, 255, 0}));
}

// One light, one quad facing the camera; the colour is worked out per vertex as the
// fixed-function pipeline does it.
TEST_F(GlDeviceTest, LitColourFollowsLightMaterialAttenuationAndRange) {
  open(64, 64);
  for (const rtest::PointLightCase& c : rtest::kPointLightCases) {
    SCOPED_TRACE(c.what);
    Light light;
    light.type = LightType::Point;
    light.diffuse = {1, 1, 1, 1};
    light.ambient = {1, 1, 1, 1};
    light.position = {0, 0, 0};  // at the eye; the quad is 4 away
    light.attenuation0 = c.a0;
    light.attenuation1 = c.a1;
    light.attenuation2 = c.a2;
    light.range = c.range;
    device->setLight(0, light);
    device->lightEnable(0, true);
    Material m;
    m.diffuse = rtest::kPointLitDiffuse;
    m.emissive = c.emissive;
    m.ambient = c.ambient;
    device->setMaterial(m);
    device->setRenderState(RenderState::Lighting, 1);
    Matrix world = matrixIdentity();
    world._11 = world._22 = world._33 = c.scale;
    device->setTransform(TransformState::World, world);
    clearTo(colorXrgb(0, 0, 0));
    const float half = 0.2f / c.scale;
    draw(quad(-half, -half, half, half, rtest::kPointLitDistance / c.scale));
    EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {c.want[0], c.want[1], c.want[2]}));
  }
  // Lighting off: the material and the lights are ignored, the quad is white.
  device->setTransform(TransformState::World, matrixIdentity());
  device->setRenderState(RenderState::Lighting, 0);
  clearTo(colorXrgb(0, 0, 0));
  draw(quad(-1, -1, 1, 1, 4));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {255, 255, 255}));
}

TEST_F(GlDeviceTest, LightsBeyondTheSecondAndDisabledLightsGiveNoLight) {
  open(32, 32);
  Light light;
  light.diffuse = {1, 1, 1, 1};
  light.attenuation0 = 1;
  light.range = 100;
  device->setLight(0, light);
  device->setLight(5, light);
  device->lightEnable(5, true);  // no such light here: ignored
  Material m;
  m.diffuse = {2, 2, 2, 1};  // bright enough to saturate at every corner
  device->setMaterial(m);
  device->setRenderState(RenderState::Lighting, 1);
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 4));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 16, 16), {0, 0, 0}));
  device->lightEnable(0, true);
  draw(quad(-1, -1, 1, 1, 4));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 16, 16), {255, 255, 255}));
}

TEST_F(GlDeviceTest, TextureModulatesTheColourTopRowAtTheTop) {
  open(64, 64);
  ImageData image;
  ASSERT_TRUE(readImageFile(rtest::renderFixture("quad.png"), image));
  TexturePtr texture = device->createTexture(image);
  ASSERT_TRUE(texture);
  device->setTexture(0, texture);
  clearTo(colorXrgb(0, 0, 0));
  // The quad fills the screen exactly: at z = 1 the half height is tan(30 degrees).
  const float e = std::tan(kFov / 2);
  draw(quad(-e, -e, e, e, 1));
  ImageData img = device->readPixels();
  EXPECT_TRUE(looksLike(at(img, 16, 16), {255, 0, 0}));
  EXPECT_TRUE(looksLike(at(img, 48, 16), {0, 255, 0}));
  EXPECT_TRUE(looksLike(at(img, 16, 48), {0, 0, 255}));
  // Lit: the texture times the lit colour (here a material glowing half red).
  Material m;
  m.emissive = {0.5f, 0, 0, 1};
  device->setMaterial(m);
  device->setRenderState(RenderState::Lighting, 1);
  clearTo(colorXrgb(0, 0, 0));
  draw(quad(-e, -e, e, e, 1));
  img = device->readPixels();
  EXPECT_TRUE(looksLike(at(img, 16, 16), {128, 0, 0}));
  EXPECT_TRUE(looksLike(at(img, 48, 16), {0, 0, 0}));
  // Unbinding the stage draws the plain colour again.
  device->setTexture(0, nullptr);
  clearTo(colorXrgb(0, 0, 0));
  draw(quad(-e, -e, e, e, 1));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 48, 16), {128, 0, 0}));
}

// Unlit, the colour is white times the texture: every pixel is the one a white-glowing lit draw
// gives, under the game's filters and a quad seen at a slant so that mips and magnification both
// show. With no texture it is plain white.
TEST_F(GlDeviceTest, UnlitDrawsMatchAWhiteLitDrawPixelForPixel) {
  open(96, 64);
  ImageData picture;
  picture.width = picture.height = 64;
  picture.rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = picture.rgba.data() + (y * 64 + x) * 4;
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x * 7 + y * 13) & 255);
      p[3] = 255;
    }
  TexturePtr texture = device->createTexture(picture);
  ASSERT_TRUE(texture);
  device->setSamplerState(0, SamplerState::MipFilter, kFilterLinear);
  device->setSamplerState(0, SamplerState::MagFilter, kFilterLinear);
  device->setSamplerState(0, SamplerState::MinFilter, kFilterPoint);
  // A floor running away from the camera, its texture repeated along it.
  MeshData floor;
  floor.vertices = {{-2, -1, 1, 0, 1, 0, 0, 0},
                    {-2, -1, 40, 0, 1, 0, 0, 30},
                    {2, -1, 40, 0, 1, 0, 2, 30},
                    {2, -1, 1, 0, 1, 0, 2, 0}};
  floor.subsets.push_back({});
  floor.subsets[0].indices = {0, 1, 2, 0, 2, 3};
  Material white;
  white.emissive = {1, 1, 1, 1};
  device->setMaterial(white);
  auto frame = [&](bool lit, bool textured) {
    device->setRenderState(RenderState::Lighting, lit ? 1 : 0);
    device->setTexture(0, textured ? texture : nullptr);
    clearTo(colorXrgb(0, 0, 0));
    draw(floor);
    return device->readPixels();
  };
  const ImageData unlit = frame(false, true);
  const ImageData lit = frame(true, true);
  ASSERT_EQ(unlit.rgba.size(), lit.rgba.size());
  EXPECT_TRUE(unlit.rgba == lit.rgba);
  EXPECT_FALSE(near(at(unlit, 48, 60), at(unlit, 48, 34), 8));  // the picture does show
  const ImageData plain = frame(false, false);
  EXPECT_TRUE(looksLike(at(plain, 48, 60), {255, 255, 255}, 0));
  EXPECT_TRUE(plain.rgba == frame(true, false).rgba);
}

TEST_F(GlDeviceTest, BlendsByTheTexturesAlphaWithTheGamesFactorsAndKeepsItAcrossFrames) {
  open(64, 64);
  ImageData image;
  ASSERT_TRUE(readImageFile(rtest::renderFixture("quarter.tga"), image));  // white, alpha 64
  TexturePtr texture = device->createTexture(image);
  device->setTexture(0, texture);
  // The material's own alpha is ignored: alpha comes from the texture alone.
  Material m;
  m.diffuse = {1, 1, 1, 1};
  m.emissive = {1, 1, 1, 1};
  device->setMaterial(m);
  device->setRenderState(RenderState::Lighting, 1);
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 2));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {255, 255, 255}));  // no blending yet

  device->setRenderState(RenderState::AlphaBlendEnable, 1);
  device->setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  device->setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  device->present();
  // Next frame: nothing set again.
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 2));
  const float a = 64 / 255.0f;
  const Rgb want{int(std::lround(255 * a)), int(std::lround(255 * a)), 255};
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), want));

  // Untextured, the material's diffuse alpha is the one blended by.
  device->setTexture(0, nullptr);
  m.diffuse.a = 0.5f;
  device->setMaterial(m);
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 2));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {128, 128, 255}));
  // An opaque texture under the same blending shows exactly its own colours.
  ImageData opaque;
  ASSERT_TRUE(readImageFile(rtest::renderFixture("red.bmp"), opaque));
  TexturePtr red = device->createTexture(opaque);
  device->setTexture(0, red);
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 2));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), {255, 0, 0}, 0));
  device->setTexture(0, texture);

  // A value that is no blend factor changes nothing.
  device->setRenderState(RenderState::DestBlend, 99);
  clearTo(colorXrgb(0, 0, 255));
  draw(quad(-1, -1, 1, 1, 2));
  EXPECT_TRUE(looksLike(at(device->readPixels(), 32, 32), want));
}

// A fine checkerboard seen from far away: with a mip chain and linear mip filtering it averages
// to grey; point sampling without mips keeps picking pure black or white.
TEST_F(GlDeviceTest, SamplerFiltersUseTheMipChain) {
  open(64, 64);
  ImageData checker;
  checker.width = checker.height = 256;
  checker.rgba.resize(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t v = ((x + y) & 1) ? 255 : 0;
      uint8_t* p = checker.rgba.data() + (y * 256 + x) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  TexturePtr texture = device->createTexture(checker);
  device->setTexture(0, texture);
  auto extremes = [&]() {
    clearTo(colorXrgb(255, 0, 0));
    const float e = std::tan(kFov / 2);
    draw(quad(-e, -e, e, e, 1));
    const ImageData img = device->readPixels();
    int pure = 0;
    for (int y = 8; y < 56; ++y)
      for (int x = 8; x < 56; ++x) {
        const int v = at(img, x, y).g;
        pure += v < 30 || v > 225;
      }
    return pure;
  };
  // The platform's defaults: point filtering, no mips.
  EXPECT_GT(extremes(), 48 * 48 * 9 / 10);
  device->setSamplerState(0, SamplerState::MipFilter, kFilterLinear);
  device->setSamplerState(0, SamplerState::MagFilter, kFilterLinear);
  device->setSamplerState(0, SamplerState::MinFilter, kFilterPoint);
  EXPECT_LT(extremes(), 48 * 48 / 10);
}

TEST_F(GlDeviceTest, BadResourcesAreRefusedAndBadDrawsDoNothing) {
  open(32, 32);
  ImageData broken;
  broken.width = 4;
  broken.height = 4;  // but no pixels
  EXPECT_FALSE(device->createTexture(broken));
  EXPECT_FALSE(device->createTexture(ImageData{}));
  MeshData data = quad(-1, -1, 1, 1, 2);
  data.subsets[0].indices.push_back(7);  // a corner that does not exist, and half a triangle
  MeshPtr mesh = device->createMesh(data);
  ASSERT_TRUE(mesh);
  clearTo(colorXrgb(0, 0, 0));
  device->drawSubset(*mesh, 0);
  device->drawSubset(*mesh, 5);  // no such subset
  EXPECT_TRUE(looksLike(at(device->readPixels(), 16, 16), {255, 255, 255}));
  // Resources may outlive the device.
  device.reset();
  mesh.reset();
}

// The software rasteriser takes fresh command memory for every frame. Once the first frames have
// run, drawing the same frame again must reuse memory the process already holds: memory handed
// back to the kernel and taken again costs a page fault for every 4 KiB, every frame. The heap
// settings that keep it are the program's (see rtest::renderApp), as in the game.
TEST_F(GlDeviceTest, RepeatedFramesDoNotKeepFaultingInFreshMemory) {
  open(640, 480);
  // Some 20,000 small triangles over the whole window: megabytes of binned commands a frame.
  MeshData many;
  many.subsets.push_back({});
  constexpr int kColumns = 100, kRows = 100;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col) {
      const float x0 = -1.4f + 2.8f * col / kColumns, y0 = -1.0f + 2.0f * row / kRows;
      const MeshData q = quad(x0, y0, x0 + 0.02f, y0 + 0.015f, 2);
      const uint32_t base = static_cast<uint32_t>(many.vertices.size());
      many.vertices.insert(many.vertices.end(), q.vertices.begin(), q.vertices.end());
      for (uint32_t i : q.subsets[0].indices) many.subsets[0].indices.push_back(base + i);
    }
  MeshPtr mesh = device->createMesh(many);
  ASSERT_TRUE(mesh);
  auto frame = [&] {
    device->beginScene();
    clearTo(colorXrgb(0, 0, 0));
    for (int pass = 0; pass < 2; ++pass) device->drawSubset(*mesh, 0);
    device->endScene();
    device->present();
    QGuiApplication::processEvents();
  };
  auto minorFaults = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
  };
  for (int i = 0; i < 10; ++i) frame();
  constexpr int kFrames = 20;
  const long before = minorFaults();
  for (int i = 0; i < kFrames; ++i) frame();
    // Hundreds a frame when the memory goes back and forth; next to none when it is kept.
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer's allocator is its own, with its own habits
  EXPECT_LT((minorFaults() - before) / kFrames, 20);
#else
  (void)before;
#endif
  // And the frame was drawn: the quads cover part of the window in white.
  const ImageData img = device->readPixels();
  int lit = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) lit += at(img, x, y).r > 128;
  EXPECT_GT(lit, img.width * img.height / 10);
}

// Drawn at half the size, the picture reaches the window scaled up either way: by a GL pass, or
// read back, scaled on the processor and put on the window through X shared memory. The window
// shows exactly the picture read back, the right way up, and the two ways agree within the
// rounding of their filters. Each way draws its own band colour, so a window still showing the
// other way's picture is caught.
TEST_F(GlDeviceTest, AtHalfScaleBothWaysOfScalingUpShowTheSamePictureOnTheWindow) {
  constexpr int kW = 320, kH = 200;
  open(kW, kH);
  struct Way {
    GlDevice::Upscaling upscaling;
    const char* name;
    Rgb band;
  };
  ImageData shown[2];
  for (const Way& way : {Way{GlDevice::Upscaling::GlPass, "GL pass", {255, 0, 0}},
                         Way{GlDevice::Upscaling::Processor, "processor", {0, 0, 255}}}) {
    SCOPED_TRACE(way.name);
    const bool processor = way.upscaling == GlDevice::Upscaling::Processor;
    device->setUpscaling(way.upscaling);
    device->setRenderScale(50);
    // Green with a band along the top and a quad off the middle: a picture with a top.
    clearTo(colorXrgb(0, 160, 0));
    device->clear({0, 0, kW, kH / 4}, kClearTarget,
                  colorXrgb(static_cast<uint8_t>(way.band.r), 0, static_cast<uint8_t>(way.band.b)),
                  1.0f, 0);
    draw(quad(0.1f, -0.3f, 0.5f, 0.1f, 2));
    const ImageData picture = device->readPixels();
    device->present();
    EXPECT_EQ(device->lastShownOnProcessor(), processor);
    QGuiApplication::processEvents();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, origin.x(), origin.y(), kW, kH)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.width(), kW);
    ASSERT_EQ(screen.height(), kH);
    int differing = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const QRgb p = screen.pixel(x, y);
        const Rgb want = at(picture, x, y);
        differing += qRed(p) != want.r || qGreen(p) != want.g || qBlue(p) != want.b;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(looksLike(at(picture, 5, 5), way.band));
    EXPECT_TRUE(looksLike(at(picture, 5, kH - 5), {0, 160, 0}));
    shown[processor] = picture;
  }
  // Below the bands, the two ways' pictures are the same within their filters' rounding.
  int worst = 0;
  const size_t below = static_cast<size_t>(kH / 4 + 2) * kW * 4;
  for (size_t i = below; i < shown[0].rgba.size(); ++i)
    worst = std::max(worst, std::abs(shown[0].rgba[i] - shown[1].rgba[i]));
  EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace kestrane
