// The real game started on the virtual display, driven and looked at from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/form_layout.h"
#include "app/platform/jpeg_picture.h"
#include "app/platform/main_window.h"
#include "support/qt_screenshot.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

const Rgb kMaroon{128, 0, 0};
const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};
std::string dataFile(const char* name) {
  return std::string(KESTRANE_DATA_DIR) + "/" + name;
}

// A Qt application in this process, on the same display, to draw the components the game
// should be showing.
void needQt() {
  static int argc = 1;
  static char name[] = "game_real_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// A HUD panel of this build with the caption given, as it must look on screen.
Screenshot hudPanel(Component c, const char* caption) {
  needQt();
  MainWindow reference(dataFile("title.jpg"));
  auto* panel = qobject_cast<PanelWidget*>(reference.component(c));
  if (!panel) return {};
  panel->setCaption(QString::fromUtf8(caption));
  return toScreenshot(panel->grab().toImage());
}

// The four HUD panels show these captions where start-up put them (label1, drawn later, covers
// the first columns of edit1).
void expectHud(const Screenshot& shot, const char* left, const char* right) {
  const RealGame::Geometry label1 = RealGame::placeOf(Component::label1);
  struct Expected {
    Component component;
    const char* caption;
  };
  for (const Expected& e :
       {Expected{Component::label1, "YSEL"}, Expected{Component::edit1, left},
        Expected{Component::label2, "BRASK"}, Expected{Component::edit2, right}}) {
    const RealGame::Geometry place = RealGame::placeOf(e.component);
    const int hidden =
        e.component == Component::edit1 ? std::max(0, label1.x + label1.width - place.x) : 0;
    const Screenshot drawn = hudPanel(e.component, e.caption);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(shot.shareEqual(place.x + hidden, place.y, drawn.width - hidden, drawn.height, drawn,
                              hidden, 0),
              1.0)
        << e.caption << " at " << place.x;
  }
}

// ----- Start-up: one game, looked at once.

class StartedGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new RealGame(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
    if (game_->start()) shot_ = new Screenshot(RealGame::screenshot());
  }
  static void TearDownTestSuite() {
    delete shot_;
    shot_ = nullptr;
    delete game_;
    game_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(shot_, nullptr) << game_->log();
    ASSERT_FALSE(shot_->empty());
  }

  static RealGame* game_;
  static Screenshot* shot_;
};

RealGame* StartedGame::game_ = nullptr;
Screenshot* StartedGame::shot_ = nullptr;

TEST_F(StartedGame, WindowIsTitledAndCoversTheScreen) {
  const RealGame::Geometry screen = RealGame::screenSize();
  EXPECT_EQ(game_->windowTitle(), "Kestrane v1.0 (prototype)");
  const RealGame::Geometry g = game_->windowGeometry();
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.width, screen.width);
  EXPECT_EQ(g.height, screen.height);
  // Start-up went through: no error box.
  EXPECT_EQ(game_->findWindow("Error"), 0u);
}

TEST_F(StartedGame, HudShowsNamesAndFullHealthOnBothSides) {
  const Screenshot& shot = *shot_;
  const RealGame::Geometry label1 = RealGame::placeOf(Component::label1);
  const RealGame::Geometry label2 = RealGame::placeOf(Component::label2);
  const RealGame::Geometry edit1 = RealGame::placeOf(Component::edit1);
  const RealGame::Geometry edit2 = RealGame::placeOf(Component::edit2);
  // The right-hand pair sits against the screen's right edge.
  EXPECT_EQ(label2.x + label2.width, shot.width);
  EXPECT_EQ(edit2.x + edit2.width, label2.x);
  // Name panels are maroon, health panels black, inside their one-pixel bevels.
  EXPECT_EQ(shot.pixel(label1.x + 2, label1.y + 2), kMaroon);
  EXPECT_EQ(shot.pixel(label2.x + 2, label2.y + 2), kMaroon);
  EXPECT_EQ(shot.pixel(edit1.x + 2, edit1.y + 2), kBlack);
  EXPECT_EQ(shot.pixel(edit2.x + 2, edit2.y + 2), kBlack);
  auto maroonText = [](Rgb c) { return c.r > 60 && c.g < 40 && c.b < 40; };
  for (const RealGame::Geometry& health : {edit1, edit2}) {
    EXPECT_GT(
        shot.count(health.x + 1, health.y + 1, health.width - 2, health.height - 2, maroonText),
        40);
  }
  expectHud(shot, "100", "100");
}

