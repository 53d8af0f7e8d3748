// P pauses a match against the computer: both clocks stop, the arena says so, and P or a click
// goes on from where it stood. A network duel does not pause; Esc still leaves.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace kestrane {
namespace {

struct PauseCase {
  const char* name;
  void (TForm1::*lineUp)();
  bool pauses;
};

class Pause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(Pause, StopsBothClocksOnlyAgainstTheComputer) {
  TestGame game;
  ASSERT_TRUE(game.started);
  TForm1& form = *game.form;
  ScriptedHost& host = game.host;
  (form.*GetParam().lineUp)();
  const bool volley = host.timerEnabled(TimerId::Timer2);
  // Not in a match: nothing to pause.
  form.pauseKey();
  EXPECT_FALSE(form.paused());
  form.Panel1Click();
  ASSERT_TRUE(game.world.matchRunning);
  form.pauseKey();
  EXPECT_EQ(form.paused(), GetParam().pauses);
  EXPECT_EQ(host.visible(Component::PauseLabel), GetParam().pauses);
  EXPECT_EQ(host.timerEnabled(TimerId::Timer1), !GetParam().pauses);
  if (GetParam().pauses) {
    EXPECT_FALSE(host.timerEnabled(TimerId::Timer2));
  }
  EXPECT_TRUE(game.world.matchRunning);
  if (!GetParam().pauses) return;
  // P goes on: the clocks as they were, the pointer back in the middle.
  host.warps.clear();
  form.pauseKey();
  EXPECT_FALSE(form.paused());
  EXPECT_FALSE(host.visible(Component::PauseLabel));
  EXPECT_TRUE(host.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(host.timerEnabled(TimerId::Timer2), volley);
  ASSERT_EQ(host.warps.size(), 1u);
  // A click goes on too, and starts no new match.
  form.pauseKey();
  game.world.playerHealth = 40;
  form.Panel1Click();
  EXPECT_FALSE(form.paused());
  EXPECT_TRUE(host.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(game.world.playerHealth, 40);
  // Esc leaves a paused match as any other: the menu, the clocks stopped, the label gone.
  form.pauseKey();
  form.leaveMatch();
  EXPECT_FALSE(form.paused());
  EXPECT_FALSE(game.world.matchRunning);
  EXPECT_FALSE(host.visible(Component::PauseLabel));
  EXPECT_FALSE(host.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(host.timerEnabled(TimerId::Timer2), volley);
  EXPECT_TRUE(host.visible(Component::Panel3));
}

INSTANTIATE_TEST_SUITE_P(LineUps, Pause,
                         ::testing::Values(PauseCase{"OneOnOne", &TForm1::Button1Click, true},
                                           PauseCase{"Rival", &TForm1::Button2Click, true},
                                           PauseCase{"Meat", &TForm1::Button3Click, true},
                                           PauseCase{"Client", &TForm1::Button8Click, false},
                                           PauseCase{"Server", &TForm1::Button9Click, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
