// The real game as a desktop game: Esc leaves a match, a window of odd size plays with the view
// held still, the options outlive the game, and the English captions show. What a hidden menu
// uncovers is drawn again, a window is fitted between the menu and the screen, P pauses, F11
// fills the screen, and with no display the game says what it needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/demo_file.h"
#include "app/form.h"
#include "app/form_layout.h"
#include "app/platform/demo_folder.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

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

// Waits for the menu to be back: buttons that are never marked as the chosen line-up look as they
// did at start-up (`menu`).
bool menuComesBack(RealGame& game, const Screenshot& menu) {
  return game
      .waitForScreen([&](const Screenshot& s) {
        return sameAt(s, menu, Component::Button4) && sameAt(s, menu, Component::Button5);
      })
      .has_value();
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
  ASSERT_TRUE(menuComesBack(game, menu)) << "the menu did not come back:\n" << game.log();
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
  // The floor and the walls below the horizon: a turned view would move every textured pixel.
  const int top = window.y + window.height / 2;
  // The first ticks put the pointer in the middle (the view may turn by a hair as they do);
  // from then on nothing moves it.
  const auto settled =
      game.waitForStillScreen({window.x, top, window.width, window.height / 2}, 0.8);
  ASSERT_TRUE(settled) << game.log();
  const Screenshot& first = *settled;
  RealGame::sleepMs(900);  // some thirty ticks: a drift would have turned the view by degrees
  const Screenshot later = RealGame::screenshot();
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

// The menu's rectangle no longer shows the menu but the arena as it is between matches: black,
// with nothing drawn.
bool menuGoneForTheArena(const Screenshot& s, const Screenshot& menu) {
  const RealGame::Geometry g = RealGame::placeOf(Component::Panel3);
  const int black = s.count(g.x, g.y, g.width, g.height, [](Rgb c) { return c == Rgb{0, 0, 0}; });
  return s.shareEqual(g.x, g.y, g.width, g.height, menu, g.x, g.y) < 0.9 &&
         black > g.width * g.height * 9 / 10;
}

TEST(DesktopGame, WhatTheHiddenMenuCoveredShowsTheArenaAtOnce) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menu = RealGame::screenshot();
  game.clickOn(Component::Button1);
  const auto arena =
      game.waitForScreen([&](const Screenshot& s) { return menuGoneForTheArena(s, menu); });
  if (!arena) RealGame::screenshot().savePng("/tmp/kestrane-dead-menu.png");
  EXPECT_TRUE(arena) << "the hidden menu stays on the screen:\n" << game.log();
  // The arena click still starts the match; no click reached a button of the hidden menu.
  game.waitUntilIdle();
  EXPECT_EQ(game.findWindow(":("), 0ul);
  EXPECT_EQ(game.stop(), 0) << game.log();
}

// A listener on the loopback port the game's client connects to; the kernel answers the connect
// with no accept.
struct LoopbackListener {
  explicit LoopbackListener(uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 4) == 0;
  }
  ~LoopbackListener() { close(fd); }
  int fd = -1;
  bool listening = false;
};

TEST(DesktopGame, AfterARefusedConnectionAndAGoodOneOnlyTheNewStateShows) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry status = RealGame::placeOf(Component::HudNetStatus);
  // Nobody listens: refused.
  game.clickOn(Component::Button8);
  game.waitUntilIdle();
  const auto refused = game.waitForScreen([&](const Screenshot& s) {
    return s.count(status.x, status.y, status.width, status.height,
                   [](Rgb c) { return c.r > 150 && c.g < 80; }) > 20;
  });
  ASSERT_TRUE(refused) << game.log();
  game.tapKey("Escape");
  game.waitUntilIdle();
  const Screenshot menuSaysRefused = RealGame::screenshot();
  LoopbackListener listener(13666);
  ASSERT_TRUE(listener.listening);
  game.clickOn(Component::Button8);
  const auto connected = game.waitForScreen([&](const Screenshot& s) {
    return menuGoneForTheArena(s, menuSaysRefused) &&
           s.shareEqual(status.x, status.y, status.width, status.height, *refused, status.x,
                        status.y) < 0.99;
  });
  if (!connected) RealGame::screenshot().savePng("/tmp/kestrane-stale-status.png");
  EXPECT_TRUE(connected) << game.log();
  EXPECT_EQ(game.stop(), 0) << game.log();
}

