// The scene's set-up and the opening of every frame, observed through a recording device.
#include "render/scene.h"

#include <gtest/gtest.h>

#include "base/world.h"
#include "render/model.h"
#include "render/render_test_util.h"
#include "support/game_fixture.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

// This size is what openFrame() is given, and the clear rectangle 0,0,1024,768 expected below
// comes from it.
constexpr Size kArena{1024, 768};

// Holds a world that draws into a recording device. `loading` is built on `world`, so it is
// declared after it and destroyed before it. It stays null until a test calls filesFrom(), because
// the tests need different folders or none.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    world.host = &host;
    auto d = std::make_unique<RecordingDevice>();
    // The plain pointer is taken before the move: afterwards `d` is empty and the world owns the
    // device, which `device` merely observes.
    device = d.get();
    world.device = std::move(d);
  }
  // The world's files from `folder`.
  void filesFrom(const std::string& folder) {
    loading = std::make_unique<TestLoading>(world, folder);
  }
  World world;
  std::unique_ptr<TestLoading> loading;
  ScriptedHost host;
  RecordingDevice* device = nullptr;
};

TEST_F(Scene, OpenFrameClearsToTheSkyDrawsTheArenaUnlitThenLightsUp) {
  filesFrom(rtest::renderFixture());
  loadModel(world, world.envModel, "two_materials.x");
  // Loading the model has already made device calls; dropping them lets the comparison start at
  // openFrame()'s own first call.
  device->clearRecords();
  openFrame(world, kArena);
  // The device gives out the texture ids, so they are read back instead of being written into the
  // expected list. The cast to a reference throws if a texture is not a recorded one, which ends
  // the test there.
  const std::string tex0 = std::to_string(
      dynamic_cast<RecordingDevice::RecordedTexture&>(*world.envModel.textures[0]).id);
  const std::string tex1 = std::to_string(
      dynamic_cast<RecordingDevice::RecordedTexture&>(*world.envModel.textures[1]).id);
  // The order matters as much as the calls: lighting goes off before the first subset and comes
  // back on after the last, and each subset gets its material and texture before its draw.
  const std::vector<std::string> expected = {
      "clear 0,0,1024,768 flags=3 color=ffbdefff z=1 stencil=0",
      "beginScene",
      "setRenderState Lighting 0",
      "setRenderState CullMode 1",
      "setTransform World 0 -0.5 0",
      "setMaterial",
      "setTexture 0 " + tex0,
      "drawSubset mesh=1 subset=0",
      "setMaterial",
      "setTexture 0 " + tex1,
      "drawSubset mesh=1 subset=1",
      "setRenderState Lighting 1",
  };
  EXPECT_EQ(device->calls, expected);
  // The recorded setTransform line shows three numbers of the matrix. The diagonal is checked here
  // as well: four ones mean the arena is moved down by 0.5 and not scaled.
  const Matrix& m = device->transforms[TransformState::World];
  EXPECT_EQ(m._11, 1.0f);
  EXPECT_EQ(m._22, 1.0f);
  EXPECT_EQ(m._33, 1.0f);
  EXPECT_EQ(m._44, 1.0f);
  // Lighting is on again once openFrame() returns, so the device's state then proves nothing about
  // the draws; each draw record carries the lighting it was made with.
  for (const auto& d : device->draws) EXPECT_FALSE(d.lighting);
}

TEST_F(Scene, OpenFrameWithNoArenaStillOpensTheScene) {
  // No files are loaded here, so the arena model is still as the world was constructed.
  openFrame(world, kArena);
  EXPECT_EQ(device->callsStartingWith("drawSubset").size(), 0u);
  EXPECT_EQ(device->callsStartingWith("beginScene").size(), 1u);
  EXPECT_EQ(device->renderStates[RenderState::Lighting], 1u);
}