TEST_F(StartedGame, MenuIsCentredWithTheTitlePictureAndTheHelpOpen) {
  const Screenshot& shot = *shot_;
  const RealGame::Geometry screen = RealGame::screenSize();
  const RealGame::Geometry menu = RealGame::placeOf(Component::Panel3);
  // In the middle of the screen, each half truncated on its own.
  EXPECT_EQ(menu.x, screen.width / 2 - menu.width / 2);
  EXPECT_EQ(menu.y, screen.height / 2 - menu.height / 2);
  const RealGame::Geometry image = RealGame::placeOf(Component::Image1);
  std::string why;
  const QImage picture = readJpegFile(dataFile("title.jpg"), why);
  ASSERT_FALSE(picture.isNull()) << why;
  ASSERT_EQ(picture.size(), QSize(image.width, image.height));
  const Screenshot title = toScreenshot(picture);
  // The picture fills its box one to one; wherever no other part of the menu covers it (with a
  // margin for focus marks and bevels), it shows as is.
  constexpr int kMargin = 4;
  std::vector<RealGame::Geometry> covers;
  for (const ComponentLayout& row : formLayout())
    if (row.parent == Component::Panel3 && row.component != Component::Image1)
      covers.push_back(RealGame::placeOf(row.component));
  int uncovered = 0, same = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int sx = image.x + x, sy = image.y + y;
      const bool covered = std::any_of(covers.begin(), covers.end(), [&](const auto& c) {
        return sx >= c.x - kMargin && sx < c.x + c.width + kMargin && sy >= c.y - kMargin &&
               sy < c.y + c.height + kMargin;
      });
      if (covered) continue;
      ++uncovered;
      same += shot.pixel(sx, sy) == title.pixel(x, y);
    }
  }
  EXPECT_GT(uncovered, image.width * image.height / 4);
  EXPECT_EQ(same, uncovered);
  // The help panel is open: black between the memo and its second column, and the memo white
  // inside its frame.
  const RealGame::Geometry memo = RealGame::placeOf(Component::Memo1);
  const RealGame::Geometry keys = RealGame::placeOf(Component::HelpKeys);
  ASSERT_GT(keys.x, memo.x + memo.width + 2);
  EXPECT_EQ(shot.pixel((memo.x + memo.width + keys.x) / 2, memo.y + memo.height / 3), kBlack);
  EXPECT_EQ(shot.pixel(memo.x + memo.width - 7, memo.y + memo.height - 9), kWhite);

  // Everything in the menu as this build draws it (a focus mark aside), with "мясо" marked as
  // the line-up an arena click starts before any pick.
  needQt();
  MainWindow reference(dataFile("title.jpg"));
  auto* meat = qobject_cast<QPushButton*>(reference.component(Component::Button3));
  ASSERT_NE(meat, nullptr);
  const Screenshot unmarked = toScreenshot(meat->grab().toImage());
  meat->setCheckable(true);
  meat->setChecked(true);
  const Screenshot marked = toScreenshot(meat->grab().toImage());
  const Screenshot drawn = toScreenshot(reference.component(Component::Panel3)->grab().toImage());
  EXPECT_GT(shot.shareEqual(menu.x, menu.y, menu.width, menu.height, drawn), 0.99);
  const RealGame::Geometry meatPlace = RealGame::placeOf(Component::Button3);
  EXPECT_LT(marked.shareEqual(0, 0, marked.width, marked.height, unmarked), 0.9);
  // (A focus mark or an edge aside.)
  EXPECT_GT(shot.shareEqual(meatPlace.x, meatPlace.y, marked.width, marked.height, marked), 0.95);
  EXPECT_LT(shot.shareEqual(meatPlace.x, meatPlace.y, unmarked.width, unmarked.height, unmarked),
            0.9);
  // Nothing is drawn in the arena before a match.
  EXPECT_EQ(skyPixels(shot), 0);
}

// ----- Whole runs.

// After a network button the menu is gone; the arena says what the connection is doing, under
// the player's counter.
void expectNetworkStatusOnTheArena(Component button, const std::vector<const char*>& captions) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  game.clickOn(button);
  const RealGame::Geometry place = RealGame::placeOf(Component::HudNetStatus);
  std::vector<Screenshot> drawn;
  for (const char* caption : captions) drawn.push_back(hudPanel(Component::HudNetStatus, caption));
  const auto shown = game.waitForScreen([&](const Screenshot& s) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const Screenshot& d) {
      return !d.empty() && s.shareEqual(place.x, place.y, d.width, d.height, d) == 1.0;
    });
  });
  EXPECT_TRUE(shown.has_value()) << "none of the expected lines shows on the arena";
  // The counters stay clear of it.
  for (const Component counter : {Component::label1, Component::edit1}) {
    const RealGame::Geometry c = RealGame::placeOf(counter);
    EXPECT_LE(c.y + c.height, place.y);
  }
}

