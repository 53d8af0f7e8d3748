// The real frame clock: the whole game in its window, a "мясо" match (the duel gunman and five
// gunman clones with all their shots, the busiest line-up to draw) run for 1,000 ticks of the
// 30 ms timer. Prints the mean and 99th-percentile interval between tick starts, the cost of
// one tick (the logic and the recording of its frame), what the render thread drew and dropped
// and how long a frame took it, and the peak resident memory. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./frame_clock_bench
// With --client the game plays a network client's match for 10 s instead, against a server of
// this bench's own on port 13666 that only counts the blocks that come (one per tick is the aim).
// Prints `name: value` lines.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/platform/game_shell.h"
#include "base/world.h"
#include "bench_support.h"
#include "net/net_play.h"
#include "render/platform/frame_memory.h"
#include "render/platform/render_thread.h"

namespace kestrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpTicks = 30;
constexpr int kMeasuredTicks = 1000;
constexpr double kFullHealth = 100;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kClientSeconds = 10;

// What the render thread did; nothing when the tick draws itself.
void printRenderer(GameShell& shell, double seconds) {
  if (RenderThread* r = shell.renderer()) {
    std::printf("frames_drawn: %llu\n", static_cast<unsigned long long>(r->framesDrawn()));
    std::printf("frames_dropped: %llu\n", static_cast<unsigned long long>(r->framesDropped()));
    std::printf("frames_drawn_per_s: %.2f\n", static_cast<double>(r->framesDrawn()) / seconds);
    std::printf("frame_ms: %.3f\n", r->meanDrawMs());
    std::printf("render_scale: %d\n", r->renderScale());
  }
}

// A client's match against a server that only counts: the client sends one block per tick,
// whatever its frames cost to draw.
int runClient() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, kNetPort)) {
    std::fprintf(stderr, "frame_clock_bench: port %d is taken\n", kNetPort);
    return EXIT_FAILURE;
  }
  qint64 received = 0;
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead,
                       [&received, s] { received += s->readAll().size(); });
      peers.emplace_back(s);
    }
  });
  GameShell shell;
  if (!shell.start()) {
    std::fprintf(stderr, "frame_clock_bench: no graphics device\n");
    return EXIT_FAILURE;
  }
  World& w = shell.world();
  shell.host().setCaption(Component::Edit3, "127.0.0.1");
  shell.form().Button8Click();
  // Wait for the connection, then play.
  QElapsedTimer wait;
  wait.start();
  while (!peers.size() && wait.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  shell.form().Panel1Click();
  qint64 atStart = received;
  QElapsedTimer clock;
  clock.start();
  QTimer keepAlive;
  QObject::connect(&keepAlive, &QTimer::timeout,
                   [&] { w.playerHealth = static_cast<float>(kFullHealth); });
  keepAlive.start(5);
  QTimer::singleShot(kClientSeconds * 1000, [] { QApplication::quit(); });
  QApplication::exec();
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  const double blocks =
      static_cast<double>(received - atStart) / static_cast<double>(kStateBlockSize);
  std::printf("client_seconds: %.2f\n", seconds);
  std::printf("client_blocks: %.0f\n", blocks);
  std::printf("client_blocks_per_s: %.2f\n", blocks / seconds);
  printRenderer(shell, seconds);
  return EXIT_SUCCESS;
}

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
  QCursor::setPos(window.mapToGlobal(
      QPoint(arena.left() + arena.width() / 2, arena.top() + arena.height() / 2)));
  shell.form().Button3Click();
  shell.form().Panel1Click();
  QElapsedTimer clock;
  clock.start();
  QApplication::exec();
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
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
  printRenderer(shell, seconds);
  // The whole game in one process, at the end of a long match: its peak is the match's.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kestrane

int main(int argc, char** argv) {
  const bool client = argc > 1 && std::string(argv[1]) == "--client";
  // The game reads its assets from the working directory.
  const char* data = argc > (client ? 2 : 1) ? argv[argc - 1] : KESTRANE_DATA_DIR;
  if (chdir(data) != 0) {
    std::fprintf(stderr, "frame_clock_bench: no such folder: %s\n", data);
    return EXIT_FAILURE;
  }
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  kestrane::keepFrameMemory();  // as the game's start-up does
  QApplication app(argc, argv);
  return client ? kestrane::runClient() : kestrane::run();
}
