// Demos: how large they grow, what recording a long match costs, and what a hostile file can
// take. With the demo tests' scripted input (a mouse that never rests, the vectors out four ticks
// in ten), nothing drawn. Prints:
//   demo_bytes_per_min_meat, demo_bytes_per_min_duel   a minute of each (a duel: the larger side)
//   demo_duel_2h_bytes          both sides of a duel of two hours of game time, recorded into
//                               files by the game's own writer: the larger file
//   demo_duel_2h_peak_rss_kb    the process's peak resident memory during that duel, above what
//                               it held at its start (two games, both recording)
//   demo_duel_2h_longest_tick_ms  the longest tick of either side meanwhile
//   demo_end_pause_ms           the longest the window's thread is held as either side's match
//                               ends with Esc: the last chunk packed, the file closed and named
//   demo_duel_2h_open_ms        opening the larger of those files to play it (as "повтор" does):
//                               every chunk's checksum checked, the last chunk read
//   demo_hostile_peak_rss_kb    a file of about 125 KiB claiming as much as a demo may, opened
//                               and played: peak resident memory above what was held before
//   demo_hostile_open_ms        the time to open it
//   demo_seek_ms                a jump from the start of a 10-minute demo ("1 на 1", no shot
//                               ending it) to its end: the rules run there without drawing
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/platform/demo_folder.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"
#include "support/scripted_duel.h"

namespace kestrane {
namespace {

constexpr int kMinuteTicks = 2000;      // 60 s of 30 ms ticks
constexpr int kTwoHoursTicks = 240000;  // 2 h of 30 ms ticks
constexpr int kTenMinutesTicks = 20000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's resident memory now, and its peak since resetPeak(), in KiB.
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

size_t largest(const KeptDemos& a, const KeptDemos& b) {
  size_t n = 0;
  for (const KeptDemos* k : {&a, &b})
    for (const auto& f : k->files) n = std::max(n, f.size());
  return n;
}

void minutes() {
  {
    TestGame game;
    KeptDemos kept;
    game.form->demos().recordInto(kept.sink(), nullptr);
    // Kept alive for the whole minute: the ticks' answers, with the gunmen's shots missing.
    game.form->Button3Click();
    const Point c = game.panelCentre();
    game.host.moveCursor(c);
    game.form->Panel1Click();
    for (int t = 0; t < kMinuteTicks && game.world.matchRunning; ++t) {
      if (t % 23 == 11) game.form->Timer2Timer();
      scriptDemoInput(game, t);
      game.tick(demoScriptClock(t));
    }
    if (game.world.matchRunning) game.form->leaveMatch();
    std::printf("demo_bytes_per_min_meat: %zu\n", largest(kept, kept));
  }
  KeptDemos serverKept, clientKept;
  ScriptedDuel duel(serverKept.sink(), clientKept.sink());
  for (int t = 0; t < kMinuteTicks; ++t) duel.tick(t);
  duel.leave();
  std::printf("demo_bytes_per_min_duel: %zu\n", largest(serverKept, clientKept));
}

void twoHourDuel(const std::filesystem::path& folder) {
  auto sink = [folder](const DemoHeader& header) {
    std::string error;
    return openDemoOutput(folder, header, error);
  };
  ScriptedDuel duel(sink, sink);
  resetPeak();
  const long before = statusKb("VmRSS:");
  double longestTick = 0;
  for (int t = 0; t < kTwoHoursTicks; ++t) {
    const Clock::time_point start = Clock::now();
    duel.tick(t);
    longestTick = std::max(longestTick, msSince(start) / 2);
  }
  double endPause = 0;
  for (TestGame* g : {&duel.server, &duel.client}) {
    const Clock::time_point start = Clock::now();
    g->form->leaveMatch();
    endPause = std::max(endPause, msSince(start));
  }
  const long peak = statusKb("VmHWM:");
  uintmax_t bytes = 0;
  double openMs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bytes = std::max(bytes, entry.file_size());
    const Clock::time_point start = Clock::now();
    std::string error;
    if (auto file = openDemoFile(entry.path().string(), error)) readDemo(std::move(file), error);
    openMs = std::max(openMs, msSince(start));
  }
  std::printf("demo_duel_2h_bytes: %ju\n", bytes);
  std::printf("demo_duel_2h_open_ms: %.2f\n", openMs);
  std::printf("demo_duel_2h_peak_rss_kb: %ld\n", peak - before);
  std::printf("demo_duel_2h_longest_tick_ms: %.2f\n", longestTick);
  std::printf("demo_end_pause_ms: %.2f\n", endPause);
}

void hostileFile(const std::filesystem::path& folder) {
  TestGame game;
  KeptDemos kept;
  game.form->demos().recordInto(kept.sink(), nullptr);
  std::vector<uint64_t> hashes;
  playScriptedMatch(game, &TForm1::Button3Click, 60, hashes);
  const std::vector<uint8_t> bytes = hostileDemo(kept.files.at(0), 125 * 1024);
  const std::filesystem::path path = folder / "hostile.kdemo";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  game.form->demos().recordInto(nullptr, nullptr);

  resetPeak();
  const long before = statusKb("VmRSS:");
  const Clock::time_point start = Clock::now();
  std::string error;
  std::optional<Demo> demo;
  if (auto file = openDemoFile(path.string(), error)) demo = readDemo(std::move(file), error);
  const double openMs = msSince(start);
  if (demo) {
    std::vector<uint64_t> played;
    playDemoToEnd(game, *demo, played);
  }
  std::printf("demo_hostile_peak_rss_kb: %ld\n", statusKb("VmHWM:") - before);
  std::printf("demo_hostile_open_ms: %.2f\n", openMs);
}

void seek() {
  KeptDemos kept;
  {
    TestGame rec;
    rec.device->recording = false;
    rec.audio.recording = false;
    rec.form->demos().recordInto(kept.sink(), nullptr);
    std::vector<uint64_t> hashes;
    playScriptedMatch(rec, &TForm1::Button1Click, kTenMinutesTicks, hashes, false);
  }
  std::string error;
  const std::optional<Demo> demo = readDemo(kept.files.at(0).data(), kept.files[0].size(), error);
  TestGame play;
  play.device->recording = false;
  play.audio.recording = false;
  if (!demo || !play.form->demos().play(*demo, false, error)) {
    std::fprintf(stderr, "demo_bench: the 10-minute demo does not play: %s\n", error.c_str());
    return;
  }
  const Clock::time_point start = Clock::now();
  play.form->demos().seekTo(demo->ticks);
  const double ms = msSince(start);
  if (play.form->demos().playedTicks() + 1 != demo->ticks)
    std::fprintf(stderr, "demo_bench: the jump landed at tick %u of %u\n",
                 play.form->demos().playedTicks(), demo->ticks);
  std::printf("demo_seek_ms: %.1f\n", ms);
}

int run() {
  char name[] = "/tmp/kestrane-demo-bench-XXXXXX";
  if (!mkdtemp(name)) return 1;
  const std::filesystem::path folder = name;
  // The hostile file first, before the others have left the heap room to spare.
  hostileFile(folder);
  minutes();
  seek();
  twoHourDuel(folder / "duel");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}

}  // namespace
}  // namespace kestrane

int main() {
  return kestrane::run();
}
