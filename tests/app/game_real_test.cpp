// The real game started on the virtual display, driven and looked at from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/platform/jpeg_picture.h"
#include "app/platform/main_window.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

// The form's design places the tests aim at.
constexpr int kMenuWidth = 585, kMenuHeight = 417;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonLeft = 72;
constexpr int kButton1Top = 8, kButton4Top = 336;
constexpr int kLabelWidth = 89, kHealthWidth = 49, kHudHeight = 25;
const Rgb kMaroon{128, 0, 0};
const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};
// The light blue the arena is cleared with.
const Rgb kSky{189, 239, 255};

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

Screenshot toScreenshot(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Screenshot shot;
  shot.width = rgb.width();
  shot.height = rgb.height();
  for (int y = 0; y < rgb.height(); ++y) {
    const uint8_t* row = rgb.constScanLine(y);
    shot.rgb.insert(shot.rgb.end(), row, row + rgb.width() * 3);
  }
  return shot;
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

// The four HUD panels show these captions (label1 covers the first column of edit1).
void expectHud(const Screenshot& shot, const char* left, const char* right) {
  const int w = shot.width;
  struct Expected {
    Component component;
    const char* caption;
    int left, hiddenColumns;
  };
  for (const Expected& e :
       {Expected{Component::label1, "YSEL", 0, 0}, Expected{Component::edit1, left, 56, 1},
        Expected{Component::label2, "BRASK", w - kLabelWidth, 0},
        Expected{Component::edit2, right, w - kLabelWidth - kHealthWidth, 0}}) {
    const Screenshot drawn = hudPanel(e.component, e.caption);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(shot.shareEqual(e.left + e.hiddenColumns, 0, drawn.width - e.hiddenColumns,
                              drawn.height, drawn, e.hiddenColumns, 0),
              1.0)
        << e.caption << " at " << e.left;
  }
}

struct MenuPlace {
  int left, top;
};
MenuPlace menuPlace() {
  const RealGame::Geometry screen = RealGame::screenSize();
  return {screen.width / 2 - kMenuWidth / 2, screen.height / 2 - kMenuHeight / 2};
}

// Clicks the middle of a menu button given by its place in the menu.
void clickMenuButton(RealGame& game, int top) {
  const MenuPlace menu = menuPlace();
  game.click(menu.left + kButtonLeft + kButtonWidth / 2, menu.top + top + kButtonHeight / 2);
}

int skyPixels(const Screenshot& shot) {
  return shot.count(0, 0, shot.width, shot.height, [](Rgb c) { return c == kSky; });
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
  const int w = shot.width;
  // Name panels are maroon, health panels black, inside their one-pixel bevels.
  EXPECT_EQ(shot.pixel(2, 2), kMaroon);
  EXPECT_EQ(shot.pixel(w - kLabelWidth + 2, 2), kMaroon);
  EXPECT_EQ(shot.pixel(56 + 2, 2), kBlack);
  EXPECT_EQ(shot.pixel(w - kLabelWidth - kHealthWidth + 2, 2), kBlack);
  auto maroonText = [](Rgb c) { return c.r > 60 && c.g < 40 && c.b < 40; };
  EXPECT_GT(shot.count(57, 1, kHealthWidth - 2, kHudHeight - 2, maroonText), 40);
  EXPECT_GT(shot.count(w - kLabelWidth - kHealthWidth + 1, 1, kHealthWidth - 2, kHudHeight - 2,
                       maroonText),
            40);
  expectHud(shot, "100", "100");
}

TEST_F(StartedGame, MenuIsCentredWithTheTitlePictureAndTheHelpOpen) {
  const Screenshot& shot = *shot_;
  const MenuPlace menu = menuPlace();
  const QImage picture = readJpegFile(dataFile("title.jpg"));
  ASSERT_FALSE(picture.isNull());
  ASSERT_EQ(picture.size(), QSize(583, 415));
  const Screenshot title = toScreenshot(picture);
  // The picture fills the menu one to one; where no button or panel covers it, it shows as is.
  const int left = menu.left + 1, top = menu.top + 1;
  EXPECT_EQ(shot.shareEqual(left, top, 70, 415, title, 0, 0), 1.0);
  EXPECT_EQ(shot.shareEqual(left + 150, top, 64, 415, title, 150, 0), 1.0);
  EXPECT_EQ(shot.shareEqual(left + 216, top + 155, 360, 107, title, 216, 155), 1.0);
  // The help panel is open: black, with the white memo in it.
  const int helpLeft = menu.left + 216, helpTop = menu.top + 8;
  EXPECT_EQ(shot.pixel(helpLeft + 250, helpTop + 50), kBlack);
  EXPECT_EQ(shot.pixel(helpLeft + 8 + 170, helpTop + 8 + 120), kWhite);

  // Everything in the menu as this build draws it (a focus mark aside).
  needQt();
  MainWindow reference(dataFile("title.jpg"));
  const Screenshot drawn = toScreenshot(reference.component(Component::Panel3)->grab().toImage());
  EXPECT_GT(shot.shareEqual(menu.left, menu.top, kMenuWidth, kMenuHeight, drawn), 0.99);
  // Nothing is drawn in the arena before a match.
  EXPECT_EQ(skyPixels(shot), 0);
}

// ----- Whole runs.

TEST(RealGameRun, ExitButtonEndsTheProgramCleanly) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  clickMenuButton(game, kButton4Top);  // "выход"
  EXPECT_EQ(game.waitForExit(), 0) << game.log();
}

