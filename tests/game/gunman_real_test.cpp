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

// Pixels of the player's health counter that differ between two pictures of the screen.
int counterDifference(const Screenshot& a, const Screenshot& b) {
  const RealGame::Geometry counter = RealGame::placeOf(Component::edit1);
  int differ = 0;
  for (int y = counter.y; y < counter.y + counter.height; ++y)
    for (int x = counter.x; x < counter.x + counter.width; ++x)
      differ += !(a.pixel(x, y) == b.pixel(x, y));
  return differ;
}

// The counter is on screen: mostly its black ground (and not, say, covered by the arena).
bool counterShown(const Screenshot& s) {
  const RealGame::Geometry counter = RealGame::placeOf(Component::edit1);
  const int black = s.count(counter.x, counter.y, counter.width, counter.height, [](Rgb c) {
    return c == Rgb{0, 0, 0};
  });
  return black > counter.width * counter.height / 2;
}

TEST(MeatLineUpReal, APlayerStandingStillLosesHealth) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const Screenshot before = RealGame::screenshot();
  ASSERT_TRUE(counterShown(before));

  // With the menu gone, a click in the middle of the arena starts the match; the cursor then
  // rests at the panel's centre, so the view stays put.
  ASSERT_TRUE(game.pickFromMenu(Component::Button3)) << game.log();  // "мясо"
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
