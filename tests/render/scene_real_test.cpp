// The game's own start-up and frame tick, with the generated assets, drawn by the OpenGL device:
// the picture a player sees at the start of a duel.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <memory>

#include "app/form.h"
#include "base/audio_backend.h"
#include "base/platform/data_folder.h"
#include "base/world.h"
#include "render/gl_window_fixture.h"
#include "render/platform/gl_device.h"
#include "render/platform/gl_window.h"
#include "render/platform/mesh_reader_process.h"
#include "render/render_test_util.h"
#include "render/x_file.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

struct Colour {
  int r, g, b;
};

bool isSky(Colour c) {
  return c.r == 189 && c.g == 239 && c.b == 255;
}

TEST(GameOnOpenGl, DuelStartsWithTheArenaUnderTheSkyAndTheGunmanOnTheFloor) {
  const std::string data = KESTRANE_DATA_DIR;
  if (!std::filesystem::exists(data + "/env5.x")) GTEST_SKIP() << "no generated assets in " << data;
  rtest::renderApp();
  constexpr int kWidth = 800, kHeight = 600;
  GlWindow window;
  rtest::showExposed(window, kWidth, kHeight);

  World world;
  // The game's own file port and mesh reader.
  DataFolder files(data);
  MeshReaderProcess importer(KESTRANE_MESH_READER);
  MeshReader meshes(importer);
  world.files = &files;
  world.meshReader = &meshes;
  ScriptedHost host(kWidth, kHeight);
  NullAudioBackend audio;
  world.audio = &audio;
  GlDevice* device = nullptr;
  TForm1 form(world, host, host, [&](int32_t w, int32_t h) -> std::unique_ptr<GraphicsDevice> {
    auto d = GlDevice::create(window, w, h);
    device = d.get();
    return d;
  });
  ASSERT_TRUE(form.FormCreate());
  ASSERT_NE(device, nullptr);
  ASSERT_GT(world.envModel.count, 0);
  ASSERT_GT(world.gunmanAnim.frames[0].count, 0);
  device->setCaptureOnPresent(true);

  form.Button1Click();  // "1 на 1"
  form.Panel1Click();
  // The cursor at the panel's centre reads as no mouse movement.
  const Point origin = host.clientOrigin();
  const Bounds panel = host.bounds(Component::Panel1);
  host.moveCursor(
      {origin.x + panel.left + panel.width / 2, origin.y + panel.top + panel.height / 2});
  // Turn to face the gunman: he starts at (7, 0, 7), the player at (-7, 0, -7).
  world.cameraYaw = 45;
  host.setTick(1001);
  form.Timer1Timer();
  const ImageData frame = device->lastPresentedFrame();
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  QImage(frame.rgba.data(), frame.width, frame.height, QImage::Format_RGBA8888)
      .save(QString::fromStdString(std::string(KESTRANE_DATA_DIR) + "/../render_duel_start.png"));
  auto at = [&](int x, int y) {
    const uint8_t* p = frame.rgba.data() + (static_cast<size_t>(y) * frame.width + x) * 4;
    return Colour{p[0], p[1], p[2]};
  };
  auto skyShare = [&](int top, int bottom) {
    int sky = 0, all = 0;
    for (int y = top; y < bottom; y += 4)
      for (int x = 0; x < kWidth; x += 4, ++all) sky += isSky(at(x, y));
    return double(sky) / all;
  };
  // Sky fills much of the top rows, none of the floor at the bottom.
  EXPECT_GT(skyShare(0, 40), 0.2);
  EXPECT_LT(skyShare(kHeight - 60, kHeight), 0.01);

  // The same view with the gunman taken far behind the player: what changes in the middle of
  // the screen is the gunman.
  world.gunmanPos = {-20, 0, -20};
  host.setTick(1031);
  form.Timer1Timer();
  const ImageData without = device->lastPresentedFrame();
  int changed = 0;
  for (size_t i = 0; i < frame.rgba.size(); i += 4) {
    const size_t pixel = i / 4;
    const int x = static_cast<int>(pixel % kWidth), y = static_cast<int>(pixel / kWidth);
    if (x < kWidth / 3 || x > 2 * kWidth / 3 || y < kHeight / 4 || y > 3 * kHeight / 4) continue;
    changed += frame.rgba[i] != without.rgba[i] || frame.rgba[i + 1] != without.rgba[i + 1];
  }
  EXPECT_GT(changed, 200);
  form.FormDestroy();
}

}  // namespace
}  // namespace kestrane