TEST(DesktopGame, AWindowIsFittedBetweenTheMenuAndTheScreenAndSaysSoOnce) {
  const RealGame::Geometry screen = RealGame::screenSize();
  const Size least = minimumFormSize();
  const struct {
    const char* asked;
    int width, height;
  } kCases[] = {
      {"300x200", least.width, least.height},
      {"3000x2000", screen.width, screen.height},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.asked);
    ConfigFolder config;
    RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    useConfig(game, config);
    game.setArguments({"--windowed", c.asked});
    ASSERT_TRUE(game.start()) << game.log();
    const RealGame::Geometry window = game.windowGeometry();
    EXPECT_EQ(window.width, c.width);
    EXPECT_EQ(window.height, c.height);
    // The whole menu, its exit button among it, and the right counter on the screen.
    for (const Component part : {Component::Panel3, Component::Button4, Component::edit2}) {
      const Bounds b = fittedScreenPlace(part, window.width, window.height);
      EXPECT_GE(window.x + b.left, 0);
      EXPECT_GE(window.y + b.top, 0);
      EXPECT_LE(window.x + b.left + b.width, screen.width);
      EXPECT_LE(window.y + b.top + b.height, screen.height);
    }
    // "1 на 1" is where the window shows it: a click on it hides the menu.
    const Bounds meat = fittedScreenPlace(Component::Button1, window.width, window.height);
    game.click(window.x + meat.left + meat.width / 2, window.y + meat.top + meat.height / 2);
    const Bounds menu = fittedScreenPlace(Component::Panel3, window.width, window.height);
    EXPECT_TRUE(game.waitForScreen([&](const Screenshot& s) {
      return s.count(window.x + menu.left, window.y + menu.top, menu.width, menu.height, [](Rgb c) {
        return c == Rgb{0, 0, 0};
      }) > menu.width * menu.height * 9 / 10;
    }));
    EXPECT_EQ(game.stop(), 0);
    const std::string log = game.log();
    const size_t said = log.find("kestrane: a window of " + std::string(c.asked));
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("kestrane: a window of", said + 1), std::string::npos) << log;
  }
}

TEST(DesktopGame, WithNoDisplayTheGameSaysWhatItNeedsAndEndsWithStatusOne) {
  int status = -1;
  const std::string said =
      runCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "sh",
                  "-c", std::string("exec \"$0\" 2>&1"), KESTRANE_EXECUTABLE},
                 &status);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_NE(said.find("xvfb-run"), std::string::npos) << said;
  EXPECT_EQ(said.find("reinstalling"), std::string::npos) << said;
}

// Starts "1 на 1" and clicks the middle of the screen; false when no arena shows.
bool startGunmanMatch(RealGame& game) {
  const RealGame::Geometry screen = RealGame::screenSize();
  game.clickOn(Component::Button1);
  game.waitUntilIdle();
  game.click(screen.width / 2, screen.height / 2);
  return game
      .waitForScreen(
          [&](const Screenshot& s) { return skyPixels(s, 0, 0, s.width, s.height / 3) > 10000; })
      .has_value();
}

// The pause label covers most of its place on the screen.
bool saysPaused(const Screenshot& s) {
  const RealGame::Geometry label = RealGame::placeOf(Component::PauseLabel);
  return s.count(label.x + 2, label.y + 2, label.width - 4, label.height - 4, [](Rgb c) {
    return c == Rgb{0, 0, 0};
  }) > label.width * label.height / 2;
}

TEST(DesktopGame, PStopsTheMatchFreesThePointerAndPOrAClickGoesOn) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menu = RealGame::screenshot();
  ASSERT_TRUE(startGunmanMatch(game)) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  for (const bool byClick : {false, true}) {
    SCOPED_TRACE(byClick ? "a click goes on" : "P goes on");
    game.tapKey("p");
    ASSERT_TRUE(game.waitForScreen(saysPaused)) << game.log();
    game.waitUntilIdle();
    // No tick runs: the gunman stands still, and the pointer stays where it is put.
    const Screenshot first = RealGame::screenshot();
    game.moveMouse(screen.width / 2 + 300, screen.height / 2 + 200);
    RealGame::sleepMs(700);  // some twenty ticks, had the frame clock run
    const Screenshot later = RealGame::screenshot();
    EXPECT_EQ(later.shareEqual(0, 0, later.width, later.height, first), 1.0);
    EXPECT_EQ(RealGame::pointer(), std::make_pair(screen.width / 2 + 300, screen.height / 2 + 200));
    if (byClick)
      game.click(screen.width / 2 + 300, screen.height / 2 + 200);
    else
      game.tapKey("p");
    // The match goes on: the label is gone and the frames move again (the pointer is held).
    const auto going = game.waitForScreen([&](const Screenshot& s) { return !saysPaused(s); });
    ASSERT_TRUE(going) << game.log();
    EXPECT_TRUE(game.waitForScreen([&](const Screenshot& s) {
      return s.shareEqual(0, screen.height / 2, s.width, s.height / 2, *going, 0,
                          screen.height / 2) < 0.999;
    }));
  }
  // Esc still leaves, paused or not.
  game.tapKey("p");
  ASSERT_TRUE(game.waitForScreen(saysPaused));
  game.tapKey("Escape");
  EXPECT_TRUE(menuComesBack(game, menu)) << game.log();
  EXPECT_EQ(game.stop(), 0) << game.log();
}

