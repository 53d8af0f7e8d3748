// The rival in the real game on the virtual display: a player who stands still against her in
// "против ILVI" is struck by her vectors and his counter drops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/real_game.h"

namespace kestrane {
namespace {

// Pixels of a HUD panel that differ between two pictures of the screen.
int difference(const Screenshot& a, const Screenshot& b, Component panel) {
  const RealGame::Geometry g = RealGame::placeOf(panel);
  int differ = 0;
  for (int y = g.y; y < g.y + g.height; ++y)
    for (int x = g.x; x < g.x + g.width; ++x) differ += !(a.pixel(x, y) == b.pixel(x, y));
  return differ;
}

// The player's counter is on screen: mostly its black ground with maroon digits on it (and not,
// say, covered by the arena or gone with the window).
bool counterShown(const Screenshot& s) {
  const RealGame::Geometry c = RealGame::placeOf(Component::edit1);
  const int black = s.count(c.x, c.y, c.width, c.height, [](Rgb p) { return p == Rgb{0, 0, 0}; });
  const int digits =
      s.count(c.x, c.y, c.width, c.height, [](Rgb p) { return p.r > 60 && p.g < 40 && p.b < 40; });
  return black > c.width * c.height / 2 && digits > 40;
}

TEST(RivalReal, APlayerStandingStillAgainstHerLosesHealth) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const Screenshot before = RealGame::screenshot();
  ASSERT_TRUE(counterShown(before));

  game.clickOn(Component::Button2);  // "против ILVI"
  // The right-hand name panel now reads "ILVI" instead of "BRASK".
  const auto named = game.waitForScreen(
      [&](const Screenshot& s) { return difference(s, before, Component::label2) > 20; });
  ASSERT_TRUE(named.has_value()) << game.log();

  // With the menu gone, a click in the middle of the arena starts the match; the cursor then
  // rests at the panel's centre, so the player neither moves nor turns.
  const auto started = std::chrono::steady_clock::now();
  game.click(screen.width / 2, screen.height / 2);

  // She closes in once her start-up delay is over, and her vectors find him. In game time that
  // takes well under 40 s (1333 ticks); the deadline here only bounds a slow software renderer.
  const auto hit = game.waitForScreen(
      [&](const Screenshot& s) {
        return game.running() && counterShown(s) && difference(s, before, Component::edit1) > 20;
      },
      120000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(hit.has_value()) << game.log();
  if (const char* keep = std::getenv("KESTRANE_KEEP_SHOTS")) {
    before.savePng(std::string(keep) + "/rival_before.png");
    hit->savePng(std::string(keep) + "/rival_hit.png");
  }
  std::printf("first loss of health seen %.1f s after the match started\n", seconds);
  RecordProperty("seconds_to_first_hit", std::to_string(seconds));
  EXPECT_TRUE(game.running());
  game.stop();
}

}  // namespace
}  // namespace kestrane
