// Pictures between ticks: the whole game in a 1280 x 720 window (a size whose frames this kind of
// machine draws in less than half a tick), a "мясо" match played twice in one run, first with the
// pictures blended at the screen's pace, then with each tick drawn once. Each half runs 330
// ticks: 30 to settle, 150 turning at a steady rate by pointer motions between the ticks, then
// 150 with the pointer still but for one small move every 97 ms. Prints, for each half (suffix
// _on / _off):
//   frames_drawn_per_s, distinct_frames_per_s  pictures drawn while turning, and those that
//                                              differ from the one before
//   tick_interval_p99_ms, tick_interval_mean_ms  between tick starts, over all 300 ticks
//   look_latency_mean_ms, look_latency_p99_ms  from a pointer move to the first picture on the
//                                              screen that shows it
// and the screen's refresh rate the blending paced itself by, and the mean time a picture took. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./blend_bench
// Prints `name: value` lines.
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/platform/game_shell.h"
#include "base/world.h"
#include "bench_support.h"
#include "render/platform/frame_memory.h"
#include "render/platform/render_thread.h"

namespace kestrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettleTicks = 30;
constexpr int kTurningTicks = 150;
constexpr int kStillTicks = 150;
constexpr int kWindowWidth = 1280, kWindowHeight = 720;
constexpr double kFullHealth = 100;
// The turning: two pixels every 4 ms (about seven a tick, three and a half degrees).
constexpr int kTurnEveryMs = 4;
constexpr int kTurnPixels = 2;
// A latency sample: a move this large at this period, unaligned with the tick.
constexpr int kSampleEveryMs = 97;
constexpr int kSamplePixels = 6;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Half {
  std::vector<Clock::time_point> starts;
  uint64_t drawnAtTurn = 0, distinctAtTurn = 0, drawnAfterTurn = 0, distinctAfterTurn = 0;
  Clock::time_point turnStart, turnEnd;
  std::vector<double> latencies;
};

// One half of the run: the match at `pace`, measured into `half`.
void playHalf(GameShell& shell, int32_t pace, Half& half) {
  RenderThread& renderer = *shell.renderer();
  MainWindow& window = shell.window();
  World& w = shell.world();
  renderer.setFramePace(pace);

  const QRect arena = window.component(Component::Panel1)->geometry();
  const QPoint centre = window.mapToGlobal(
      QPoint(arena.left() + arena.width() / 2, arena.top() + arena.height() / 2));
  QCursor::setPos(centre);

  // Its own loop: quitting the application would close the window.
  QEventLoop loop;
  int ticks = 0;
  window.beforeTick = [&] {
    half.starts.push_back(Clock::now());
    if (ticks == kSettleTicks) {
      half.turnStart = Clock::now();
      half.drawnAtTurn = renderer.framesDrawn();
      half.distinctAtTurn = renderer.framesDistinct();
    } else if (ticks == kSettleTicks + kTurningTicks) {
      half.turnEnd = Clock::now();
      half.drawnAfterTurn = renderer.framesDrawn();
      half.distinctAfterTurn = renderer.framesDistinct();
    }
  };
  window.afterTick = [&] {
    ++ticks;
    w.playerHealth = static_cast<float>(kFullHealth);
    w.rivalHealth = static_cast<float>(kFullHealth);
    if (ticks >= kSettleTicks + kTurningTicks + kStillTicks) {
      shell.host().setTimerEnabled(TimerId::Timer1, false);
      loop.quit();
    }
  };

  QTimer turn;
  turn.setTimerType(Qt::PreciseTimer);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    if (ticks < kSettleTicks || ticks >= kSettleTicks + kTurningTicks) return;
    QCursor::setPos(QCursor::pos() + QPoint(kTurnPixels, 0));
  });
  turn.start(kTurnEveryMs);

  // A move is shown once a picture presented after it is drawn from a later frame (a tick took
  // the move) or from the same frame turned by it.
  struct Sample {
    bool waiting = false;
    uint64_t frame = 0;
    Clock::time_point at;
  } sample;
  QTimer move, watch;
  watch.setTimerType(Qt::PreciseTimer);
  QObject::connect(&move, &QTimer::timeout, [&] {
    if (ticks < kSettleTicks + kTurningTicks || sample.waiting) return;
    sample = {true, renderer.framesPosted(), Clock::now()};
    QCursor::setPos(QCursor::pos() + QPoint(kSamplePixels, 0));
  });
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!sample.waiting) return;
    const RenderThread::Shown shown = renderer.lastShown();
    if (shown.at < sample.at) return;
    if (shown.frame > sample.frame || (shown.frame == sample.frame && shown.turn.yawDegrees != 0)) {
      half.latencies.push_back(ms(shown.at - sample.at));
      sample.waiting = false;
    }
  });
  move.start(kSampleEveryMs);
  watch.start(1);

  shell.form().Button3Click();
  shell.form().Panel1Click();
  loop.exec();
  window.beforeTick = nullptr;
  window.afterTick = nullptr;
  // The match ends here, so that the next half starts from a fresh one.
  shell.form().leaveMatch();
}

