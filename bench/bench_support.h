// What the benchmarks share: the statistics they print, and a host that answers as an idle
// desktop would.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "base/host.h"

namespace kestrane {

// The value below which the fraction `p` of the samples lie (nearest rank); 0 for no samples.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

inline double mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Processor time of all this process's threads so far (the display server's is not in it).
inline double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Wall-clock and processor time per frame.
struct Cost {
  double wallMs, cpuMs;
};

// The cost of each kind of frame, measured in turns: a batch of one kind, then of the next, and
// round again. On a shared machine the load swings by a factor of two within seconds; taking
// turns lets every kind see the same swings, so their ratios hold even when the times do not.
// The best batch of each kind counts: other work on the machine only ever adds time.
inline std::vector<Cost> perFrame(const std::vector<std::function<void()>>& kinds, int batches = 12,
                                  int framesPerBatch = 6, int warmUpFrames = 10) {
  std::vector<Cost> best(kinds.size(), Cost{1e9, 1e9});
  for (int batch = 0; batch < batches; ++batch) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::function<void()>& frame = kinds[k];
      // A few frames first, so the batch does not pay for the switch from the previous kind.
      for (int i = 0; i < (batch == 0 ? warmUpFrames : 2); ++i) frame();
      const double cpuStart = cpuMs();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < framesPerBatch; ++i) frame();
      const std::chrono::duration<double, std::milli> spent =
          std::chrono::steady_clock::now() - start;
      best[k].wallMs = std::min(best[k].wallMs, spent.count() / framesPerBatch);
      best[k].cpuMs = std::min(best[k].cpuMs, (cpuMs() - cpuStart) / framesPerBatch);
    }
  }
  return best;
}

// No keys, the pointer at the arena's corner, boxes that close at once: only the clock means
// anything. The rules get no layout; a bench that draws gives openFrame its size.
class IdleHost : public Host {
 public:
  bool keyDown(Key) override { return false; }
  Point cursorPos() override { return {}; }
  void setCursorPos(Point) override {}
  uint32_t tickCount() override { return tick; }
  void setCounterText(Counter, const std::string&) override {}
  void messageBox(const std::string&, const std::string&) override {}
  uint32_t tick = 0;
};

}  // namespace kestrane
