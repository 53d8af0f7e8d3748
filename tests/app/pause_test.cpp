// P pauses a match against the computer: both clocks stop, the arena says so, and P or a click
// goes on from where it stood, the gunman's volleys on the schedule they had. A network duel does
// not pause; Esc still leaves.
#include <gtest/gtest.h>

#include <vector>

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

// A minute of game time of "1 на 1" run by the timers' clock, and the game times of the gunman's
// volleys in it. With `pausing`, P is pressed every 2 s of play and again 1.3 s later; the tick
// count starts at `firstTickCount`.
std::vector<uint32_t> volleyGameTimes(bool pausing, uint32_t firstTickCount) {
  TestGame game;
  TForm1& form = *game.form;
  ScriptedHost& host = game.host;
  World& w = game.world;
  form.Button1Click();
  form.Panel1Click();
  // The slots wrap after the first volley, so that the shorter period after a wrap comes within
  // the minute; and the player outlives every shot, so that the match runs the whole minute.
  w.gunmanNextBullet = kShotSlots;
  w.playerHealth = 1e6f;
  uint32_t pausedMs = 0;
  std::vector<uint32_t> volleys;
  const auto fire = [&](TimerId timer) {
    if (timer == TimerId::Timer1) {
      game.tick(firstTickCount + host.timerClock());
      return;
    }
    const int32_t slot = w.gunmanNextBullet;
    form.Timer2Timer();
    if (w.gunmanNextBullet != slot) volleys.push_back(host.timerClock() - pausedMs);
  };
  constexpr uint32_t kPlayMs = 2000, kPauseMs = 1300, kMinuteMs = 60000;
  for (uint32_t played = 0; played < kMinuteMs; played += kPlayMs) {
    host.runTimers(host.timerClock() + kPlayMs, fire);
    if (!pausing) continue;
    form.pauseKey();
    EXPECT_TRUE(form.paused());
    host.runTimers(host.timerClock() + kPauseMs, fire);
    pausedMs += kPauseMs;
    form.pauseKey();
  }
  EXPECT_TRUE(w.matchRunning);
  return volleys;
}

TEST(PauseAndVolleys, APausedMatchIsShotAtWhenAnUnpausedOneIs) {
  // The first volley 5 s in, the second 15 s later, where the slots wrap, the next 5 s after
  // that, and then every 15 s.
  const std::vector<uint32_t> schedule{5000, 20000, 25000, 40000, 55000};
  for (const uint32_t firstTickCount : {1u, 0xffffffffu - 20000u}) {
    SCOPED_TRACE(firstTickCount);
    EXPECT_EQ(volleyGameTimes(false, firstTickCount), schedule);
    EXPECT_EQ(volleyGameTimes(true, firstTickCount), schedule);
  }
}

// A pause stops the clock and never restarts it; leaving a paused match gives the clock its whole
// period back for the matches to come.
TEST(PauseAndVolleys, EscFromAPauseLeavesTheClockItsWholePeriod) {
  TestGame game;
  TForm1& form = *game.form;
  ScriptedHost& host = game.host;
  form.Button1Click();
  form.Panel1Click();
  host.runTimers(3000, [&](TimerId t) {
    if (t == TimerId::Timer1) game.tick(host.timerClock());
  });
  form.pauseKey();
  EXPECT_FALSE(host.timerEnabled(TimerId::Timer2));
  form.pauseKey();
  EXPECT_EQ(host.timerRemaining(TimerId::Timer2), 2000);
  host.runTimers(4000, [&](TimerId t) {
    if (t == TimerId::Timer1) game.tick(host.timerClock());
  });
  form.pauseKey();
  form.leaveMatch();
  EXPECT_TRUE(host.timerEnabled(TimerId::Timer2));
  EXPECT_EQ(host.timerInterval(TimerId::Timer2), 5000);
  EXPECT_EQ(host.timerRemaining(TimerId::Timer2), 5000);
}

}  // namespace
}  // namespace kestrane