TEST_F(Scene, BothLightsAreSetAndEnabledWithTheirTable) {
  setupLights(world);
  EXPECT_EQ(device->calls, (std::vector<std::string>{"setLight 0", "lightEnable 0 1", "setLight 1",
                                                     "lightEnable 1 1"}));
  struct Expected {
    float diffuse[4], specular[4], ambient[4], position[3];
  };
  // The channels in a row are not always equal: the second light's specular has 0.11 as alpha and
  // 0.011 elsewhere. That is why every channel is compared on its own.
  const Expected table[2] = {
      {{0.81f, 0.81f, 0.81f, 0.81f},
       {0.51f, 0.51f, 0.51f, 0.51f},
       {0.31f, 0.31f, 0.31f, 0.31f},
       {0, -300, 100}},
      {{0.021f, 0.021f, 0.021f, 0.021f},
       {0.011f, 0.011f, 0.011f, 0.11f},
       {0.0031f, 0.0031f, 0.0031f, 0.0031f},
       {0, 300, -100}},
  };
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Light& l = device->lights[i];
    const Expected& e = table[i];
    EXPECT_EQ(l.type, LightType::Point);
    const ColorValue* colours[3] = {&l.diffuse, &l.specular, &l.ambient};
    const float* want[3] = {e.diffuse, e.specular, e.ambient};
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(colours[c]->r, want[c][0]);
      EXPECT_EQ(colours[c]->g, want[c][1]);
      EXPECT_EQ(colours[c]->b, want[c][2]);
      EXPECT_EQ(colours[c]->a, want[c][3]);
    }
    EXPECT_EQ(l.position.x, e.position[0]);
    EXPECT_EQ(l.position.y, e.position[1]);
    EXPECT_EQ(l.position.z, e.position[2]);
    EXPECT_EQ(l.range, 15000.0f);
    EXPECT_EQ(l.attenuation0, 3.0f);
    EXPECT_EQ(l.attenuation1, 0.0f);
    // With the usual point-light divisor a0 + a1*d + a2*d*d, the origin is at d*d = 300*300 +
    // 100*100 = 100000 from either light, so the divisor is 3 + 0 + 1 = 4 and a quarter of the
    // light arrives.
    EXPECT_EQ(l.attenuation2, 0.00001f);
    // A point light uses neither direction nor cone, so these fields must stay at zero.
    EXPECT_EQ(l.direction.x, 0.0f);
    EXPECT_EQ(l.direction.y, 0.0f);
    EXPECT_EQ(l.direction.z, 0.0f);
    EXPECT_EQ(l.falloff, 0.0f);
    EXPECT_EQ(l.theta, 0.0f);
    EXPECT_EQ(l.phi, 0.0f);
    EXPECT_TRUE(device->lightsEnabled[i]);
  }
  // No other lighting state: lighting stays as the device left it.
  EXPECT_EQ(device->callsStartingWith("setRenderState").size(), 0u);
}

TEST_F(Scene, StartupLoadsTheSceneFilesAndAnEmptyVectorTextureWhenItIsMissing) {
  // The folder has no files, so every load below takes its failure path. Capturing starts before
  // the loading object is made, and so covers the messages of all the steps.
  rtest::ScratchDir empty;
  ::testing::internal::CaptureStderr();
  filesFrom(empty.path());
  loadVectorTexture(world);
  loadSceneModels(world);
  loadGunmanAnimation(world);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(world.vectorTexture);
  for (const char* f : {"env5.x", "hand.x", "one.x", "_brask1.x", "_brask7.x", "_braskd.x"})
    EXPECT_NE(said.find(f), std::string::npos) << f;
  // The frame count checked next is 7, so a message naming an eighth file would mean that the
  // loader ran past the last frame.
  EXPECT_EQ(said.find("_brask8.x"), std::string::npos);
  EXPECT_EQ(world.gunmanAnim.frameCount, 7);
  EXPECT_EQ(world.envModel.count, 0);
  openFrame(world, kArena);  // draws no arena, and nothing breaks
  EXPECT_EQ(device->draws.size(), 0u);
}

TEST_F(Scene, StartupGivesEachStaticModelItsOwnCapacity) {
  rtest::ScratchDir dir;
  // The same mesh goes in under three names, so any difference between the models below comes from
  // their capacities and not from their data.
  for (const char* f : {"env5.x", "hand.x", "one.x"})
    dir.write(f, rtest::readBytes(rtest::renderFixture("eighteen.x")));
  dir.write("red.bmp", rtest::readBytes(rtest::renderFixture("red.bmp")));
  dir.write("vec.tga", rtest::readBytes(rtest::renderFixture("quarter.tga")));
  filesFrom(dir.path());
  loadVectorTexture(world);
  loadSceneModels(world);
  // An assertion that stops the test, since the next line dereferences the texture.
  ASSERT_TRUE(world.vectorTexture);
  EXPECT_EQ(dynamic_cast<RecordingDevice::RecordedTexture&>(*world.vectorTexture).image.width, 4);
  EXPECT_EQ(world.envModel.count, 18);
  EXPECT_EQ(world.handModel.count, 18);
  EXPECT_EQ(world.bulletModel.count, 18);
  // The texture list has a fixed length that does not follow the count of 18. The arena's 101
  // slots hold all the textures, so slot 17 is filled and 18 is empty; the hand's 11 slots end at
  // index 10, which is filled, while the count still says 18.
  EXPECT_EQ(world.envModel.textures.size(), 101u);
  EXPECT_EQ(world.handModel.textures.size(), 11u);
  EXPECT_TRUE(world.envModel.textures[17]);
  EXPECT_FALSE(world.envModel.textures[18]);
  EXPECT_TRUE(world.handModel.textures[10]);
}

}  // namespace
}  // namespace kestrane
