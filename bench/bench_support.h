// What the benchmarks share: the statistics they print, and a host that answers as an idle
// desktop would.
#pragma once

#include <algorithm>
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
