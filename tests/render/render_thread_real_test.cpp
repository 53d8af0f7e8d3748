// The tick records its frames and a thread of their own draws them: the picture must be the one
// the OpenGL device draws when the tick calls it directly, pixel for pixel.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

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

// A game core on its own window; `threaded` draws through the render thread (at a fixed `scale`,
// scaled up the `way` given), otherwise the tick draws on the device itself.
struct GameOnWindow {
  explicit GameOnWindow(bool threaded, int32_t scale = kFullRenderScale,
                        GlDevice::Upscaling way = GlDevice::Upscaling::GlPass)
      : files(KESTRANE_DATA_DIR),
        importer(KESTRANE_MESH_READER),
        meshes(importer),
        host(kWidth, kHeight) {
    rtest::showExposed(window, kWidth, kHeight);
    world.files = &files;
    world.meshReader = &meshes;
    world.audio = &audio;
    form = std::make_unique<TForm1>(
        world, host, host, [&, threaded, scale, way](int32_t w, int32_t h) {
          auto device = GlDevice::create(window, w, h);
          std::unique_ptr<GraphicsDevice> out;
          if (!device) return out;
          if (threaded) {
            device->setUpscaling(way);
            threadedDevice = device.get();
            renderer = std::make_unique<RenderThread>(std::move(device));
            renderer->setRenderScale(scale);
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
  GlDevice* threadedDevice = nullptr;  // the render thread's, asked only what it did
  std::unique_ptr<TForm1> form;
  bool started = false;
};

// The same "мясо" match, 40 ticks, drawn by the tick itself and by the render thread at `scale`;
// both newest pictures.
struct MeatPictures {
  ImageData direct, threaded;
};
void drawMeatBothWays(int32_t scale, GlDevice::Upscaling way, MeatPictures& out) {
  GameOnWindow direct(false), threaded(true, scale, way);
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
  EXPECT_EQ(threaded.renderer->renderScale(), scale);
  EXPECT_EQ(threaded.threadedDevice->lastShownOnProcessor(),
            scale < kFullRenderScale && way == GlDevice::Upscaling::Processor);
  out.direct = direct.picture();
  out.threaded = threaded.picture();
  ASSERT_EQ(out.direct.width, kWidth);
  ASSERT_EQ(out.threaded.width, kWidth);
  ASSERT_EQ(out.direct.height, out.threaded.height);
}

bool haveAssets() {
  return std::filesystem::exists(std::string(KESTRANE_DATA_DIR) + "/env5.x");
}

TEST(RenderThread, AMeatTickDrawnOnTheRenderThreadIsTheDirectPicturePixelForPixel) {
  if (!haveAssets()) GTEST_SKIP() << "no generated assets";
  rtest::renderApp();
  ASSERT_TRUE(QOpenGLContext::supportsThreadedOpenGL());
  MeatPictures p;
  ASSERT_NO_FATAL_FAILURE(drawMeatBothWays(kFullRenderScale, GlDevice::Upscaling::Processor, p));
  const ImageData& a = p.direct;
  const ImageData& b = p.threaded;
  size_t differing = 0, notSky = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    differing += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0;
    notSky += std::memcmp(&a.rgba[i], &a.rgba[0], 3) != 0;
  }
  EXPECT_EQ(differing, 0u);
  // A picture worth comparing: the arena, the gunmen and the sky, not one colour.
  EXPECT_GT(notSky, a.rgba.size() / 4 / 4);
}

// Blending pictures between ticks changes nothing at a tick's own time: once the newest tick's
// time has come, the picture on the screen is that tick's, exactly as the tick drew it, while
// the pictures before it were drawn between ticks as the view turned.
TEST(RenderThread, ABlendedPictureAtItsTicksOwnTimeIsTheTicksPicturePixelForPixel) {
  if (!haveAssets()) GTEST_SKIP() << "no generated assets";
  rtest::renderApp();
  GameOnWindow direct(false), blended(true);
  ASSERT_TRUE(direct.started);
  ASSERT_TRUE(blended.started);
  blended.renderer->setFramePace(kScreenFramePace);
  for (GameOnWindow* g : {&direct, &blended}) {
    g->form->Button3Click();
    g->form->Panel1Click();
    g->world.cameraYaw = 45;
  }
  uint32_t ms = 1000;
  constexpr uint64_t kTicks = 20;
  for (uint64_t i = 1; i <= kTicks; ++i, ms += 30) {
    for (GameOnWindow* g : {&direct, &blended}) {
      g->world.cameraYaw += 3;  // turning, so that every picture between ticks is new
      g->tick(ms);
    }
    // Each tick is shown at its own time before the next comes, as at the tick's pace.
    ASSERT_TRUE(blended.renderer->waitForFrameShown(i, kWaitMs));
  }
  EXPECT_GT(blended.renderer->framesDistinct(), kTicks) << "pictures were drawn between ticks";
  const ImageData a = direct.picture(), b = blended.picture();
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    differing += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0;
  EXPECT_EQ(differing, 0u);
}

// The mean difference per colour channel (of 255) between two pictures of one size, the second
// read `shift` pixels to the right.
double meanDifference(const ImageData& a, const ImageData& b, int shift = 0) {
  double total = 0;
  size_t count = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x + shift < a.width; ++x)
      for (int ch = 0; ch < 3; ++ch, ++count) {
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + ch;
        total += std::abs(a.rgba[i] - b.rgba[i + shift * 4]);
      }
  return total / static_cast<double>(count);
}

// Drawn at a fraction of the resolution and scaled up, the busiest picture keeps its look: the
// same things in the same places, only softer. The yardstick is the picture itself moved by one
// pixel, a change no player would see. Measured on this scene (mean difference per channel):
// moved one pixel 2.1; 75 % 2.7; 50 % 4.1 (at half size every edge is smeared over two pixels
// each way, about twice a one-pixel move); the scene against its own sky colour alone 40 and
// more. So up to three one-pixel moves is a picture that keeps its look, while a picture drawn
// in the wrong place, the wrong size or not at all is far beyond. Scaled up on the processor it
// is the same as by a GL pass.
TEST(RenderThread, AMeatTickDrawnAtAFractionOfTheSizeKeepsItsLook) {
  if (!haveAssets()) GTEST_SKIP() << "no generated assets";
  rtest::renderApp();
  for (const GlDevice::Upscaling way :
       {GlDevice::Upscaling::GlPass, GlDevice::Upscaling::Processor})
    for (int32_t scale : {75, 50}) {
      const char* wayName = way == GlDevice::Upscaling::GlPass ? "GL pass" : "processor";
      MeatPictures p;
      ASSERT_NO_FATAL_FAILURE(drawMeatBothWays(scale, way, p));
      const double scaled = meanDifference(p.direct, p.threaded);
      const double shifted = meanDifference(p.direct, p.direct, 1);
      std::printf("scale %d %% by %s: mean difference %.2f per channel; one pixel over: %.2f\n",
                  scale, wayName, scaled, shifted);
      EXPECT_LT(scaled, 3 * shifted) << scale << " % by " << wayName;
      EXPECT_GT(scaled, 0) << "the scaled picture was not drawn at " << scale << " % by "
                           << wayName;
    }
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

// A whole-window quad, drawn many times over: a frame that costs the software rasteriser more
// than a tick at this size, as every frame does on a very large display.
constexpr int kBigWidth = 1600, kBigHeight = 900;
constexpr int kOverdraw = 24;

MeshData wholeWindowQuad() {
  MeshData quad;
  quad.vertices = {{-1, -1, 0.5f, 0, 0, -1, 0, 1},
                   {-1, 1, 0.5f, 0, 0, -1, 0, 0},
                   {1, 1, 0.5f, 0, 0, -1, 1, 0},
                   {1, -1, 0.5f, 0, 0, -1, 1, 1}};
  quad.subsets.resize(1);
  quad.subsets[0].indices = {0, 1, 2, 0, 2, 3};
  return quad;
}

// The game's arena: a GL window inside a top-level window, drawn by a render thread (at the
// automatic scale, or at half the size scaled up on the processor), and a tick that makes and
// lets go of resources every time while most of its frames are replaced unseen.
struct BusyArena {
  explicit BusyArena(bool halfOnProcessor = false)
      // At half the size a quarter of the pixels: drawn four times as often, the frame costs
      // as much as the whole one.
      : overdraw(halfOnProcessor ? 4 * kOverdraw : kOverdraw) {
    top.resize(kBigWidth, kBigHeight);
    arena.setParent(&top);
    arena.resize(kBigWidth, kBigHeight);
    arena.show();
    top.show();
    rtest::waitUntilExposed(arena);
    auto device = GlDevice::create(arena, kBigWidth, kBigHeight);
    if (!device) return;
    device->setUpscaling(halfOnProcessor ? GlDevice::Upscaling::Processor
                                         : GlDevice::Upscaling::GlPass);
    drawing = device.get();
    renderer = std::make_unique<RenderThread>(std::move(device));
    if (halfOnProcessor) renderer->setRenderScale(50);
    recorder = renderer->makeRecorder();
    recorder->setRenderState(RenderState::Lighting, 0);
    recorder->setRenderState(RenderState::CullMode, kCullNone);
  }
  // One tick's frame, drawn with a texture and a mesh made for it; the ones the last tick made
  // go now, while a frame that names them may still wait or be drawn.
  void tick(uint8_t shade) {
    ImageData image;
    image.width = image.height = 4;
    image.rgba.assign(64, shade);
    TexturePtr texture = recorder->createTexture(image);
    MeshPtr mesh = recorder->createMesh(wholeWindowQuad());
    recorder->clear({0, 0, kBigWidth, kBigHeight}, kClearTarget | kClearZBuffer,
                    colorXrgb(0, 255, 0), 1.0f, 0);
    recorder->beginScene();
    recorder->setTexture(0, texture);
    for (int i = 0; i < overdraw; ++i) recorder->drawSubset(*mesh, 0);
    recorder->endScene();
    recorder->present();
    lastTexture = std::move(texture);
    lastMesh = std::move(mesh);
    QGuiApplication::processEvents();
  }
  // Ticks at the game's pace.
  void play(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      tick(static_cast<uint8_t>(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  const int overdraw;
  QWindow top;
  GlWindow arena;
  GlDevice* drawing = nullptr;  // the render thread's, asked only what it did
  std::unique_ptr<RenderThread> renderer;
  std::unique_ptr<GraphicsDevice> recorder;
  TexturePtr lastTexture;
  MeshPtr lastMesh;
};

TEST(RenderThread, ClosingTheWindowWhileFramesAreDroppedStopsTheDrawingOnItFirst) {
  rtest::renderApp();
  for (const bool halfOnProcessor : {false, true}) {
    SCOPED_TRACE(halfOnProcessor ? "at half the size, scaled up on the processor" : "automatic");
    BusyArena game(halfOnProcessor);
    ASSERT_NE(game.renderer, nullptr);
    game.tick(0);
    ASSERT_TRUE(game.renderer->waitForFramesDrawn(1, kWaitMs));  // the shaders are built
    game.play(40);
    ASSERT_GT(game.renderer->framesDropped(), 0u)
        << "the frames were meant to cost more than a tick";
    EXPECT_EQ(game.drawing->lastShownOnProcessor(), halfOnProcessor);
    // The program ends as quitting does: its windows close (their native surfaces go) while the
    // render thread is busy with a frame, and the tick still posts a few before the loop returns.
    game.tick(1);
    game.top.close();
    ASSERT_EQ(game.arena.handle(), nullptr);
    const uint64_t drawnAtClose = game.renderer->framesDrawn();
    for (int i = 0; i < 3; ++i) game.tick(2);
    game.lastTexture.reset();
    game.lastMesh.reset();
    game.recorder.reset();
    game.renderer->stop();
    // Nothing was drawn on the surface once it was gone: not the frames that came after, nor the
    // one waiting at the stop.
    EXPECT_EQ(game.renderer->framesDrawn(), drawnAtClose);
  }
}

TEST(RenderThread, AWindowShownAgainIsDrawnOnAgain) {
  rtest::renderApp();
  BusyArena game;
  ASSERT_NE(game.renderer, nullptr);
  game.renderer->setCaptureOnPresent(true);
  game.play(3);
  game.top.close();
  game.arena.show();
  game.top.show();
  rtest::waitUntilExposed(game.arena);
  ASSERT_TRUE(game.arena.isExposed());
  const uint64_t drawn = game.renderer->framesDrawn();
  game.tick(255);
  ASSERT_TRUE(game.renderer->waitForFramesDrawn(drawn + 1, kWaitMs));
  // The new surface shows the new frame: the white texture over the whole window.
  const ImageData picture = game.renderer->lastPresentedFrame();
  ASSERT_EQ(picture.width, kBigWidth);
  const size_t middle = (static_cast<size_t>(kBigHeight / 2) * kBigWidth + kBigWidth / 2) * 4;
  EXPECT_EQ(picture.rgba[middle], 255);
  EXPECT_EQ(picture.rgba[middle + 1], 255);
  EXPECT_EQ(picture.rgba[middle + 2], 255);
}

// A window that goes to the full screen and back, as F11 does, drawn at half the size: a top-level
// window with the arena's GL window filling it.
struct ResizedArena {
  // At the screen's top left at `size`, shown unless `show` is false, with its device made and
  // nothing drawn yet.
  explicit ResizedArena(QSize size, bool show = true,
                        GlDevice::Upscaling way = GlDevice::Upscaling::GlPass) {
    top.setPosition(0, 0);
    top.resize(size);
    arena.setParent(&top);
    arena.resize(size);
    if (show) showNow();
    device = GlDevice::create(arena, size.width(), size.height());
    if (device) device->setUpscaling(way);
    drawing = device.get();
  }
  void showNow() {
    arena.show();
    top.show();
    rtest::waitUntilExposed(arena);
  }
  void startDrawing(int32_t scale) {
    renderer = std::make_unique<RenderThread>(std::move(device));
    renderer->setRenderScale(scale);
    recorder = renderer->makeRecorder();
  }
  // What the window's thread does on F11: the window takes its new size, then the drawing side
  // is told.
  void resize(QSize size) {
    top.resize(size);
    arena.resize(size);
    renderer->resize(size.width(), size.height());
  }
  // One tick's frame: the whole arena in one colour; returns once it has been drawn.
  bool drawFrame(uint32_t color) {
    const uint64_t drawn = renderer->framesDrawn();
    recorder->clear({0, 0, arena.width(), arena.height()}, kClearTarget | kClearZBuffer, color,
                    1.0f, 0);
    recorder->present();
    return renderer->waitForFramesDrawn(drawn + 1, kWaitMs);
  }
  // The pixels of the arena's window on the screen that are not `color`, and the first of them.
  struct Misses {
    int count = 0;
    QPoint first;
  };
  Misses missesOnScreen(QRgb color) const {
    const QPoint at = arena.mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, at.x(), at.y(), arena.width(), arena.height())
                            .toImage();
    Misses misses;
    if (shot.width() != arena.width() || shot.height() != arena.height()) {
      misses.count = arena.width() * arena.height();
      return misses;
    }
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xffffff) != (color & 0xffffff) && misses.count++ == 0)
          misses.first = {x, y};
    return misses;
  }

  QWindow top;
  GlWindow arena;
  std::unique_ptr<GlDevice> device;
  GlDevice* drawing = nullptr;  // the device, asked only what it did once the thread has it
  std::unique_ptr<RenderThread> renderer;
  std::unique_ptr<GraphicsDevice> recorder;
};

const QSize kWindowed{700, 450}, kFullScreen{1400, 900};

TEST(RenderThread, EveryFrameAfterAResizeAtHalfScaleFillsTheNewSize) {
  rtest::renderApp();
  for (const GlDevice::Upscaling way :
       {GlDevice::Upscaling::GlPass, GlDevice::Upscaling::Processor}) {
    const bool processor = way == GlDevice::Upscaling::Processor;
    SCOPED_TRACE(processor ? "scaled up on the processor" : "scaled up by a GL pass");
    ResizedArena game(kWindowed, true, way);
    ASSERT_NE(game.device, nullptr);
    game.startDrawing(50);
    ASSERT_TRUE(game.drawFrame(colorXrgb(0, 0, 255)));
    for (int change = 1; change <= 20; ++change) {
      const QSize size = change % 2 ? kFullScreen : kWindowed;
      const uint8_t shade = static_cast<uint8_t>(change * 12);
      game.resize(size);
      // No event of the window's is served until the frame has been seen: the first frame after
      // the change knows the window only from what the resize told it.
      ASSERT_TRUE(game.drawFrame(colorXrgb(shade, 255 - shade, 0)));
      EXPECT_EQ(game.renderer->renderScale(), 50);
      EXPECT_EQ(game.drawing->lastShownOnProcessor(), processor);
      const ResizedArena::Misses misses = game.missesOnScreen(qRgb(shade, 255 - shade, 0));
      EXPECT_EQ(misses.count, 0) << "change " << change << " to " << size.width() << " x "
                                 << size.height() << ": the first pixel not drawn at ("
                                 << misses.first.x() << ", " << misses.first.y() << ")";
      QGuiApplication::processEvents();
    }
  }
}

TEST(RenderThread, AWindowShownOnlyAfterItsDeviceIsMadeIsDrawnOnOnceItShows) {
  rtest::renderApp();
  ResizedArena game(kWindowed, false);
  ASSERT_NE(game.device, nullptr);
  ASSERT_FALSE(game.arena.isExposed());
  game.startDrawing(50);
  ASSERT_TRUE(game.drawFrame(colorXrgb(0, 0, 255)));
  game.showNow();
  ASSERT_TRUE(game.arena.isExposed());
  // The drawing side heard of it: the next frame is on the screen.
  ASSERT_TRUE(game.drawFrame(colorXrgb(255, 0, 255)));
  EXPECT_EQ(game.missesOnScreen(qRgb(255, 0, 255)).count, 0);
}

}  // namespace
}  // namespace kestrane
