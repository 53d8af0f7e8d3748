// How long a player waits for the menu: from launching the real executable to the moment the
// menu's pixels are on the X screen (the block at the screen's centre, inside the menu, shows a
// picture rather than a blank window). Watches the screen from outside, as a player would, so
// nothing in the game is timed by the game itself. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ./startup_bench
// Prints `name: value` lines.
// Ours first: the X headers define macros (None, Bool, ...) that clash with the game's names.
#include "bench_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kBlock = 160;             // pixels a side, at the centre of the screen
constexpr size_t kPictureColours = 24;  // a flat window has a handful; the menu has hundreds
constexpr auto kPollEvery = std::chrono::milliseconds(2);
constexpr auto kGiveUpAfter = std::chrono::seconds(20);

bool menuOnScreen(Display* d) {
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XImage* img = XGetImage(d, DefaultRootWindow(d), w / 2 - kBlock / 2, h / 2 - kBlock / 2, kBlock,
                          kBlock, AllPlanes, ZPixmap);
  if (!img) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < kBlock && colours.size() < kPictureColours; y += 2)
    for (int x = 0; x < kBlock && colours.size() < kPictureColours; x += 2)
      colours.insert(XGetPixel(img, x, y));
  XDestroyImage(img);
  return colours.size() >= kPictureColours;
}

// Milliseconds from fork to the menu on screen, or -1.
double oneLaunch(Display* d, const char* exe, const char* dataDir) {
  if (menuOnScreen(d)) {
    std::fprintf(stderr, "startup_bench: the screen already shows a picture; is a game open?\n");
    return -1;
  }
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(dataDir) != 0) _exit(126);
    execl(exe, exe, static_cast<char*>(nullptr));
    _exit(127);
  }
  double ms = -1;
  while (Clock::now() - start < kGiveUpAfter) {
    if (menuOnScreen(d)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) return -1;
    std::this_thread::sleep_for(kPollEvery);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  // The next launch starts from an empty screen.
  while (menuOnScreen(d)) std::this_thread::sleep_for(kPollEvery);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const char* exe = argc > 1 ? argv[1] : KESTRANE_EXECUTABLE;
  const char* data = argc > 2 ? argv[2] : KESTRANE_DATA_DIR;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "startup_bench: no X display (run it under xvfb-run)\n");
    return 1;
  }
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    const double ms = oneLaunch(d, exe, data);
    if (ms < 0) {
      std::fprintf(stderr, "startup_bench: the menu never appeared (%s in %s)\n", exe, data);
      XCloseDisplay(d);
      return 1;
    }
    runs.push_back(ms);
  }
  XCloseDisplay(d);
  using kestrane::percentile;
  std::printf("startup_runs: %d\n", kRuns);
  std::printf("startup_ms: %.1f\n", percentile(runs, 0.5));
  std::printf("startup_min_ms: %.1f\n", percentile(runs, 0));
  std::printf("startup_max_ms: %.1f\n", percentile(runs, 1));
  return 0;
}
