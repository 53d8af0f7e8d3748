// The round trip of one state block to the game's server and back on loopback, while the server
// runs a match and draws its frames in the real window, beside a plain TCP echo of the same 1492
// bytes measured in the same run (and under the same load). The client paces its blocks as a
// game client does, one per 30 ms tick. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./rtt_bench
// Needs port 13666 free. Prints `name: value` lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/platform/game_shell.h"
#include "app/platform/main_window.h"
#include "bench_support.h"
#include "net/net_play.h"
#include "net/state_packet.h"
#include "render/platform/frame_memory.h"

namespace kestrane {
namespace {

constexpr int kWarmUp = 10;
constexpr int kSamples = 200;
constexpr auto kPacing = std::chrono::milliseconds(30);
constexpr int kReceiveTimeoutSeconds = 5;

// A client gives up on an answer after a while, so that the benchmark never hangs; the echo
// server waits as long as its client keeps the connection.
int openSocket(bool client) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (client) {
    timeval timeout{kReceiveTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  return fd;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int connectTo(uint16_t port) {
  const int fd = openSocket(true);
  const sockaddr_in a = loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool receiveAll(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t k = recv(fd, data, n, 0);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// When something began and ended.
struct Span {
  Clock::time_point start, end;
  double ms() const { return std::chrono::duration<double, std::milli>(end - start).count(); }
};

// Each round trip of one block, paced a tick apart; empty if the peer failed.
std::vector<Span> roundTrips(int fd, const StateBlock& block) {
  std::vector<Span> trips;
  StateBlock answer;
  for (int k = 0; k < kWarmUp + kSamples; ++k) {
    const Clock::time_point start = Clock::now();
    if (!sendAll(fd, block.data(), block.size()) || !receiveAll(fd, answer.data(), answer.size())) {
      std::perror("round trip");
      std::fprintf(stderr, "after %d round trips\n", k);
      return {};
    }
    if (k >= kWarmUp) trips.push_back({start, Clock::now()});
    std::this_thread::sleep_until(start + kPacing);
  }
  return trips;
}

std::vector<double> millis(const std::vector<Span>& spans) {
  std::vector<double> ms;
  for (const Span& s : spans) ms.push_back(s.ms());
  return ms;
}

// Whether the game's thread was busy with a tick at some time during the trip: a block that
// comes then waits for the tick to end before it is read.
bool metTick(const Span& trip, const std::vector<Span>& ticks) {
  return std::any_of(ticks.begin(), ticks.end(), [&](const Span& tick) {
    return tick.start < trip.end && trip.start < tick.end;
  });
}

// A plain echo of whole blocks on its own thread: the floor the game's round trip stands on.
class EchoServer {
 public:
  EchoServer() {
    listener_ = openSocket(false);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(0);
    bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      StateBlock b;
      while (receiveAll(fd, b.data(), b.size()) && sendAll(fd, b.data(), b.size())) {
      }
      close(fd);
    });
  }
  ~EchoServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A peer standing far off with its vectors in, so the server's frames stay ordinary.
StateBlock clientBlock() {
  StatePacket p;
  p.senderHealth = 100;
  p.pose = {7, 0, 7, 0, 0, 0};
  return encodeState(p);
}

}  // namespace
}  // namespace kestrane

int main(int argc, char** argv) {
  using namespace kestrane;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  keepFrameMemory();  // as the game's start-up does
  QApplication app(argc, argv);
  if (chdir(KESTRANE_DATA_DIR) != 0) {
    std::fprintf(stderr, "no data folder %s\n", KESTRANE_DATA_DIR);
    return 1;
  }
  GameShell shell;
  if (!shell.start()) {
    std::fprintf(stderr, "no graphics device\n");
    return 1;
  }
  shell.form().Button9Click();
  if (!shell.world().serverSocket || !shell.world().serverSocket->active()) {
    std::fprintf(stderr, "the game's server could not listen on port %d\n", kNetPort);
    return 1;
  }
  shell.form().Panel1Click();  // the match runs: every 30 ms a frame is drawn

  // The ticks' spans on the game's thread while the trips run.
  std::vector<Span> ticks;
  Clock::time_point tickStart;
  MainWindow& window = shell.window();
  window.beforeTick = [&] { tickStart = Clock::now(); };
  window.afterTick = [&] { ticks.push_back({tickStart, Clock::now()}); };

  EchoServer echo;
  std::vector<Span> game, plain;
  std::atomic<bool> failed{false};
  std::thread client([&] {
    const int g = connectTo(kNetPort);
    const int e = connectTo(echo.port());
    if (g < 0 || e < 0) {
      failed = true;
    } else {
      game = roundTrips(g, clientBlock());
      plain = roundTrips(e, clientBlock());
      failed = game.empty() || plain.empty();
    }
    if (g >= 0) close(g);
    if (e >= 0) close(e);
    QMetaObject::invokeMethod(
        &app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  window.beforeTick = nullptr;
  window.afterTick = nullptr;
  if (failed) {
    std::fprintf(stderr, "a round trip failed; network: %s\n",
                 shell.host().caption(Component::NetStatus).c_str());
    return 1;
  }
  const std::vector<double> gameMs = millis(game), plainMs = millis(plain);
  // The trips that met a tick, and the others: what an answer waits for.
  std::vector<Span> duringTicks, betweenTicks;
  for (const Span& trip : game) (metTick(trip, ticks) ? duringTicks : betweenTicks).push_back(trip);
  std::printf("rtt_samples: %d\n", kSamples);
  std::printf("rtt_median_ms: %.3f\n", percentile(gameMs, 0.5));
  std::printf("rtt_p99_ms: %.3f\n", percentile(gameMs, 0.99));
  std::printf("rtt_max_ms: %.3f\n", percentile(gameMs, 1.0));
  std::printf("rtt_echo_median_ms: %.3f\n", percentile(plainMs, 0.5));
  std::printf("rtt_echo_p99_ms: %.3f\n", percentile(plainMs, 0.99));
  std::printf("rtt_during_tick_samples: %zu\n", duringTicks.size());
  std::printf("rtt_during_tick_max_ms: %.3f\n", percentile(millis(duringTicks), 1.0));
  std::printf("rtt_between_ticks_p99_ms: %.3f\n", percentile(millis(betweenTicks), 0.99));
  std::printf("rtt_between_ticks_max_ms: %.3f\n", percentile(millis(betweenTicks), 1.0));
  std::printf("rtt_tick_cost_p99_ms: %.3f\n", percentile(millis(ticks), 0.99));
  return 0;
}