void print(const Half& half, const char* suffix) {
  std::vector<double> intervals;
  for (size_t i = kSettleTicks + 1; i < half.starts.size(); ++i)
    intervals.push_back(ms(half.starts[i] - half.starts[i - 1]));
  const double turning = ms(half.turnEnd - half.turnStart) / 1000.0;
  std::printf("frames_drawn_per_s_%s: %.2f\n", suffix,
              static_cast<double>(half.drawnAfterTurn - half.drawnAtTurn) / turning);
  std::printf("distinct_frames_per_s_%s: %.2f\n", suffix,
              static_cast<double>(half.distinctAfterTurn - half.distinctAtTurn) / turning);
  std::printf("tick_interval_mean_ms_%s: %.3f\n", suffix, mean(intervals));
  std::printf("tick_interval_p99_ms_%s: %.3f\n", suffix, percentile(intervals, 0.99));
  std::printf("look_latency_mean_ms_%s: %.3f\n", suffix, mean(half.latencies));
  std::printf("look_latency_p99_ms_%s: %.3f\n", suffix, percentile(half.latencies, 0.99));
  std::printf("look_samples_%s: %zu\n", suffix, half.latencies.size());
}

int run() {
  GameShell shell;
  GameOptions options;
  options.window = WindowSize{kWindowWidth, kWindowHeight};
  options.renderScale = kFullRenderScale;  // the size is the one measured
  shell.form().useOptions(options, nullptr);
  if (!shell.start() || !shell.renderer()) {
    std::fprintf(stderr, "blend_bench: no graphics device drawing on a thread of its own\n");
    return EXIT_FAILURE;
  }
  Half on, off;
  playHalf(shell, kScreenFramePace, on);
  playHalf(shell, kTickFramePace, off);
  for (const Half* h : {&on, &off}) {
    if (static_cast<int>(h->starts.size()) < kSettleTicks + kTurningTicks + kStillTicks) {
      std::fprintf(stderr, "blend_bench: a match stopped early\n");
      return EXIT_FAILURE;
    }
  }
  const QScreen* screen = shell.window().glWindow().screen();
  std::printf("screen_refresh_hz: %.1f\n", screen ? screen->refreshRate() : 0.0);
  std::printf("window_width: %d\nwindow_height: %d\n", kWindowWidth, kWindowHeight);
  print(on, "on");
  print(off, "off");
  std::printf("frame_ms: %.3f\n", shell.renderer()->meanDrawMs());
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kestrane

int main(int argc, char** argv) {
  const char* data = argc > 1 ? argv[1] : KESTRANE_DATA_DIR;
  if (chdir(data) != 0) {
    std::fprintf(stderr, "blend_bench: no such folder: %s\n", data);
    return EXIT_FAILURE;
  }
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  kestrane::keepFrameMemory();
  QApplication app(argc, argv);
  return kestrane::run();
}
