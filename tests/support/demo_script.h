// Input a player might give, tick by tick, for matches that are recorded as demos: walking,
// jumping, leaning, rolling, crouching, both vectors out and swung, the fist, and a mouse that
// never rests. Everything reaches the game through its doors (the host, the clocks, the click).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/rules_state.h"
#include "support/game_fixture.h"

namespace kestrane {

// Sets the keys and the pointer of tick `t` (counted from 0) on `game`'s host.
inline void scriptDemoInput(TestGame& game, int t) {
  ScriptedHost& h = game.host;
  h.releaseAll();
  auto between = [t](int from, int to) { return t >= from && t < to; };
  const int phase = t % 240;
  if (between(0, 200) && phase < 60) h.press(Key::W);
  if (phase >= 40 && phase < 90) h.press(Key::D);
  if (phase >= 100 && phase < 120) h.press(Key::S);
  if (phase >= 120 && phase < 130) h.press(Key::A);
  if (phase == 30 || phase == 170) h.press(Key::Space);
  if (phase >= 60 && phase < 160) h.press(Key::LeftCtrl);
  if (phase >= 80 && phase < 140) h.press(Key::RightButton);
  if (phase >= 95 && phase < 105) h.press(Key::LeftButton);
  if (phase == 180) {
    h.press(Key::LeftShift);
    h.press(Key::Q);
  }
  if (phase >= 200 && phase < 210) h.press(Key::E);
  if (phase >= 215 && phase < 225) h.press(Key::Z);
  const Point c = game.panelCentre();
  const double a = t * 0.37;
  h.moveCursor({c.x + static_cast<int32_t>(std::lround(std::sin(a) * 23)),
                c.y + static_cast<int32_t>(std::lround(std::cos(a * 0.7) * 9))});
}

// The host clock of tick `t`: 30 ms apart, now and then a millisecond late, as a real timer is.
inline uint32_t demoScriptClock(int t) {
  return 7000u + static_cast<uint32_t>(t) * 30u + (t % 7 == 3 ? 1u : 0u);
}

// Starts the line-up `lineUp` picks (a menu button) with a click, and plays up to `ticks` ticks
// of scripted input with the volley clock firing now and then; leaves the match with Esc if it
// is still running. The rules' state hash after every tick goes into `hashes`.
inline void playScriptedMatch(TestGame& game, void (TForm1::*lineUp)(), int ticks,
                              std::vector<uint64_t>& hashes) {
  if (lineUp) (game.form.get()->*lineUp)();
  // The click lands away from the centre, as a player's does.
  const Point c = game.panelCentre();
  game.host.moveCursor({c.x + 41, c.y - 17});
  game.form->Panel1Click();
  for (int t = 0; t < ticks && game.world.matchRunning; ++t) {
    if (t % 23 == 11) game.form->Timer2Timer();
    scriptDemoInput(game, t);
    game.tick(demoScriptClock(t));
    hashes.push_back(rulesStateHash(game.world));
  }
  if (game.world.matchRunning) game.form->leaveMatch();
}

// Plays `demo` on `game` to its end; the rules' state hash after each tick goes into `hashes`.
// Returns the problem the playback ended with (empty for none).
inline std::string playDemoToEnd(TestGame& game, const Demo& demo, std::vector<uint64_t>& hashes,
                                 bool boxes = true) {
  std::string problem = "the playback did not start";
  game.form->afterPlaybackTick = [&] { hashes.push_back(rulesStateHash(game.world)); };
  game.form->onDemoEnded = [&](const std::string& p) { problem = p; };
  std::string error;
  if (!game.form->playDemo(demo, boxes, error)) return "refused: " + error;
  problem = "the playback did not end";
  // A guard against a playback that never ends; a demo holds fewer ticks than this.
  for (uint32_t k = 0; k < demo.ticks + 10 && game.form->playingDemo(); ++k)
    game.form->Timer1Timer();
  game.form->afterPlaybackTick = nullptr;
  game.form->onDemoEnded = nullptr;
  return problem;
}

}  // namespace kestrane