TEST(RealGameRun, AfterCreateTheArenaSaysTheServerIsWaiting) {
  // Another program may hold the game's port; the line then says so.
  expectNetworkStatusOnTheArena(Component::Button9,
                                {"сервер ждёт на порту 13666", "порт 13666 занят"});
}

TEST(RealGameRun, AfterARefusedConnectTheArenaSaysSo) {
  // "127.0.0.1" is the address the panel starts with; nothing listens there on the game's port.
  expectNetworkStatusOnTheArena(Component::Button8, {"127.0.0.1: соединение отклонено"});
}

TEST(RealGameRun, ExitButtonEndsTheProgramCleanly) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  game.clickOn(Component::Button4);  // "выход"
  EXPECT_EQ(game.waitForExit(), 0) << game.log();
}

TEST(RealGameRun, WithoutOpenGlTheErrorBoxShowsAndTheProgramEndsWithFailure) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  // Qt on X then has no OpenGL to offer.
  game.setEnvironment("QT_XCB_GL_INTEGRATION", "none");
  game.start(10000);  // the window shows, then the box over it
  unsigned long box = 0;
  waitUntil([&] { return (box = game.findWindow("Error")) != 0 || !game.running(); }, 10000);
  ASSERT_NE(box, 0u) << game.log();
  // Dismiss it with Enter, the pointer over the box (keys go to the window under it).
  const std::string where =
      runCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(box)});
  int x = 0, y = 0, w = 0, h = 0;
  std::sscanf(where.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &w, &h);
  game.moveMouse(x + w / 2, y + h / 2);
  game.tapKey("Return");
  const int status = game.waitForExit();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "still running, or ended by a signal\n" << game.log();
}

// How far the player walked straight ahead between two level views, measured on the floor: a
// step forward moves every floor point away from the horizon, so that 1/(row below the
// horizon) drops by the same amount everywhere (and columns spread from the middle in
// proportion). Returns the move that fits best, as the pixels it carries a floor point at the
// bottom edge of the screen (negative for a step back).
int floorAdvance(const Screenshot& a, const Screenshot& b) {
  const double xc = a.width / 2.0, yc = a.height / 2.0, bottom = a.height - yc;
  int best = 0;
  double bestDifference = 1e300;
  for (int advance = -60; advance <= 400; advance += 2) {
    const double c = 1.0 / bottom - 1.0 / (bottom + advance);
    double difference = 0;
    long samples = 0;
    for (int y = static_cast<int>(yc) + 150; y < a.height - 20; y += 4) {
      const double below = y - yc;
      const double moved = 1.0 / (1.0 / below - c);
      if (moved <= 0 || moved >= bottom - 1) continue;
      for (int x = a.width / 8; x < a.width * 7 / 8; x += 4) {
        const int mx = static_cast<int>(std::lround(xc + (x - xc) * moved / below));
        const int my = static_cast<int>(std::lround(yc + moved));
        if (mx < 0 || mx >= b.width) continue;
        difference += colourDistance(a.pixel(x, y), b.pixel(mx, my));
        ++samples;
      }
    }
    if (samples > 1000 && difference / samples < bestDifference) {
      bestDifference = difference / samples;
      best = advance;
    }
  }
  return best;
}

// How far the band of `a` has slid sideways in `b`: the offset in pixels within +-range that
// makes the two agree best.
int sideShift(const Screenshot& a, const Screenshot& b, int left, int top, int width, int height,
              int range) {
  int best = 0;
  double bestDifference = 1e300;
  for (int shift = -range; shift <= range; ++shift) {
    double difference = 0;
    long samples = 0;
    for (int y = top; y < top + height; y += 2) {
      for (int x = left; x < left + width; x += 2) {
        if (x + shift < 0 || x + shift >= b.width) continue;
        difference += colourDistance(a.pixel(x, y), b.pixel(x + shift, y));
        ++samples;
      }
    }
    if (samples > 0 && difference / samples < bestDifference) {
      bestDifference = difference / samples;
      best = shift;
    }
  }
  return best;
}

