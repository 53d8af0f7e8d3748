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

// No keys, no pointer, every timer on: only the screen's size and the clock mean anything.
class IdleHost : public Host {
 public:
  IdleHost(int32_t width = 0, int32_t height = 0) : width_(width), height_(height) {}
  bool keyDown(Key) override { return false; }
  Point cursorPos() override { return {}; }
  void setCursorPos(Point) override {}
  uint32_t tickCount() override { return tick; }
  void messageBox(const std::string&, const std::string&) override {}
  Bounds screenBounds() override { return {0, 0, width_, height_}; }
  Point clientOrigin() override { return {}; }
  void makeFormBorderlessOnTop() override {}
  void closeForm() override {}
  Bounds bounds(Component) override { return {0, 0, width_, height_}; }
  void setBounds(Component, const Bounds&) override {}
  std::string caption(Component) override { return {}; }
  void setCaption(Component, const std::string&) override {}
  bool visible(Component) override { return true; }
  void setVisible(Component, bool) override {}
  bool timerEnabled(TimerId) override { return true; }
  void setTimerEnabled(TimerId, bool) override {}
  int32_t timerInterval(TimerId) override { return 30; }
  void setTimerInterval(TimerId, int32_t) override {}
  uint32_t tick = 0;

 private:
  int32_t width_, height_;
};

}  // namespace kestrane
