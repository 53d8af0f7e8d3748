// The window's surface passes between the window's thread and the drawing thread: a drawing side
// that answers lets go before the window's thread goes on; one that does not answer cannot hang
// the window.
#include "render/surface_hand_over.h"

#include <gtest/gtest.h>

#include <thread>

#include "render/frame_recorder.h"

namespace kestrane {
namespace {

// The drawing side as the render thread runs it: between frames (or when woken) it follows the
// hand-over. Its record changes only inside follow(), under the hand-over's lock, and only while
// the window's thread has asked for a change, so the window's thread reads it between a
// surfaceGoes() that returned and the next surfaceCame().
struct Drawer {
  explicit Drawer(int limitMs) : handOver([this] { mailbox.wake(); }, limitMs) {}
  void followOnce() {
    handOver.follow(
        [&] {
          onSurface = false;
          ++letGo;
        },
        [&] { onSurface = true; });
  }

  FrameMailbox mailbox;
  SurfaceHandOver handOver;
  bool onSurface = true;
  int letGo = 0;
};

TEST(SurfaceHandOver, TheWindowsThreadGoesOnOnceTheDrawingSideHasLetGo) {
  Drawer drawer(SurfaceHandOver::kLimitMs);
  std::thread drawing([&] {
    RecordedFrame frame;
    while (!drawer.mailbox.closed()) {
      drawer.mailbox.take(frame);
      drawer.followOnce();
    }
  });
  for (int round = 0; round < 20; ++round) {
    EXPECT_TRUE(drawer.handOver.surfaceGoes());
    EXPECT_FALSE(drawer.onSurface) << round;
    drawer.handOver.surfaceCame();
  }
  EXPECT_TRUE(drawer.handOver.surfaceGoes());
  // (A surface that came and went before the drawing side looked was never taken up.)
  EXPECT_GE(drawer.letGo, 1);
  drawer.mailbox.close();
  drawing.join();
}

TEST(SurfaceHandOver, ADrawingSideThatDoesNotAnswerHoldsTheWindowOnlyUpToTheLimit) {
  Drawer drawer(50);  // no drawing thread at all
  testing::internal::CaptureStderr();
  EXPECT_FALSE(drawer.handOver.surfaceGoes());
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "kestrane: the drawing thread has not let go of the arena's window in 50 ms"),
            std::string::npos);
  // When it answers at last, it lets go of the surface that went, and takes up the next one.
  drawer.followOnce();
  EXPECT_FALSE(drawer.onSurface);
  EXPECT_EQ(drawer.letGo, 1);
  drawer.handOver.surfaceCame();
  drawer.followOnce();
  EXPECT_TRUE(drawer.onSurface);
}

}  // namespace
}  // namespace kestrane
