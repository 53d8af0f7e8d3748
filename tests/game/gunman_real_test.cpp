// The gunmen in the real game on the virtual display: a player who stands still in "мясо" is
// shot and his counter drops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/real_game.h"

namespace kestrane {
namespace {

// The menu's design size and the "мясо" button's place in it.
constexpr int kMenuWidth = 585, kMenuHeight = 417;
constexpr int kMeatButtonLeft = 72, kMeatButtonTop = 72;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
// The player's health counter, top left.
constexpr int kCounterLeft = 56, kCounterWidth = 49, kCounterHeight = 25;

// Pixels of the counter that differ between two pictures of the screen.
int counterDifference(const Screenshot& a, const Screenshot& b) {
  int differ = 0;
  for (int y = 0; y < kCounterHeight; ++y)
    for (int x = kCounterLeft; x < kCounterLeft + kCounterWidth; ++x)
      differ += !(a.pixel(x, y) == b.pixel(x, y));
  return differ;
}

// The counter is on screen: mostly its black ground (and not, say, covered by the arena).
bool counterShown(const Screenshot& s) {
  const int black = s.count(kCounterLeft, 0, kCounterWidth, kCounterHeight, [](Rgb c) {
    return c == Rgb{0, 0, 0};
  });
  return black > kCounterWidth * kCounterHeight / 2;
}

TEST(MeatLineUpReal, APlayerStandingStillLosesHealth) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const int menuLeft = screen.width / 2 - kMenuWidth / 2;
  const int menuTop = screen.height / 2 - kMenuHeight / 2;
  const Screenshot before = RealGame::screenshot();
  ASSERT_TRUE(counterShown(before));

  game.click(menuLeft + kMeatButtonLeft + kButtonWidth / 2,
             menuTop + kMeatButtonTop + kButtonHeight / 2);
  // With the menu gone, a click in the middle of the arena starts the match; the cursor then
  // rests at the panel's centre, so the view stays put.
  RealGame::sleepMs(500);
  const auto started = std::chrono::steady_clock::now();
  game.click(screen.width / 2, screen.height / 2);

  // The counter reads "100" until the first shot lands; then it shows less.
  const auto hit = game.waitForScreen(
      [&](const Screenshot& s) { return counterShown(s) && counterDifference(s, before) > 20; },
      60000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(hit.has_value()) << game.log();
  if (const char* keep = std::getenv("KESTRANE_KEEP_SHOTS")) {
    before.savePng(std::string(keep) + "/meat_before.png");
    hit->savePng(std::string(keep) + "/meat_hit.png");
  }
  std::printf("first loss of health seen %.1f s after the match started\n", seconds);
  RecordProperty("seconds_to_first_hit", std::to_string(seconds));
  EXPECT_TRUE(game.running());
  EXPECT_EQ(game.findWindow(":("), 0u);  // standing still does not kill that quickly
  game.stop();
}

}  // namespace
}  // namespace kestrane