TEST(RealGameRun, WithoutOpenGlTheErrorBoxShowsAndTheProgramEndsWithFailure) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  // Qt on X then has no OpenGL to offer.
  game.setEnvironment("QT_XCB_GL_INTEGRATION", "none");
  game.start(10000);  // the window shows, then the box over it
  unsigned long box = 0;
  for (int i = 0; i < 200 && box == 0 && game.running(); ++i) {
    box = game.findWindow("Error");
    if (box == 0) RealGame::sleepMs(50);
  }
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
    clickMenuButton(game_, kButton1Top);  // "1 на 1"
    RealGame::sleepMs(200);
    const RealGame::Geometry screen = RealGame::screenSize();
    game_.click(screen.width / 2, screen.height / 2);
    auto first = game_.waitForScreen([](const Screenshot& s) { return skyPixels(s) > 10000; });
    ASSERT_TRUE(first.has_value()) << "no frame drawn\n" << game_.log();
    first_ = std::move(*first);
  }

  RealGame game_{KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR};
  Screenshot before_, first_;
};

TEST_F(Match, FramesAreDrawnTheMenuIsGoneAndTheCountersReadFull) {
  const MenuPlace menu = menuPlace();
  // Where the menu was, the arena shows now.
  EXPECT_LT(
      first_.shareEqual(menu.left, menu.top, kMenuWidth, kMenuHeight, before_, menu.left, menu.top),
      0.05);
  EXPECT_GT(skyPixels(first_), first_.width * 50);
  expectHud(first_, "100", "100");
}

TEST_F(Match, HoldingWWalksForward) {
  game_.holdKey("w");
  RealGame::sleepMs(600);
  game_.releaseKey("w");
  RealGame::sleepMs(100);
  const Screenshot walked = RealGame::screenshot();
  EXPECT_GT(floorAdvance(first_, walked), 10);
}

TEST_F(Match, MovingTheMouseTurnsTheViewAndMovingItBackTurnsItBack) {
  // The stands along the horizon, in the middle half of the screen.
  const int w = first_.width, top = first_.height * 3 / 8, height = first_.height / 10;
  game_.moveMouseBy(40, 0);  // 20 degrees to the right: the arena slides left
  RealGame::sleepMs(300);
  const Screenshot turned = RealGame::screenshot();
  game_.moveMouseBy(-40, 0);
  RealGame::sleepMs(300);
  const Screenshot back = RealGame::screenshot();
  EXPECT_LT(sideShift(first_, turned, w / 4, top, w / 2, height, 500), -200);
  EXPECT_EQ(sideShift(first_, back, w / 4, top, w / 2, height, 500), 0);
}

}  // namespace
}  // namespace kestrane
