// The whole game in this process, pictures blended between ticks: the pointer's motion reaches
// the picture before any tick has run, and the tick then takes exactly that turn; turning at a
// steady rate, every picture on the screen shows the view a step further on, the steps as even
// as the time between the pictures.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "app/platform/game_shell.h"
#include "base/world.h"
#include "game/player.h"
#include "render/platform/gl_window.h"
#include "render/platform/render_thread.h"

namespace kestrane {
namespace {

constexpr int kWaitMs = 20000;

void needQt() {
  static int argc = 1;
  static char name[] = "frames_between_ticks_real_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  new QApplication(argc, argv);
}

// Serves the window's events until `done` or the deadline.
bool serveUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kWaitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The game in this process plays from its data folder, as the real game does.
class FramesBetweenTicks : public testing::Test {
 protected:
  void SetUp() override {
    needQt();
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(KESTRANE_DATA_DIR), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_), 0); }

 private:
  char old_[4096] = {};
};

TEST_F(FramesBetweenTicks, APointerMovedBetweenTicksTurnsThePictureAtOnceAndTheTickTakesThatTurn) {
  GameShell shell;
  GameOptions options;
  options.window = WindowSize{800, 600};
  options.framePace = kScreenFramePace;
  options.mouseSensitivity = 1.5;
  options.invertLook = true;
  shell.form().useOptions(options, nullptr);
  ASSERT_TRUE(shell.start(false));
  RenderThread* renderer = shell.renderer();
  ASSERT_NE(renderer, nullptr);
  World& w = shell.world();
  QtHost& host = shell.host();

  shell.form().Button3Click();
  shell.form().Panel1Click();
  // Ticks come only from here, so that the motion is sure to fall between two of them.
  host.setTimerEnabled(TimerId::Timer1, false);
  const Bounds arena = host.bounds(Component::Panel1);
  host.setCursorPos(arenaCentre({arena.width, arena.height}));
  shell.form().Timer1Timer();
  const uint64_t frame = renderer->framesPosted();
  ASSERT_TRUE(renderer->waitForFrameShown(frame, kWaitMs));
  const float yaw = w.cameraYaw, pitch = w.cameraPitch;

  // The motion goes to the window under the pointer: the arena's, once it is on the screen.
  ASSERT_TRUE(serveUntil([&] { return shell.window().glWindow().isExposed(); }));
  QCursor::setPos(QCursor::pos() + QPoint(10, 4));
  // 10 and 4 pixels at one and a half times half a degree, the pitch inverted.
  const auto turned = [&] {
    const RenderThread::Shown shown = renderer->lastShown();
    return shown.frame == frame && shown.turn.yawDegrees != 0;
  };
  ASSERT_TRUE(serveUntil(turned)) << "no picture turned before the next tick";
  const RenderThread::Shown shown = renderer->lastShown();
  EXPECT_DOUBLE_EQ(shown.turn.yawDegrees, 7.5);
  EXPECT_DOUBLE_EQ(shown.turn.pitchDegrees, -3);

  shell.form().Timer1Timer();
  EXPECT_FLOAT_EQ(w.cameraYaw, static_cast<float>(yaw + shown.turn.yawDegrees));
  EXPECT_FLOAT_EQ(w.cameraPitch, static_cast<float>(pitch + shown.turn.pitchDegrees));
  // The tick has taken the motion: its own picture is drawn with no turn on top.
  ASSERT_TRUE(renderer->waitForFrameShown(frame + 1, kWaitMs));
  shell.form().leaveMatch();
}

// A picture in grey, a quarter of its size each way (a mean of each 4 x 4 block).
struct Grey {
  int width = 0, height = 0;
  std::vector<int> level;
  int at(int x, int y) const { return level[static_cast<size_t>(y) * width + x]; }
};

Grey quarter(const ImageData& picture) {
  Grey g{picture.width / 4, picture.height / 4, {}};
  g.level.assign(static_cast<size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height * 4; ++y)
    for (int x = 0; x < g.width * 4; ++x) {
      const size_t i = (static_cast<size_t>(y) * picture.width + x) * 4;
      g.level[static_cast<size_t>(y / 4) * g.width + x / 4] +=
          picture.rgba[i] + picture.rgba[i + 1] + picture.rgba[i + 2];
    }
  return g;
}

// How far (in pixels, to four) the later picture's contents stand to the left of the earlier
// one's: the shift, across and up or down (the eye may rise or fall meanwhile), that matches the
// middle of the two best. Turning right moves the view's contents left.
int shiftLeft(const ImageData& earlier, const ImageData& later) {
  const Grey a = quarter(earlier), b = quarter(later);
  const int reachX = a.width / 6, reachY = a.height / 8;
  long bestCost = -1;
  int best = 0;
  for (int dy = -reachY; dy <= reachY; ++dy)
    for (int dx = -reachX; dx <= reachX; ++dx) {
      long cost = 0;
      for (int y = a.height / 4; y < a.height * 3 / 4; ++y)
        for (int x = reachX; x < a.width - reachX; ++x)
          cost += std::abs(a.at(x + dx, y + dy) - b.at(x, y));
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        best = dx * 4;
      }
    }
  return best;
}