// P every 1.5 s of play: each stretch is shorter than the 5 s to the first volley, so a clock
// that started its period over at every pause would never fire. It goes on where it stood.
TEST(DesktopGame, APausedMatchGoesOnWithTheVolleyClockWhereItStood) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menu = RealGame::screenshot();
  ASSERT_TRUE(startGunmanMatch(game)) << game.log();
  for (int stretch = 0; stretch < 6; ++stretch) {
    RealGame::sleepMs(1500);  // play
    game.tapKey("p");
    ASSERT_TRUE(game.waitForScreen(saysPaused)) << game.log();
    RealGame::sleepMs(1000);  // paused: none of this counts
    game.tapKey("p");
  }
  game.tapKey("Escape");
  ASSERT_TRUE(menuComesBack(game, menu)) << game.log();
  ASSERT_TRUE(game.waitUntilIdle());
  EXPECT_EQ(game.stop(), 0) << game.log();
  // The match's demo holds every volley the clock fired.
  const fs::path demos = fs::path(game.dataHome()) / "kestrane" / "demos";
  std::vector<fs::path> kept;
  std::error_code ec;
  for (fs::directory_iterator it(demos, ec), end; !ec && it != end; it.increment(ec))
    kept.push_back(it->path());
  ASSERT_EQ(kept.size(), 1u) << demos;
  std::string error;
  const std::shared_ptr<const DemoSource> file = openDemoFile(kept[0].string(), error);
  ASSERT_TRUE(file) << error;
  const std::optional<Demo> demo = readDemo(file, error);
  ASSERT_TRUE(demo) << error;
  int volleys = 0;
  DemoEventStream events(*demo);
  for (DemoEvent event; events.next(event, error) && event.kind != DemoEventKind::End;)
    volleys += event.kind == DemoEventKind::Volley;
  EXPECT_GE(volleys, 1);
}

TEST(DesktopGame, ControlQQuitsButTheLeftCtrlWithQIsTheFightsInAMatch) {
  {
    ConfigFolder config;
    RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    useConfig(game, config);
    ASSERT_TRUE(game.start()) << game.log();
    game.tapKey("ctrl+q");
    EXPECT_EQ(game.waitForExit(), 0) << game.log();
  }
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  ASSERT_TRUE(startGunmanMatch(game)) << game.log();
  // Vectors out while leaning left: the match goes on.
  game.holdKey("Control_L");
  game.tapKey("q");
  game.releaseKey("Control_L");
  game.waitUntilIdle();
  EXPECT_TRUE(game.running());
  // Paused, the keys are no one's: Ctrl+Q quits. (A right Ctrl would quit a running match too,
  // but xdotool presses the left one with it.)
  game.tapKey("p");
  game.waitUntilIdle();
  game.tapKey("ctrl+q");
  EXPECT_EQ(game.waitForExit(), 0) << game.log();
}

// With crouch on "ctrl" and lean on "q", a crouching lean is the left Ctrl with Q: the fight's in
// a match, whatever the left Ctrl is bound to. On the menu Ctrl+Q still quits.
TEST(DesktopGame, TheLeftCtrlWithQIsTheFightsWhateverItIsBoundTo) {
  ConfigFolder config;
  fs::create_directories(config.path / "kestrane");
  std::ofstream(config.path / "kestrane" / "kestrane.ini")
      << "[General]\nkeys=w s a d space ctrl x shift q e\n";
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menu = RealGame::screenshot();
  ASSERT_TRUE(startGunmanMatch(game)) << game.log();
  game.holdKey("Control_L");
  game.tapKey("q");
  game.releaseKey("Control_L");
  // Esc comes after them: once the menu is back, they were taken and the game did not quit.
  game.tapKey("Escape");
  ASSERT_TRUE(menuComesBack(game, menu)) << game.log();
  EXPECT_TRUE(game.running());
  game.waitUntilIdle();
  game.tapKey("ctrl+q");
  EXPECT_EQ(game.waitForExit(), 0) << game.log();
}

