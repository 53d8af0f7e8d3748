/*
 * Presses the menu's buttons and clicks the arena of a scripted game, then checks what that left
 * in the World and on the host. A pick runs a TForm1 handler that sets the mode and the number of
 * gunmen and dresses the panels; Panel1Click then places the fighters and starts the clock, with
 * or without a pick before it. Tests that play build their own TestGame, so nothing carries over
 * between them. Many first put wrong values into the world or the host, so that a reset that did
 * not happen shows up. Match time moves only when a test calls tick.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/line_ups.h"
#include "app/options.h"
#include "base/world.h"
#include "game/unit.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// One menu button and the state its click must leave behind. The button is a pointer to a TForm1
// method, so a single test body can press any of the five.
struct ModeCase {
  const char* name;
  void (TForm1::*button)();
  int32_t gameMode;
  int32_t extraUnitCount;
  bool timer2;
  const char* label2;
  Component marked;  // the line-up the menu marks from now on
};

class ModeButtons : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeButtons, PrepareTheMatchAndHideTheMenu) {
  const ModeCase c = GetParam();
  TestGame game;
  ASSERT_TRUE(game.started);
  ScriptedHost& host = game.host;
  // Starts the clock in the opposite state and the label with a stray text, so the checks below
  // pass only if the button sets both, even where the wanted value equals the starting one.
  host.setTimerEnabled(TimerId::Timer2, !c.timer2);
  host.setCaption(Component::label2, "?");
  (game.form.get()->*c.button)();
  EXPECT_EQ(game.world.gameMode, c.gameMode);
  EXPECT_EQ(game.world.extraUnitCount, c.extraUnitCount);
  EXPECT_EQ(host.timerEnabled(TimerId::Timer2), c.timer2);
  EXPECT_EQ(host.caption(Component::label2), c.label2);
  EXPECT_FALSE(host.visible(Component::Panel3));
  // Choosing only prepares: the match starts with a click on the arena.
  EXPECT_FALSE(host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(game.world.matchRunning);
  // The menu marks the chosen line-up, and only that one; the arena's network status line shows
  // for a network match alone.
  for (Component b : {Component::Button1, Component::Button2, Component::Button3,
                      Component::Button8, Component::Button9})
    EXPECT_EQ(host.checked(b), b == c.marked) << static_cast<int>(b);
  const bool network = c.gameMode == kModeClient || c.gameMode == kModeServer;
  EXPECT_EQ(host.visible(Component::HudNetStatus), network);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ModeButtons,
    ::testing::Values(
        ModeCase{"duel", &TForm1::Button1Click, 0, 0, true, "BRASK", Component::Button1},
        ModeCase{"rival", &TForm1::Button2Click, 1, 0, false, "ILVI", Component::Button2},
        ModeCase{"meat", &TForm1::Button3Click, 0, 5, true, "BRASK", Component::Button3},
        ModeCase{"client", &TForm1::Button8Click, 3, 0, false, "Player", Component::Button8},
        ModeCase{"server", &TForm1::Button9Click, 4, 0, false, "Player", Component::Button9}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// A match's line-up from its mode and its gunmen, as a demo names it and a playback labels the
// opponent: the six gunmen before any pick are "мясо"'s.
TEST(LineUps, AMatchIsNamedByItsModeAndItsGunmen) {
  // The last case uses a mode outside the known ones: with no extra gunmen it falls back to the
  // plain duel's names. For the gunman mode the count decides, 0 giving "1on1" and 5 or 6 giving
  // "meat".
  const struct {
    int32_t gameMode, extraUnitCount;
    const char* opponent;
    const char* demoName;
  } kCases[] = {
      {kModeGunman, 0, "BRASK", "1on1"},
      {kModeGunman, 5, "BRASK", "meat"},
      {kModeGunman, 6, "BRASK", "meat"},
      {kModeRival, 0, "ILVI", "ilvi"},
      {kModeClient, 0, "Player", "duel-client"},
      {kModeServer, 0, "Player", "duel-server"},
      {7, 0, "BRASK", "1on1"},
  };
  for (const auto& c : kCases) {
    const LineUp& lineUp = lineUpOf(c.gameMode, c.extraUnitCount);
    EXPECT_STREQ(lineUp.opponent, c.opponent) << c.gameMode << " " << c.extraUnitCount;
    EXPECT_STREQ(lineUp.demoName, c.demoName) << c.gameMode << " " << c.extraUnitCount;
  }
}

TEST(Menu, BeforeAnyPickMeatIsMarkedAndAPickMovesTheMark) {
  TestGame game;
  ASSERT_TRUE(game.started);
  ScriptedHost& host = game.host;
  EXPECT_TRUE(host.checked(Component::Button3));
  EXPECT_FALSE(host.checked(Component::Button1));
  EXPECT_FALSE(host.visible(Component::HudNetStatus));
  // The network pick comes first on purpose: the second pick has to take back both its mark and
  // the arena's status line.
  game.form->Button9Click();
  game.form->Button2Click();
  EXPECT_TRUE(host.checked(Component::Button2));
  EXPECT_FALSE(host.checked(Component::Button9));
  EXPECT_FALSE(host.checked(Component::Button3));
  EXPECT_FALSE(host.visible(Component::HudNetStatus));
}

// The arena stays black after a pick: a line on it says how to start, until the match starts.
TEST(Menu, APickSaysHowToStartTheMatchUntilItStarts) {
  for (const CaptionLanguage language : {CaptionLanguage::Russian, CaptionLanguage::English}) {
    GameOptions options;
    options.language = language;
    TestGame game(KESTRANE_DATA_DIR, 1024, 768, &options);
    ASSERT_TRUE(game.started);
    ScriptedHost& host = game.host;
    TForm1& form = *game.form;
    EXPECT_FALSE(host.visible(Component::StartHint));  // the menu is up: nothing picked yet
    // One game runs through the four picks in turn. leaveMatch at the end of each round is needed,
    // because a click on the arena is ignored while a match is still running and the next round
    // could not start.
    for (void (TForm1::*pick)() : {&TForm1::Button1Click, &TForm1::Button2Click,
                                   &TForm1::Button3Click, &TForm1::Button9Click}) {
      (form.*pick)();
      EXPECT_TRUE(host.visible(Component::StartHint));
      EXPECT_EQ(host.caption(Component::StartHint), language == CaptionLanguage::English
                                                        ? "click the arena to start"
                                                        : "щелчок по арене - начать бой");
      form.Panel1Click();
      EXPECT_TRUE(game.world.matchRunning);
      EXPECT_FALSE(host.visible(Component::StartHint));
      form.leaveMatch();
      EXPECT_FALSE(host.visible(Component::StartHint));
    }
  }
}

TEST(Menu, TheNetworkStatusShowsOnThePanelAndOnTheArena) {
  TestGame game;
  ASSERT_TRUE(game.started);
  // The server pick is what makes the arena's status line visible; before any pick it is hidden,
  // and showNetworkStatus is checked here for the text on both lines.
  game.form->Button9Click();
  game.form->showNetworkStatus("сервер ждёт на порту 13666");
  EXPECT_EQ(game.host.caption(Component::NetStatus), "сервер ждёт на порту 13666");
  EXPECT_EQ(game.host.caption(Component::HudNetStatus), "сервер ждёт на порту 13666");
  EXPECT_TRUE(game.host.visible(Component::HudNetStatus));
}

TEST(Menu, TheHelpPanelClosesAndOpensAndExitClosesTheForm) {
  TestGame game;
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(game.host.visible(Component::Panel4));
  game.form->Button6Click();
  EXPECT_FALSE(game.host.visible(Component::Panel4));
  game.form->Button5Click();
  EXPECT_TRUE(game.host.visible(Component::Panel4));
  EXPECT_FALSE(game.host.closed);
  game.form->Button4Click();
  EXPECT_TRUE(game.host.closed);
}

TEST(ArenaClick, StartsAMatchWithEverythingReset) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  ScriptedHost& host = game.host;
  game.form->Button1Click();
  // From here to the click the state is spoiled as a finished match might leave it: low health, a
  // knock still counting, a bullet index well along, bodies moved and Timer2 slowed to 15000.
  // Setting it after the pick matters, as the click on the arena is what must put it right.
  w.playerHealth = 12;
  w.rivalHealth = 0.5f;
  w.gunmanKnockTicks = 3;
  w.gunmanNextBullet = 17;
  w.gunmanPos = {1, 0, -4};
  w.gunmanBulletAims[4] = matrixTranslation(1, 2, 3);
  w.gunmanBulletTravel[4] = 8.4;
  w.player = PlayerPose{1, -0.5f, 2, 30, 40};
  w.cameraYaw = 33;
  host.setTimerInterval(TimerId::Timer2, 15000);
  game.form->Panel1Click();
  EXPECT_TRUE(w.matchRunning);
  EXPECT_TRUE(host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(host.visible(Component::Panel3));
  EXPECT_EQ(w.playerHealth, 100);
  EXPECT_EQ(w.rivalHealth, 100);
  EXPECT_EQ(w.gunmanKnockTicks, 0);
  EXPECT_EQ(w.gunmanNextBullet, 1);
  EXPECT_EQ(host.timerInterval(TimerId::Timer2), 5000);
  EXPECT_EQ(w.gunmanPos.x, 7);
  EXPECT_EQ(w.gunmanPos.y, 0);
  EXPECT_EQ(w.gunmanPos.z, 7);
  // The player stands at world (-7, 0, -7); the angles carry over.
  EXPECT_EQ(w.player.x, 7);
  EXPECT_EQ(w.player.y, 0);
  EXPECT_EQ(w.player.z, 7);
  EXPECT_EQ(w.player.flipAngle, 30);
  EXPECT_EQ(w.cameraYaw, 33);
  // Shots in the air keep flying, but every aim point now lies 100 up.
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(w.gunmanBulletAims[k]._42, 100) << k;
  // The shot set up at (1, 2, 3) keeps its x and z while its height goes from 2 to 100, and its
  // travel of 8.4 is not reset.
  EXPECT_EQ(w.gunmanBulletAims[4]._41, 1);
  EXPECT_EQ(w.gunmanBulletAims[4]._43, 3);
  EXPECT_EQ(w.gunmanBulletTravel[4], 8.4);
}

// The click that starts a match may land anywhere on the arena (the menu covers its middle): the
// pointer goes to the centre the tick reads, so the match starts facing as the last one left it.
TEST(ArenaClick, PutsThePointerWhereTheFirstTickReadsNoMovement) {
  // On the centre, and off it to either side. The vertical offset is a third of the horizontal one
  // with the fraction dropped, so 300 gives 100 down and -211 gives 70 up.
  for (const int offset : {0, 300, -211}) {
    SCOPED_TRACE(offset);
    TestGame game;
    ASSERT_TRUE(game.started);
    World& w = game.world;
    game.form->Button1Click();
    const Point centre = game.panelCentre();
    game.host.moveCursor({centre.x + offset, centre.y + offset / 3});
    game.form->Panel1Click();
    // The last warp counts: whatever moves came before, the pointer must end on the panel's
    // centre.
    ASSERT_FALSE(game.host.warps.empty());
    EXPECT_EQ(game.host.warps.back().x, centre.x);
    EXPECT_EQ(game.host.warps.back().y, centre.y);
    // The first tick turns the camera by the pointer's distance from the centre. Had the click
    // left the pointer 300 to the side, the yaw would no longer be 0 here.
    game.tick(1001);
    EXPECT_EQ(w.cameraYaw, 0);
    EXPECT_EQ(w.cameraPitch, 0);
  }
}

TEST(ArenaClick, AClientStartsAtTheOtherCorner) {
  TestGame game;
  ASSERT_TRUE(game.started);
  // The mode is written straight into the world instead of through the client button, so the test
  // covers only what the arena click makes of it.
  game.world.gameMode = kModeClient;
  game.world.extraUnitCount = 0;
  game.form->Panel1Click();
  // World (7, 0, 7): the same place as the duel gunman.
  EXPECT_EQ(game.world.player.x, -7);
  EXPECT_EQ(game.world.player.z, -7);
  EXPECT_EQ(game.world.gunmanPos.x, 7);
}

TEST(ArenaClick, IsIgnoredWhileAMatchRuns) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button3Click();
  game.form->Panel1Click();
  // Values that a fresh start would overwrite: health would go back to 100, and the unit and the
  // player would be placed anew.
  w.playerHealth = 40;
  w.units[2]->x = 9;
  w.player.x = 3;
  // The unchanged seed shows that the ignored click drew no random numbers, which comparing
  // positions alone could miss.
  const uint32_t seed = w.random.seed();
  // The menu is shown by hand because a real start hides it; finding it still visible proves the
  // click returned before that step.
  game.host.setVisible(Component::Panel3, true);
  game.form->Panel1Click();
  EXPECT_EQ(w.playerHealth, 40);
  EXPECT_EQ(w.units[2]->x, 9);
  EXPECT_EQ(w.player.x, 3);
  EXPECT_EQ(w.random.seed(), seed);
  EXPECT_TRUE(game.host.visible(Component::Panel3));
}

TEST(ArenaClick, DrawsEachXBeforeItsUnitsPauseUnitAfterUnit) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button3Click();
  // A copy of the generator, taken after the pick and before the click, so it yields the same
  // numbers the placement is about to draw. Taken at any other point the two sequences could drift
  // apart.
  Random r = w.random;
  // Tenths above 2: a draw of 12 gives x = 3.2.
  const auto placementX = [&] { return 2.0f + static_cast<float>(r.randomInt(30)) / 10.0f; };
  struct Expected {
    int slot;
    float x, z, health, facing;
    int pause;
  };
  std::vector<Expected> expected;
  for (int k = 1; k <= 5; ++k) {
    // x is drawn in a statement of its own, so its draw comes before the pause's. Draws of 12 and
    // then 7 mean x 3.2 and pause 107; swapping them would change both values and so break the
    // match with the game's sequence.
    const float x = placementX();
    expected.push_back({k, x, static_cast<float>(k), 20, 10, 100 + r.randomInt(30)});
  }
  {
    // The rival's slot follows the five gunmen and the subject's comes last. The order of these
    // blocks is the order of the draws, so moving one changes the values expected of the others.
    const float x = placementX();
    expected.push_back({kRivalSlot, x, 10, 100, 10, 100 + r.randomInt(30)});
  }
  {
    const float x = placementX();
    expected.push_back({kSubjectSlot, x, 1, 10, 1, 100 + r.randomInt(30)});
  }
  const float remoteX = w.remotePlayer()->x;
  const int32_t remotePause = w.remotePlayer()->firePause;
  game.form->Panel1Click();
  for (const Expected& e : expected) {
    const tunit& u = *w.units[e.slot];
    EXPECT_EQ(u.x, e.x) << e.slot;
    EXPECT_EQ(u.y, -0.1f) << e.slot;
    EXPECT_EQ(u.z, e.z) << e.slot;
    EXPECT_EQ(u.health, e.health) << e.slot;
    EXPECT_EQ(u.facing, e.facing) << e.slot;
    EXPECT_EQ(u.firePause, e.pause) << e.slot;
    EXPECT_EQ(u.nextBullet, 1) << e.slot;
  }
  // Equal seeds at the end mean the click made exactly the draws replayed above, with none left
  // over for another unit.
  EXPECT_EQ(w.random.seed(), r.seed());
  // Each keeps its model; the remote player is not re-placed.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(w.units[k]->model, &w.gunmanAnim);
  EXPECT_EQ(w.remotePlayer()->x, remoteX);
  EXPECT_EQ(w.remotePlayer()->firePause, remotePause);
}

TEST(ArenaClick, BeforeAnyChoiceStartsModeZeroWithAllSixPlainUnits) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Panel1Click();
  EXPECT_EQ(w.gameMode, kModeGunman);
  // With no pick, slot 6 is filled like the first five: z equals the slot number and health is 20.
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(w.units[k]->z, static_cast<float>(k));
    EXPECT_EQ(w.units[k]->health, 20);
  }
  // The index is left one past the sixth unit, and the tick below has to leave it there too.
  EXPECT_EQ(w.unitIndex, 7);
  std::vector<int> pauses;
  for (int k = 1; k <= 6; ++k) pauses.push_back(w.units[k]->firePause);
  game.host.moveCursor(game.panelCentre());
  game.tick(1001);
  // One tick takes exactly one off each unit's pause, which shows that the tick reaches all six;
  // pauses starts at 0, hence k - 1.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(w.units[k]->firePause, pauses[k - 1] - 1) << k;
  EXPECT_EQ(w.unitIndex, 7);
}

TEST(ArenaClick, AMatchThatEndedCanBeReplayedWithTheSameLineUp) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button2Click();
  game.form->Panel1Click();
  game.host.moveCursor(game.panelCentre());
  // Zero health makes the next tick end the match: it stops the frame clock and brings the menu
  // back, which lets the arena take a click again.
  w.playerHealth = 0;
  game.tick(1001);
  ASSERT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  game.form->Panel1Click();
  EXPECT_TRUE(game.host.timerEnabled(TimerId::Timer1));
  // No button was pressed in between, so the mode and the opponent's label must have outlived the
  // end of the match.
  EXPECT_EQ(w.gameMode, kModeRival);
  EXPECT_EQ(game.host.caption(Component::label2), "ILVI");
}

}  // namespace
}  // namespace kestrane
