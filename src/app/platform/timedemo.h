// The timedemo: a demo played with every tick drawn, one after another as fast as the drawing
// side finishes them, and one line of what it took.
#pragma once

#include <string>

#include "app/demo_file.h"

namespace kestrane {

class GameShell;

struct TimedemoResult {
  uint64_t frames = 0;
  double seconds = 0;
  double slowestFrameMs = 0;
  uint64_t framesDropped = 0;
  // Empty when the demo played to its end; else why it stopped.
  std::string problem;
};

// Plays `demo` on a started shell; the window's own clocks and clicks do not reach the form
// meanwhile.
TimedemoResult runTimedemo(GameShell& shell, const Demo& demo);

// "timedemo: 300 frames, 2.51 s, 119.5 fps, slowest frame 14.2 ms"
std::string timedemoLine(const TimedemoResult& result);

}  // namespace kestrane
