// The player's vectors in the real game on the virtual display: holding left Ctrl brings out
// both, and holding the right mouse button as well reaches the right one out toward the middle
// of the view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/real_game.h"

namespace kestrane {
namespace {

// The match is started with "создать": the server line-up draws nothing in front of the player
// until a peer connects, so whatever changes on screen is the player's own.
// How long the keys are held once the vectors show: held out, they never come to rest (they
// sway and grow for as long as the keys are down), so this is a span of play, as a key held
// for a while is, not a wait for something the game does.
constexpr int kHoldMs = 1000;

struct Area {
  int left, top, width, height;
};

// Pixels of the area that differ between two pictures.
int changed(const Screenshot& a, const Screenshot& b, const Area& r) {
  int n = 0;
  for (int y = r.top; y < r.top + r.height; ++y)
    for (int x = r.left; x < r.left + r.width; ++x) n += !(a.pixel(x, y) == b.pixel(x, y));
  return n;
}

void keep(const Screenshot& s, const char* name) {
  if (const char* dir = std::getenv("KESTRANE_KEEP_SHOTS"))
    s.savePng(std::string(dir) + "/" + name + ".png");
}

TEST(VectorsReal, LeftCtrlShowsBothVectorsAndTheRightButtonExtendsTheRightOne) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const int w = screen.width, h = screen.height;
  ASSERT_TRUE(game.pickFromMenu(Component::Button9)) << game.log();  // "создать"
  // The click starts the match and leaves the cursor where the game keeps it: the view holds.
  game.click(w / 2, h / 2);
  ASSERT_TRUE(game.waitForScreen(arenaShown)) << game.log();
  ASSERT_TRUE(game.waitForStillScreen()) << game.log();

  // Where the vectors show with the eye looking level: ten segments each, arching up from
  // beside the eye into the upper left and upper right of the view; reaching out, the right
  // one's far segments come down toward the horizon just right of the middle.
  const Area upperLeft{w * 3 / 20, h / 10, w * 3 / 10, h / 3};
  const Area upperRight{w * 11 / 20, h / 10, w * 3 / 10, h / 3};
  const Area farRight{w / 2 + w / 50, h * 7 / 20, w / 10, h / 5};
  const Area farLeft{w / 2 - w / 50 - w / 10, h * 7 / 20, w / 10, h / 5};

  const Screenshot still = RealGame::screenshot();
  const Screenshot stillAgain = RealGame::screenshot();
  ASSERT_FALSE(still.empty());
  // Nothing moves in front of the player before the vectors come out.
  EXPECT_EQ(changed(still, stillAgain, upperLeft), 0);
  EXPECT_EQ(changed(still, stillAgain, upperRight), 0);

  // The vectors come out over many ticks, and on a loaded machine the ticks run late: each step
  // waits for its picture (up to the harness's deadline), then holds on for a while.
  keep(still, "vectors_in");
  game.holdKey("Control_L");
  const int area = upperLeft.width * upperLeft.height;
  const bool out = game.waitForScreen([&](const Screenshot& s) {
    return changed(still, s, upperLeft) > area / 200 && changed(still, s, upperRight) > area / 200;
  }).has_value();
  ASSERT_TRUE(out) << "both vectors never showed above the horizon\n" << game.log();
  RealGame::sleepMs(kHoldMs);
  const Screenshot ready = RealGame::screenshot();
  keep(ready, "vectors_ready");
  EXPECT_LT(changed(still, ready, farRight), changed(still, ready, upperRight) / 4);

  game.holdButton(3);
  const int farArea = farRight.width * farRight.height;
  const bool reached = game.waitForScreen([&](const Screenshot& s) {
    return changed(ready, s, farRight) > farArea / 100;
  }).has_value();
  RealGame::sleepMs(kHoldMs);
  const Screenshot reaching = RealGame::screenshot();
  keep(reaching, "vectors_right_out");
  game.releaseButton(3);
  game.releaseKey("Control_L");

  const int farRightChange = changed(ready, reaching, farRight);
  const int farLeftChange = changed(ready, reaching, farLeft);
  std::printf("pixels changed by the right button: far right %d, far left %d\n", farRightChange,
              farLeftChange);
  EXPECT_TRUE(reached) << game.log();
  EXPECT_GT(farRightChange, farArea / 100) << game.log();
  EXPECT_LT(farLeftChange, farRightChange / 4);
  EXPECT_TRUE(game.running());
  game.stop();
}

}  // namespace
}  // namespace kestrane
