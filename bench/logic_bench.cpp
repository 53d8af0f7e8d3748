// What one frame tick costs the processor when nothing is drawn: the whole game core (player,
// vectors, every unit and shot, the rival, hits, sounds, the state block) on a device that
// records nothing, in each line-up that plays without a peer. The player holds Ctrl and both
// buttons, so both vectors are out and tested against everything every tick. Prints
// `name: value` lines; `logic_tick_us` is the busiest line-up's figure, with the match recorded
// as the game records every match, and `logic_tick_unrecorded_us` the same without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "base/world.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

constexpr int kWarmUpTicks = 500;
constexpr int kMeasuredTicks = 20000;
constexpr uint32_t kTickMs = 30;
constexpr float kFullHealth = 100;

struct LineUp {
  const char* name;
  std::function<void(TForm1&)> choose;
};

double microsecondsPerTick(const LineUp& lineUp, bool recorded) {
  TestGame game;
  if (!game.started) return -1;
  // The game records every match; the figure without it shows what recording costs.
  KeptDemos kept;
  if (recorded) game.form->demos().recordInto(kept.sink(), nullptr);
  lineUp.choose(*game.form);
  game.form->Panel1Click();
  game.device->recording = false;
  game.audio.recording = false;
  for (Key k : {Key::LeftCtrl, Key::LeftButton, Key::RightButton}) game.host.press(k);

  uint32_t now = 1000;
  auto tick = [&] {
    // Kept alive: a match that ends stops its timer behind a message box.
    game.world.playerHealth = kFullHealth;
    game.world.rivalHealth = kFullHealth;
    game.host.moveCursor(game.panelCentre());
    game.tick(now += kTickMs);
  };
  for (int t = 0; t < kWarmUpTicks; ++t) tick();
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < kMeasuredTicks; ++t) tick();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds / kMeasuredTicks * 1e6;
}

int run() {
  const LineUp lineUps[] = {
      {"duel", [](TForm1& f) { f.Button1Click(); }},
      {"duel_five_units", [](TForm1& f) { f.Button3Click(); }},
      {"rival", [](TForm1& f) { f.Button2Click(); }},
  };
  double busiest = 0, busiestUnrecorded = 0;
  for (const LineUp& l : lineUps) {
    const double us = microsecondsPerTick(l, true);
    busiestUnrecorded = std::max(busiestUnrecorded, microsecondsPerTick(l, false));
    if (us < 0) {
      std::fprintf(stderr, "logic_bench: the game did not start from %s\n", KESTRANE_DATA_DIR);
      return 1;
    }
    std::printf("logic_tick_%s_us: %.2f\n", l.name, us);
    busiest = std::max(busiest, us);
  }
  std::printf("logic_tick_us: %.2f\n", busiest);
  std::printf("logic_tick_unrecorded_us: %.2f\n", busiestUnrecorded);
  return 0;
}

}  // namespace
}  // namespace kestrane

int main() {
  return kestrane::run();
}