// The place and size of the game's main window now: a change of full screen makes a new X
// window for it.
RealGame::Geometry mainWindowGeometry(RealGame& game) {
  const unsigned long window = game.findWindow("Kestrane v1.0 (prototype)");
  RealGame::Geometry g;
  if (window == 0) return g;
  const std::string said =
      runCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (name == "X") g.x = value;
    if (name == "Y") g.y = value;
    if (name == "WIDTH") g.width = value;
    if (name == "HEIGHT") g.height = value;
  }
  return g;
}

TEST(DesktopGame, F11FillsTheScreenAndGivesTheWindowBack) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  game.setArguments({"--windowed", "1001x701"});
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const RealGame::Geometry window = game.windowGeometry();
  ASSERT_EQ(window.width, 1001);
  const Bounds meat = fittedScreenPlace(Component::Button1, 1001, 701);
  game.click(window.x + meat.left + meat.width / 2, window.y + meat.top + meat.height / 2);
  game.waitUntilIdle();
  game.click(window.x + window.width / 2, window.y + window.height / 2);
  ASSERT_TRUE(game.waitForScreen([&](const Screenshot& s) {
    return skyPixels(s, window.x, window.y, window.width, window.height / 3) > 10000;
  })) << game.log();

  game.tapKey("F11");
  // The whole screen, and the arena drawn over all of it: sky at both top corners.
  const auto whole = game.waitForScreen([&](const Screenshot& s) {
    const RealGame::Geometry g = mainWindowGeometry(game);
    return g.width == screen.width && g.height == screen.height &&
           skyPixels(s, 0, 60, 40, 40) > 1000 && skyPixels(s, screen.width - 40, 60, 40, 40) > 1000;
  });
  if (!whole) RealGame::screenshot().savePng("/tmp/kestrane-f11.png");
  EXPECT_TRUE(whole) << game.log();

  game.tapKey("F11");
  EXPECT_TRUE(game.waitForScreen([&](const Screenshot& s) {
    const RealGame::Geometry g = mainWindowGeometry(game);
    return g.width == 1001 && g.height == 701 &&
           skyPixels(s, g.x, g.y + 60, g.width, g.height / 4) > 10000;
  }));
  EXPECT_EQ(game.stop(), 0) << game.log();
}

// The arena drawn over the whole of `g`: sky in both top corners under the counters, and nothing
// black along the left, right and bottom edges (the darkest the arena has there is far lighter).
bool arenaFills(const Screenshot& s, const RealGame::Geometry& g) {
  const auto black = [](Rgb c) { return colourDistance(c, Rgb{}) < 30; };
  constexpr int kTop = 60, kCorner = 40, kBand = 8;
  return skyPixels(s, g.x, g.y + kTop, kCorner, kCorner) > kCorner * kCorner / 2 &&
         skyPixels(s, g.x + g.width - kCorner, g.y + kTop, kCorner, kCorner) >
             kCorner * kCorner / 2 &&
         s.count(g.x, g.y + kTop, kBand, g.height - kTop, black) == 0 &&
         s.count(g.x + g.width - kBand, g.y + kTop, kBand, g.height - kTop, black) == 0 &&
         s.count(g.x, g.y + g.height - kBand, g.width, kBand, black) == 0;
}

// From the full screen to the window and back, twenty times, with the picture drawn at half size
// and scaled up: each new size is drawn over whole. A drawing side that kept the window's old
// height would put the picture too high in the smaller window, leaving it black below. (That the
// very first frame after a change is right is shown by the render thread's own test.)
TEST(DesktopGame, F11BackAndForthAtHalfScaleDrawsTheArenaOverEachNewSize) {
  ConfigFolder config;
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  useConfig(game, config);
  game.setArguments({"--render-scale", "50"});
  ASSERT_TRUE(game.start()) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  const WindowSize windowed = fittedWindow(
      {layoutOf(Component::Form1).place.width, layoutOf(Component::Form1).place.height},
      screen.width, screen.height);
  ASSERT_TRUE(startGunmanMatch(game)) << game.log();
  // The match runs on, so frames are drawn all along.
  for (int change = 1; change <= 20; ++change) {
    const bool full = change % 2 == 0;
    game.tapKey("F11");
    const auto filled = game.waitForScreen([&](const Screenshot& s) {
      const RealGame::Geometry g = mainWindowGeometry(game);
      const bool sized = full ? g.width == screen.width && g.height == screen.height
                              : g.width == windowed.width && g.height == windowed.height;
      return sized && arenaFills(s, g);
    });
    if (!filled)
      RealGame::screenshot().savePng("/tmp/kestrane-f11-" + std::to_string(change) + ".png");
    ASSERT_TRUE(filled) << "change " << change << (full ? " to the full screen" : " to the window")
                        << "\n"
                        << game.log();
  }
  EXPECT_EQ(game.stop(), 0) << game.log();
}

}  // namespace
}  // namespace kestrane
