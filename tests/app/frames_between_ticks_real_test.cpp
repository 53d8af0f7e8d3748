// The whole game in this process, pictures blended between ticks: the pointer's motion reaches
// the picture before any tick has run, and the tick then takes exactly that turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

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

TEST(FramesBetweenTicks, APointerMovedBetweenTicksTurnsThePictureAtOnceAndTheTickTakesThatTurn) {
  needQt();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(KESTRANE_DATA_DIR), 0);
  {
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
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
}  // namespace kestrane
