/*
 * Checks the state a game is in straight after start-up: where the components sit on three screen
 * sizes, which timers and panels are on, and which units exist and where they stand. These tests
 * build a TestGame, require that it started, then read its scripted host and its world. The device
 * failure test wires TForm1 by hand instead, so that it can pass in a factory that yields no
 * graphics device.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/form_layout.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

struct LayoutCase {
  int32_t screenWidth, screenHeight;
};

class StartupLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StartupLayout, FillsTheScreenAndPlacesTheHudAndMenu) {
  const LayoutCase c = GetParam();
  TestGame game(KESTRANE_DATA_DIR, c.screenWidth, c.screenHeight);
  ASSERT_TRUE(game.started);
  ScriptedHost& h = game.host;
  EXPECT_TRUE(h.borderlessOnTop);
  const Bounds form = h.bounds(Component::Form1);
  EXPECT_EQ(form.left, 0);
  EXPECT_EQ(form.top, 0);
  EXPECT_EQ(form.width, c.screenWidth);
  EXPECT_EQ(form.height, c.screenHeight);
  const Bounds panel = h.bounds(Component::Panel1);
  EXPECT_EQ(panel.width, c.screenWidth);
  EXPECT_EQ(panel.height, c.screenHeight);
  // The right-hand name against the screen's edge, its counter just left of it.
  const Bounds label2 = h.bounds(Component::label2), edit2 = h.bounds(Component::edit2);
  EXPECT_EQ(label2.left, c.screenWidth - layoutOf(Component::label2).place.width);
  EXPECT_EQ(edit2.left, label2.left - layoutOf(Component::edit2).place.width);
  // The menu in the middle, each half truncated on its own.
  const Bounds menu = layoutOf(Component::Panel3).place;
  // Halving each term first can differ from halving the difference: for widths 10 and 3 it gives 5
  // - 1 = 4, while (10 - 3) / 2 gives 3.
  EXPECT_EQ(h.bounds(Component::Panel3).left, c.screenWidth / 2 - menu.width / 2);
  EXPECT_EQ(h.bounds(Component::Panel3).top, c.screenHeight / 2 - menu.height / 2);
  // Everything else keeps its design place, the left-hand HUD among them.
  for (const ComponentLayout& row : formLayout()) {
    if (row.component == Component::Form1) continue;
    const auto fitted = fittedComponents();
    // Components in the fitted list may leave their design place, so they are skipped here. The
    // list is held in a local so that begin and end belong to the same container.
    if (std::find(fitted.begin(), fitted.end(), row.component) != fitted.end()) continue;
    EXPECT_EQ(h.bounds(row.component).left, row.place.left) << row.caption;
    EXPECT_EQ(h.bounds(row.component).top, row.place.top) << row.caption;
  }
}

// The odd 1001x701 screen exercises the truncation: its halves are 500 and 350.
INSTANTIATE_TEST_SUITE_P(Screens, StartupLayout,
                         ::testing::Values(LayoutCase{1024, 768}, LayoutCase{1920, 1080},
                                           LayoutCase{1001, 701}));

TEST(Startup, AfterStartUpTheMenuIsUpAndNoMatchRuns) {
  TestGame game;
  ASSERT_TRUE(game.started);
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(game.host.timerEnabled(TimerId::Timer2));
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  EXPECT_TRUE(game.host.visible(Component::Panel4));
  EXPECT_FALSE(game.host.visible(Component::Panel2));
  EXPECT_EQ(game.host.caption(Component::label2), "BRASK");
  EXPECT_EQ(game.host.caption(Component::edit1), "100");
  EXPECT_EQ(game.world.extraUnitCount, 6);
  for (int k = 1; k <= 6; ++k) ASSERT_NE(game.world.units[k], nullptr) << k;
  for (int k = 7; k <= 10; ++k) EXPECT_EQ(game.world.units[k], nullptr) << k;
  EXPECT_NE(game.world.rival(), nullptr);
  EXPECT_NE(game.world.subject(), nullptr);
  EXPECT_NE(game.world.remotePlayer(), nullptr);
}

TEST(Startup, DrawsTheSameStartPositionsOnEveryRun) {
  // Draws in order x, firePause, unit after unit, from seed 0: x = 2 + randomInt(30)/10.
  TestGame a, b;
  // Slots 7 to 10 are left out because they are null after start-up and would be dereferenced
  // here.
  for (int k : {1, 2, 3, 4, 5, 6, 11, 12, 13}) {
    EXPECT_EQ(a.world.units[k]->x, b.world.units[k]->x) << k;
    EXPECT_EQ(a.world.units[k]->firePause, b.world.units[k]->firePause) << k;
  }
  // From the rule: seeds 1 and 134775814 give 0 for n = 30, so unit 1 stands at x = 2.0;
  // its firePause draw is the second: 100 + 0. Unit 2's x comes from the third draw.
  EXPECT_FLOAT_EQ(a.world.units[1]->x, 2.0f);
  EXPECT_EQ(a.world.units[1]->firePause, 100);
  // The product needs 64 bits, hence the ull suffix; its upper 32 bits are the draw. Here that is
  // 25, so unit 2 stands at 2.0 + 2.5 = 4.5.
  EXPECT_FLOAT_EQ(a.world.units[2]->x, 2.0f + (0xDC6DAC1Full * 30 >> 32) / 10.0f);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_GE(a.world.units[k]->x, 2.0f);
    // randomInt(30) yields at most 29, so x ends at 2 + 2.9 = 4.9.
    EXPECT_LE(a.world.units[k]->x, 4.9f);
    EXPECT_EQ(a.world.units[k]->z, static_cast<float>(k));
    EXPECT_EQ(a.world.units[k]->y, -0.1f);
  }
}

TEST(Startup, DeviceFailureShowsTheErrorBoxAndStops) {
  World world;
  ScriptedHost host;
  NullAudioBackend audio;
  world.audio = &audio;
  // The host fills two constructor parameters, and the factory returns an empty pointer to stand
  // for a device that could not be created.
  TForm1 form(world, host, host,
              [](int32_t, int32_t) { return std::unique_ptr<GraphicsDevice>(); });
  EXPECT_FALSE(form.FormCreate());
  // Fatal on a mismatch, because the next lines index boxes[0].
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Ошибка инициализации DirectX?");
  EXPECT_EQ(host.boxes[0].caption, "Error");
  // An empty first slot shows that FormCreate gave up without leaving a unit there.
  EXPECT_EQ(world.units[1], nullptr);
}

}  // namespace
}  // namespace kestrane