// Moves the pointer right by two pixels every 4 ms (about seven a tick, three and a half
// degrees), from a thread and an X connection of its own, so that the turning stays steady
// whatever the window's thread is busy with.
class SteadyPointer {
 public:
  SteadyPointer() : x_(xcb_connect(nullptr, nullptr)), thread_([this] { run(); }) {}
  ~SteadyPointer() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(x_);
  }

 private:
  void run() {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      xcb_warp_pointer(x_, XCB_NONE, XCB_NONE, 0, 0, 0, 0, 2, 0);
      xcb_flush(x_);
      next += std::chrono::milliseconds(4);
      std::this_thread::sleep_until(next);
    }
  }

  xcb_connection_t* x_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Turning {
  std::vector<RenderThread::Presented> pictures;  // in a row, as presented
  int ticks = 0;
};

// Plays "мясо" at `pace`, turning right at a steady rate, and keeps a run of pictures presented
// one after the other while it turns.
Turning turnSteadily(int32_t pace) {
  constexpr int kSettleTicks = 20;
  constexpr size_t kPictures = 24;
  Turning run;
  GameShell shell;
  GameOptions options;
  options.window = WindowSize{800, 600};
  options.framePace = pace;
  options.renderScale = kFullRenderScale;
  shell.form().useOptions(options, nullptr);
  if (!shell.start(false) || !shell.renderer()) {
    ADD_FAILURE() << "no graphics device drawing on a thread of its own";
    return run;
  }
  RenderThread& renderer = *shell.renderer();
  World& w = shell.world();
  MainWindow& window = shell.window();
  window.afterTick = [&] {
    ++run.ticks;
    w.playerHealth = 100;  // the gunmen may shoot; the view turns on
  };
  shell.form().Button3Click();
  shell.form().Panel1Click();
  if (!serveUntil([&] { return window.glWindow().isExposed(); })) {
    ADD_FAILURE() << "the arena never showed";
    return run;
  }
  const SteadyPointer turning;
  EXPECT_TRUE(serveUntil([&] { return run.ticks >= kSettleTicks; }));
  renderer.setCaptureOnPresent(true);
  renderer.takePresented();
  // A run of pictures in a row (one the drawing thread went past while this thread was busy
  // starts the run over).
  serveUntil([&] {
    for (RenderThread::Presented& p : renderer.takePresented()) {
      if (!run.pictures.empty() && p.drawn != run.pictures.back().drawn + 1) run.pictures.clear();
      run.pictures.push_back(std::move(p));
    }
    return run.pictures.size() >= kPictures;
  });
  renderer.setCaptureOnPresent(false);
  window.afterTick = nullptr;
  shell.form().leaveMatch();
  return run;
}

TEST_F(FramesBetweenTicks, TurningSteadilyEachPictureShowsTheViewAnEvenStepFurther) {
  for (const int32_t pace : {kScreenFramePace, kTickFramePace}) {
    SCOPED_TRACE(pace == kScreenFramePace ? "blended at the screen's pace" : "each tick once");
    const Turning run = turnSteadily(pace);
    ASSERT_GE(run.pictures.size(), 2u);
    // The view's speed across the screen between each picture and the next, in pixels a
    // millisecond.
    std::vector<double> speeds;
    int betweenTicks = 0;
    for (size_t i = 1; i < run.pictures.size(); ++i) {
      const RenderThread::Presented& a = run.pictures[i - 1];
      const RenderThread::Presented& b = run.pictures[i];
      if (b.shown.frame == a.shown.frame) ++betweenTicks;
      if (pace == kTickFramePace) {
        // Each a newer tick's own picture, as the tick recorded it (a tick's frame that a newer
        // one replaced before it was drawn is never drawn at all).
        EXPECT_GT(b.shown.frame, a.shown.frame) << "picture " << i;
        EXPECT_EQ(b.shown.turn.yawDegrees, 0) << "picture " << i;
      }
      EXPECT_TRUE(a.pixels.rgba != b.pixels.rgba) << "picture " << i << " repeats the one before";
      const int shift = shiftLeft(a.pixels, b.pixels);
      EXPECT_GT(shift, 0) << "picture " << i << " does not show the view further on";
      const double ms = std::chrono::duration<double, std::milli>(b.begun - a.begun).count();
      if (ms > 0) speeds.push_back(shift / ms);
    }
    // The timing: with the sanitizers' instrumentation a picture costs so much more that the
    // tick-first rule leaves next to no room between ticks, and the steps wander with it.
#if !defined(__SANITIZE_ADDRESS__)
    if (pace == kScreenFramePace) {
      EXPECT_GT(betweenTicks, 0) << "no picture between two ticks";
    }
    ASSERT_FALSE(speeds.empty());
    std::vector<double> sorted = speeds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    // Even steps: each as far as the time since the picture before says, within what the
    // pointer's own steps (a degree every 4 ms, told as the window's thread hears them) let
    // a step of a dozen milliseconds wander. One step may wander further: on a shared machine
    // the window's thread is now and then late to hear the pointer, and the next step makes
    // up for it.
    int uneven = 0;
    for (size_t i = 0; i < speeds.size(); ++i)
      if (speeds[i] < median / 4 || speeds[i] > median * 4) ++uneven;
    EXPECT_LE(uneven, 1) << "of " << speeds.size() << " steps";
#endif
  }
}

}  // namespace
}  // namespace kestrane
