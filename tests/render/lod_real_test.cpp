// The cut bodies look as the whole ones: the busiest "мясо" view (six gunmen, each in another
// frame of the walk, one fallen, the subject, 150 shots and both vectors) drawn by the OpenGL
// device with every face of every body, and again with the far bodies' hidden faces left out.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "base/platform/data_folder.h"
#include "base/world.h"
#include "game/unit.h"
#include "render/gl_window_fixture.h"
#include "render/lod.h"
#include "render/model.h"
#include "render/platform/gl_device.h"
#include "render/platform/gl_window.h"
#include "render/platform/mesh_reader_process.h"
#include "render/scene.h"
#include "render/x_file.h"

namespace kestrane {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kShooters = 6, kShots = 25, kSegments = 30;

Matrix scaledAt(float scale, float x, float y, float z) {
  Matrix m = matrixTranslation(x, y, z);
  m._11 = m._22 = m._33 = scale;
  return m;
}

TEST(CutBodiesOnOpenGl, TheBusiestViewLooksAsWithEveryFaceDrawn) {
  const std::string data = KESTRANE_DATA_DIR;
  if (!std::filesystem::exists(data + "/env5.x")) GTEST_SKIP() << "no generated assets in " << data;
  rtest::renderApp();
  GlWindow window;
  rtest::showExposed(window, kWidth, kHeight);

  World w;
  DataFolder files(data);
  MeshReaderProcess importer(KESTRANE_MESH_READER);
  MeshReader meshes(importer);
  w.files = &files;
  w.meshReader = &meshes;
  auto created = GlDevice::create(window, kWidth, kHeight);
  ASSERT_NE(created, nullptr);
  GlDevice& gl = *created;
  w.device = std::move(created);
  gl.setTransform(TransformState::Projection,
                  matrixPerspectiveFovLH(3.1415927f / 3.0f, float(kWidth) / kHeight, 0.1f, 2000));
  gl.setRenderState(RenderState::Lighting, 0);
  loadVectorTexture(w);
  setupLights(w);
  loadSceneModels(w);
  loadGunmanAnimation(w);
  tanimodel subject;
  ASSERT_TRUE(loadAnimation(w, subject, 1, "_tree"));
  for (int f = 0; f <= w.gunmanAnim.frameCount; ++f) ASSERT_TRUE(w.gunmanAnim.frames[f].cut);

  // The player at a match's start, facing the middle of the arena; the gunmen in an arc ahead.
  const float eyeX = -7, eyeZ = -7, yaw = 45 / 57.0f;
  w.viewMatrix = matrixMultiply(matrixTranslation(-eyeX, 0, -eyeZ), matrixRotationY(-yaw));
  const Matrix camera = matrixInverse(w.viewMatrix);
  gl.setTransform(TransformState::View, w.viewMatrix);
  const float fx = std::sin(yaw), fz = std::cos(yaw), rx = fz, rz = -fx;

  int cutDraws = 0;
  auto frame = [&](bool cut) {
    gl.setSamplerState(0, SamplerState::MipFilter, kFilterLinear);
    gl.setSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    gl.setSamplerState(0, SamplerState::MinFilter, kFilterPoint);
    gl.setRenderState(RenderState::AlphaBlendEnable, 1);
    gl.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    gl.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    openFrame(w, {kWidth, kHeight});
    auto body = [&](tanimodel& anim, const Matrix& pose, int frameIndex) {
      gl.setTransform(TransformState::World, pose);
      const Vector3 eye = eyeInModel(w.viewMatrix, pose);
      cutDraws += cut && lodViewCone(eye) >= 0;
      if (frameIndex == anim.frameCount) {  // fallen
        const tmodel& dead = anim.frames[frameIndex];
        cut ? drawModelFrom(gl, dead, eye) : drawModel(gl, dead);
        return;
      }
      anim.frameTick = frameIndex * 10;
      cut ? drawAnimationFrom(gl, anim, eye) : drawAnimation(gl, anim);
    };
    for (int s = 0; s < kShooters; ++s) {
      const float d = 5.0f + s * 1.5f, side = (s - 2.5f) * 1.6f;
      const float ux = eyeX + fx * d + rx * side, uz = eyeZ + fz * d + rz * side;
      // Each gunman in another frame of the walk, the last one fallen.
      const int frameIndex = s == kShooters - 1 ? w.gunmanAnim.frameCount : s;
      body(w.gunmanAnim, unitPose(ux, kUnitRestHeight, uz, yaw + 3.14), frameIndex);
      for (int k = 1; k <= kShots; ++k) {
        const float t = k / float(kShots + 1);
        gl.setTransform(TransformState::World,
                        scaledAt(0.03f, ux + (eyeX - ux) * t, -0.3f, uz + (eyeZ - uz) * t));
        drawModel(gl, w.bulletModel);
      }
    }
    body(subject, unitPose(eyeX + fx * 4 - rx * 2, kUnitRestHeight, eyeZ + fz * 4 - rz * 2, 0), 0);
    for (int side : {1, -1})
      for (int i = 1; i <= kSegments; ++i) {
        const float x = side * 0.5f + std::sin(i) / 19;
        const float y = 0.6f - float((15 - i) * (15 - i)) / 400;
        drawVectorSegment(w, matrixMultiply(segmentMatrix(x, y, i / 5.0f), camera));
      }
    gl.setCaptureOnPresent(true);
    gl.endScene();
    gl.present();
    gl.setCaptureOnPresent(false);
    return gl.lastPresentedFrame();
  };
  const ImageData whole = frame(false);
  const ImageData cut = frame(true);
  EXPECT_EQ(cutDraws, kShooters + 1);  // every body was far enough to be cut
  ASSERT_EQ(whole.rgba.size(), cut.rgba.size());
  ASSERT_EQ(whole.rgba.size(), size_t(kWidth) * kHeight * 4);
  const std::string folder = data + "/../";
  QImage(whole.rgba.data(), kWidth, kHeight, QImage::Format_RGBA8888)
      .save(QString::fromStdString(folder + "lod_whole_bodies.png"));
  QImage(cut.rgba.data(), kWidth, kHeight, QImage::Format_RGBA8888)
      .save(QString::fromStdString(folder + "lod_cut_bodies.png"));

  // Where a body's front and back lie within one step of the 16-bit depth buffer, the face drawn
  // last wins the tie; without the back faces the front one shows there. Those few pixels on the
  // bodies' outlines may change, by little: both faces wear the same texture and most of their
  // colour is the material's own glow.
  constexpr int kMostPixelsChanged = 20;   // of about 2 million (1 measured)
  constexpr int kLargestChannelStep = 24;  // of 255 (5 measured)
  int changed = 0, largest = 0;
  for (size_t i = 0; i < whole.rgba.size(); i += 4) {
    int step = 0;
    for (int c = 0; c < 3; ++c)
      step = std::max(step, std::abs(whole.rgba[i + c] - cut.rgba[i + c]));
    changed += step > 0;
    largest = std::max(largest, step);
  }
  std::printf("lod: %d pixels changed, largest channel step %d\n", changed, largest);
  EXPECT_LE(changed, kMostPixelsChanged);
  EXPECT_LE(largest, kLargestChannelStep);
}

}  // namespace
}  // namespace kestrane
