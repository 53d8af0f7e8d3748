// The tick records its frames and a thread of their own draws them: the picture must be the one
// the OpenGL device draws when the tick calls it directly, pixel for pixel.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <cstring>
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
#include "render/platform/render_thread.h"
#include "render/x_file.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kWaitMs = 20000;

// A game core on its own window; `threaded` draws through the render thread, otherwise the tick
// draws on the device itself.
struct GameOnWindow {
  explicit GameOnWindow(bool threaded)
      : files(KESTRANE_DATA_DIR),
        importer(KESTRANE_MESH_READER),
        meshes(importer),
        host(kWidth, kHeight) {
    rtest::showExposed(window, kWidth, kHeight);
    world.files = &files;
    world.meshReader = &meshes;
    world.audio = &audio;
    form = std::make_unique<TForm1>(world, host, host, [&, threaded](int32_t w, int32_t h) {
      auto device = GlDevice::create(window, w, h);
      std::unique_ptr<GraphicsDevice> out;
      if (!device) return out;
      if (threaded) {
        renderer = std::make_unique<RenderThread>(std::move(device));
        renderer->setCaptureOnPresent(true);
        out = renderer->makeRecorder();
      } else {
        direct = device.get();
        direct->setCaptureOnPresent(true);
        out = std::move(device);
      }
      return out;
    });
    started = form->FormCreate();
  }
  ~GameOnWindow() {
    if (started) form->FormDestroy();
    renderer.reset();
  }
  void tick(uint32_t ms) {
    const Point o = host.clientOrigin();
    const Bounds p = host.bounds(Component::Panel1);
    host.moveCursor({o.x + p.left + p.width / 2, o.y + p.top + p.height / 2});
    host.setTick(ms);
    form->Timer1Timer();
  }
  ImageData picture() {
    if (direct) return direct->lastPresentedFrame();
    return renderer->lastPresentedFrame();
  }

  GlWindow window;
  World world;
  DataFolder files;
  MeshReaderProcess importer;
  MeshReader meshes;
  ScriptedHost host;
  NullAudioBackend audio;
  std::unique_ptr<RenderThread> renderer;
  GlDevice* direct = nullptr;
  std::unique_ptr<TForm1> form;
  bool started = false;
};

TEST(RenderThread, AMeatTickDrawnOnTheRenderThreadIsTheDirectPicturePixelForPixel) {
  if (!std::filesystem::exists(std::string(KESTRANE_DATA_DIR) + "/env5.x"))
    GTEST_SKIP() << "no generated assets";
  rtest::renderApp();
  ASSERT_TRUE(QOpenGLContext::supportsThreadedOpenGL());
  GameOnWindow direct(false), threaded(true);
  ASSERT_TRUE(direct.started);
  ASSERT_TRUE(threaded.started);
  for (GameOnWindow* g : {&direct, &threaded}) {
    g->form->Button3Click();  // "мясо": six gunmen, their shots, the subject
    g->form->Panel1Click();
    g->world.cameraYaw = 45;  // facing the gunmen
  }
  // Ticks until the clones have fired, so shots are in the picture too.
  uint32_t ms = 1000;
  for (int i = 0; i < 40; ++i, ms += 30) {
    direct.tick(ms);
    threaded.tick(ms);
  }
  ASSERT_TRUE(threaded.renderer->waitForFramesDrawn(1, kWaitMs));
  // The newest frame: wait until the thread has drawn what was posted last.
  const uint64_t posted = 40;
  while (threaded.renderer->framesDrawn() + threaded.renderer->framesDropped() < posted)
    ASSERT_TRUE(
        threaded.renderer->waitForFramesDrawn(threaded.renderer->framesDrawn() + 1, kWaitMs));
  const ImageData a = direct.picture();
  const ImageData b = threaded.picture();
  ASSERT_EQ(a.width, kWidth);
  ASSERT_EQ(b.width, kWidth);
  ASSERT_EQ(a.height, b.height);
  size_t differing = 0, notSky = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    differing += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0;
    notSky += std::memcmp(&a.rgba[i], &a.rgba[0], 3) != 0;
  }
  EXPECT_EQ(differing, 0u);
  // A picture worth comparing: the arena, the gunmen and the sky, not one colour.
  EXPECT_GT(notSky, a.rgba.size() / 4 / 4);
}

TEST(RenderThread, StopDrawsWhatWaitsThenFreesEverythingOnTheWindowsThread) {
  rtest::renderApp();
  GlWindow window;
  rtest::showExposed(window, 64, 64);
  auto device = GlDevice::create(window, 64, 64);
  ASSERT_NE(device, nullptr);
  RenderThread renderer(std::move(device));
  std::unique_ptr<GraphicsDevice> recorder = renderer.makeRecorder();
  ImageData image;
  image.width = image.height = 2;
  image.rgba.assign(16, 200);
  TexturePtr texture = recorder->createTexture(image);
  for (int i = 0; i < 5; ++i) {
    recorder->clear({}, kClearTarget | kClearZBuffer, colorXrgb(0, 255, 0), 1.0f, 0);
    recorder->setTexture(0, texture);
    recorder->present();
  }
  texture.reset();
  recorder.reset();
  renderer.stop();
  // Every frame posted was drawn or replaced by a newer one; the last one was drawn.
  EXPECT_EQ(renderer.framesDrawn() + renderer.framesDropped(), 5u);
  EXPECT_GE(renderer.framesDrawn(), 1u);
  renderer.stop();  // a second stop does nothing
}

}  // namespace
}  // namespace kestrane