// A "1 на 1" match started by a click in the middle of the arena (where the cursor reads as
// no movement, so the view starts level). The gunman's shots may push the player back a little
// at any time, so the checks look for movements far larger than such a push.
class Match : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.start()) << game_.log();
    before_ = RealGame::screenshot();
    ASSERT_TRUE(game_.pickFromMenu(Component::Button1)) << game_.log();  // "1 на 1"
    const RealGame::Geometry screen = RealGame::screenSize();
    game_.click(screen.width / 2, screen.height / 2);
    auto first = game_.waitForScreen(arenaShown);
    ASSERT_TRUE(first.has_value()) << "no frame drawn\n" << game_.log();
    first_ = std::move(*first);
  }

  RealGame game_{KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR};
  Screenshot before_, first_;
};

TEST_F(Match, FramesAreDrawnTheMenuIsGoneAndTheCountersReadFull) {
  const RealGame::Geometry menu = RealGame::placeOf(Component::Panel3);
  // Where the menu was, the arena shows now.
  EXPECT_LT(first_.shareEqual(menu.x, menu.y, menu.width, menu.height, before_, menu.x, menu.y),
            0.05);
  EXPECT_GT(skyPixels(first_), first_.width * 50);
  expectHud(first_, "100", "100");
}

TEST_F(Match, HoldingWWalksForward) {
  game_.holdKey("w");
  RealGame::sleepMs(600);
  game_.releaseKey("w");
  // On a busy machine the last steps' frames may come a while after the key is up.
  const auto walked =
      game_.waitForScreen([&](const Screenshot& s) { return floorAdvance(first_, s) > 10; });
  EXPECT_TRUE(walked) << "the floor never moved toward the player\n" << game_.log();
}

TEST_F(Match, MovingTheMouseTurnsTheViewAndMovingItBackTurnsItBack) {
  // The stands along the horizon, in the middle half of the screen.
  const int w = first_.width, top = first_.height * 3 / 8, height = first_.height / 10;
  const std::pair<int, int> middle = RealGame::pointer();
  game_.moveMouseBy(40, 0);  // 20 degrees to the right: the arena slides left
  const auto turned = game_.waitForScreen([&](const Screenshot& s) {
    return sideShift(first_, s, w / 4, top, w / 2, height, 500) < -200;
  });
  EXPECT_TRUE(turned) << "the view never turned right\n" << game_.log();
  // The game has taken the move once it has put the pointer back in the middle; a move made
  // before that would be lost to its warp.
  EXPECT_TRUE(waitUntil([&] { return RealGame::pointer() == middle; }));
  game_.moveMouseBy(-40, 0);
  const auto back = game_.waitForScreen([&](const Screenshot& s) {
    return sideShift(first_, s, w / 4, top, w / 2, height, 500) == 0;
  });
  EXPECT_TRUE(back) << "the view never turned back\n" << game_.log();
}

// The view of a "1 на 1" match a moment after it was started by a click `dx` pixels right of the
// arena's centre.
Screenshot viewOfAMatchStartedBy(int dx) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  if (!game.start()) {
    ADD_FAILURE() << game.log();
    return {};
  }
  if (!game.pickFromMenu(Component::Button1)) {
    ADD_FAILURE() << game.log();
    return {};
  }
  const RealGame::Geometry screen = RealGame::screenSize();
  game.click(screen.width / 2 + dx, screen.height / 2);
  if (!game.waitForScreen(arenaShown)) {
    ADD_FAILURE() << "no frame drawn\n" << game.log();
    return {};
  }
  // Once the first ticks have read the pointer, the stands along the horizon hold still (but
  // for the gunman walking past them).
  const int top = screen.height * 3 / 8;
  const auto settled = game.waitForStillScreen({0, top, screen.width, screen.height / 10}, 0.9);
  if (!settled) ADD_FAILURE() << "the view never came to rest\n" << game.log();
  return settled.value_or(Screenshot{});
}

TEST(RealGameRun, AClickOffCentreStartsAMatchFacingTheSameWayAsAClickAtTheCentre) {
  const Screenshot centre = viewOfAMatchStartedBy(0);
  const Screenshot off = viewOfAMatchStartedBy(300);
  ASSERT_FALSE(centre.empty());
  ASSERT_FALSE(off.empty());
  // The stands along the horizon, in the middle half of the screen, stand where they stood (a
  // click read as movement would have turned the view by 150 degrees).
  const int w = centre.width, top = centre.height * 3 / 8, height = centre.height / 10;
  EXPECT_EQ(sideShift(centre, off, w / 4, top, w / 2, height, 500), 0);
  EXPECT_GT(off.shareEqual(w / 4, top, w / 2, height, centre, w / 4, top), 0.8);
}

}  // namespace
}  // namespace kestrane
