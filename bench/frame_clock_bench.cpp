// The real frame clock: the whole game in its window, a "мясо" match (the duel gunman and five
// gunman clones with all their shots, the busiest line-up to draw) run for 1,000 ticks of the
// 30 ms timer. Prints the mean and 99th-percentile interval between tick starts, the cost of
// one tick (logic and drawing, up to and including the present) and the peak resident memory. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./frame_clock_bench
// from a folder holding the game's assets (the build's data folder by default).
// Prints `name: value` lines.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/platform/game_shell.h"
#include "base/world.h"
#include "bench_support.h"
#include "render/platform/frame_memory.h"

namespace kestrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpTicks = 30;
constexpr int kMeasuredTicks = 1000;
constexpr double kFullHealth = 100;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int run() {
  GameShell shell;
  if (!shell.start()) {
    std::fprintf(stderr, "frame_clock_bench: no graphics device\n");
    return EXIT_FAILURE;
  }
  World& w = shell.world();
  MainWindow& window = shell.window();

  std::vector<Clock::time_point> starts;
  std::vector<double> costs;
  starts.reserve(kWarmUpTicks + kMeasuredTicks + 1);
  costs.reserve(kWarmUpTicks + kMeasuredTicks + 1);
  Clock::time_point tickStart;
  window.beforeTick = [&] {
    tickStart = Clock::now();
    starts.push_back(tickStart);
  };
  window.afterTick = [&] {
    costs.push_back(ms(Clock::now() - tickStart));
    // A benchmark wants the match to go on: the healths are kept full, so no message box ends it.
    w.playerHealth = static_cast<float>(kFullHealth);
    w.rivalHealth = static_cast<float>(kFullHealth);
    if (static_cast<int>(starts.size()) > kWarmUpTicks + kMeasuredTicks) {
      shell.host().setTimerEnabled(TimerId::Timer1, false);
      QApplication::quit();
    }
  };

  // The pointer in the middle of the arena reads as no movement: the view stays level, as a
  // player's would, instead of turning to wherever the pointer happens to be.
  const QRect arena = window.component(Component::Panel1)->geometry();
  QCursor::setPos(window.mapToGlobal(QPoint(arena.left() + arena.width() / 2,
                                            arena.top() + arena.height() / 2)));
  shell.form().Button3Click();
  shell.form().Panel1Click();
  QApplication::exec();
  window.beforeTick = nullptr;
  window.afterTick = nullptr;

  if (static_cast<int>(starts.size()) <= kWarmUpTicks + kMeasuredTicks) {
    std::fprintf(stderr, "frame_clock_bench: the match stopped after %zu ticks\n", starts.size());
    return EXIT_FAILURE;
  }
  std::vector<double> intervals;
  for (int i = kWarmUpTicks + 1; i <= kWarmUpTicks + kMeasuredTicks; ++i)
    intervals.push_back(ms(starts[i] - starts[i - 1]));
  const std::vector<double> measuredCosts(costs.begin() + kWarmUpTicks + 1,
                                          costs.begin() + kWarmUpTicks + kMeasuredTicks + 1);

  std::printf("ticks: %d\n", kMeasuredTicks);
  std::printf("tick_interval_mean_ms: %.3f\n", mean(intervals));
  std::printf("tick_interval_p50_ms: %.3f\n", percentile(intervals, 0.50));
  std::printf("tick_interval_p99_ms: %.3f\n", percentile(intervals, 0.99));
  std::printf("tick_interval_max_ms: %.3f\n", percentile(intervals, 1.0));
  std::printf("tick_cost_mean_ms: %.3f\n", mean(measuredCosts));
  std::printf("tick_cost_p99_ms: %.3f\n", percentile(measuredCosts, 0.99));
  std::printf("plain_units: %d\n", w.extraUnitCount);
  // The whole game in one process, at the end of a long match: its peak is the match's.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kestrane

int main(int argc, char** argv) {
  // The game reads its assets from the working directory.
  const char* data = argc > 1 ? argv[1] : KESTRANE_DATA_DIR;
  if (chdir(data) != 0) {
    std::fprintf(stderr, "frame_clock_bench: no such folder: %s\n", data);
    return EXIT_FAILURE;
  }
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  kestrane::keepFrameMemory();  // as the game's start-up does
  QApplication app(argc, argv);
  return kestrane::run();
}
