// The real game as a desktop game: Esc leaves a match, a window of odd size plays with the view
// held still, the options outlive the game, and the English captions show.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/form_layout.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// The light blue the arena is cleared with.
const Rgb kSky{189, 239, 255};

int skyPixels(const Screenshot& s, int left, int top, int width, int height) {
  return s.count(left, top, width, height, [](Rgb c) { return c == kSky; });
}

// A scratch configuration folder, so that the player's own options are never read or written.
struct ConfigFolder {
  ConfigFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrane-config-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ConfigFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

void useConfig(RealGame& game, const ConfigFolder& config) {
  game.setEnvironment("XDG_CONFIG_HOME", config.path.string());
}

// The rectangle of a component as start-up placed it on the full screen.
bool sameAt(const Screenshot& a, const Screenshot& b, Component c, double atLeast = 1.0) {
  const RealGame::Geometry g = RealGame::placeOf(c);
  return a.shareEqual(g.x, g.y, g.width, g.height, b, g.x, g.y) >= atLeast;
}

TEST(DesktopGame, EscInAMatchShowsTheMenuAndTheNextArenaClickStartsANewMatch) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menu = RealGame::screenshot();
  const RealGame::Geometry screen = RealGame::screenSize();

  game.clickOn(Component::Button1);
  game.waitUntilIdle();
  // In the middle, where the pointer reads as no movement: the view starts level.
  game.click(screen.width / 2, screen.height / 2);
  const auto arena = game.waitForScreen([&](const Screenshot& s) {
    return skyPixels(s, 0, 0, s.width, s.height / 3) > 10000 &&
           !sameAt(s, menu, Component::Button1);
  });
  ASSERT_TRUE(arena) << game.log();

  game.tapKey("Escape");
  // Buttons that are never marked as the chosen line-up look as they did at start-up.
  const auto back = game.waitForScreen([&](const Screenshot& s) {
    return sameAt(s, menu, Component::Button4) && sameAt(s, menu, Component::Button5);
  });
  ASSERT_TRUE(back) << "the menu did not come back:\n" << game.log();
  // No box: the game's main window is still the only one of its windows.
  EXPECT_EQ(game.findWindow(":("), 0ul);
  EXPECT_EQ(game.findWindow(":)"), 0ul);

  // The next arena click (beside the menu) starts a new match of the same line-up.
  game.waitUntilIdle();
  game.click(100, screen.height - 100);
  const auto again =
      game.waitForScreen([&](const Screenshot& s) { return !sameAt(s, menu, Component::Button4); });
  EXPECT_TRUE(again) << game.log();
  EXPECT_EQ(game.stop(), 0) << game.log();
}

TEST(DesktopGame, AWindowOfOddSizeHoldsTheViewStillWithNoInput) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  game.setArguments({"--windowed", "1001x701"});
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry window = game.windowGeometry();
  ASSERT_EQ(window.width, 1001);
  ASSERT_EQ(window.height, 701);
  // The menu in the middle of the window, as on a screen of that size.
  const Bounds button2 = fittedScreenPlace(Component::Button2, 1001, 701);
  game.click(window.x + button2.left + button2.width / 2,
             window.y + button2.top + button2.height / 2);
  game.waitUntilIdle();
  // In the middle, where the pointer reads as no movement: the view starts level.
  game.click(window.x + window.width / 2, window.y + window.height / 2);
  const auto arena = game.waitForScreen([&](const Screenshot& s) {
    return skyPixels(s, window.x, window.y, window.width, window.height / 3) > 10000;
  });
  ASSERT_TRUE(arena) << game.log();
  // The first ticks put the pointer in the middle; from then on nothing moves it.
  RealGame::sleepMs(300);
  const Screenshot first = RealGame::screenshot();
  RealGame::sleepMs(900);  // some thirty ticks: a drift would have turned the view by degrees
  const Screenshot later = RealGame::screenshot();
  // The floor and the walls below the horizon: a turned view would move every textured pixel.
  const int top = window.y + window.height / 2;
  const double still =
      later.shareEqual(window.x, top, window.width, window.height / 2, first, window.x, top);
  EXPECT_GE(still, 0.8) << game.log();
  if (still < 0.8) {
    first.savePng("/tmp/kestrane-odd-window-first.png");
    later.savePng("/tmp/kestrane-odd-window-later.png");
  }
  EXPECT_EQ(game.stop(), 0) << game.log();
}

TEST(DesktopGame, TheOptionsOutliveTheGameAndEnglishShowsItsCaptions) {
  ConfigFolder config;
  // Russian by default.
  Screenshot russian;
  {
    RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    useConfig(game, config);
    ASSERT_TRUE(game.start()) << game.log();
    russian = RealGame::screenshot();
    EXPECT_EQ(game.stop(), 0);
  }
  // English for one run from the command line: the captions change, nothing is stored.
  Screenshot english;
  {
    RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    useConfig(game, config);
    game.setArguments({"--lang", "en"});
    ASSERT_TRUE(game.start()) << game.log();
    english = RealGame::screenshot();
    EXPECT_EQ(game.stop(), 0);
  }
  for (const Component c : {Component::Button1, Component::Button3, Component::Button4,
                            Component::Memo1, Component::OptionsButton})
    EXPECT_FALSE(sameAt(english, russian, c, 0.999)) << "caption of row " << static_cast<int>(c);
  EXPECT_FALSE(fs::exists(config.path / "kestrane" / "kestrane.ini"));

  // English chosen on the options panel and saved.
  {
    RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    useConfig(game, config);
    ASSERT_TRUE(game.start()) << game.log();
    game.clickOn(Component::OptionsButton);
    game.waitUntilIdle();
    game.clickOn(Component::LanguageButton);
    game.waitUntilIdle();
    game.clickOn(Component::OptionsSave);
    game.waitUntilIdle();
    EXPECT_EQ(game.stop(), 0);
  }
  std::ifstream in(config.path / "kestrane" / "kestrane.ini");
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_NE(stored.str().find("language=en"), std::string::npos) << stored.str();

  // The next start is in English with no argument.
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot restarted = RealGame::screenshot();
  for (const Component c : {Component::Button1, Component::Button4, Component::Memo1})
    EXPECT_TRUE(sameAt(restarted, english, c)) << "caption of row " << static_cast<int>(c);
  EXPECT_EQ(game.stop(), 0);
}

}  // namespace
}  // namespace kestrane
