// The window's native surface passes between two threads: the window's, which makes it and
// destroys it (quitting closes every window; a change of window flags makes a new one), and the
// drawing thread, which draws on it. Before the surface goes, the drawing side lets go of it
// between two frames; until a new one is made, it draws nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestrane {

class SurfaceHandOver {
 public:
  // A frame takes milliseconds: a drawing side that has not let go after this long has stopped
  // answering, and the window goes on without it rather than hang.
  static constexpr int kLimitMs = 5000;

  // `wakeDrawer` makes the drawing thread come to follow() soon, frame or not. The drawing side
  // starts on the surface.
  explicit SurfaceHandOver(std::function<void()> wakeDrawer, int limitMs = kLimitMs);

  // On the window's thread, before the surface goes: returns once the drawing side has let go of
  // it (true), or after the limit with a line on the log (false).
  bool surfaceGoes();
  // On the window's thread: there is a surface again.
  void surfaceCame();
  // On the drawing thread, between frames: calls `letGo` or `takeUp` when the window's thread
  // has asked for a change since the last call; says whether the drawing side is on the surface.
  bool follow(const std::function<void()>& letGo, const std::function<void()>& takeUp);

 private:
  std::function<void()> wakeDrawer_;
  int limitMs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wanted_ = true;     // what the window's thread asks
  bool onSurface_ = true;  // whether the drawing side may use the surface
};

}  // namespace kestrane
