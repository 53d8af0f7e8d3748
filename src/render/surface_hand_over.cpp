/*
 * Two flags under one mutex carry the hand-over: the window's thread sets what it wants, and the
 * drawing thread brings the other into line in follow().
 */
#include "render/surface_hand_over.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/log.h"

namespace kestrane {

SurfaceHandOver::SurfaceHandOver(std::function<void()> wakeDrawer, int limitMs)
    : wakeDrawer_(std::move(wakeDrawer)), limitMs_(limitMs) {}

bool SurfaceHandOver::surfaceGoes() {
  std::unique_lock<std::mutex> lock(mutex_);
  wanted_ = false;
  // Called with the mutex held, so the waker must not call follow() itself; the wait below
  // releases the mutex.
  wakeDrawer_();
  if (changed_.wait_for(lock, std::chrono::milliseconds(limitMs_), [&] { return !onSurface_; }))
    return true;
  logLine("the drawing thread has not let go of the arena's window in " + std::to_string(limitMs_) +
          " ms; the window goes on without waiting");
  return false;
}

void SurfaceHandOver::surfaceCame() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = true;
  }
  wakeDrawer_();
}

bool SurfaceHandOver::follow(const std::function<void()>& letGo,
                             const std::function<void()>& takeUp) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (onSurface_ != wanted_) {
    if (wanted_)
      takeUp();
    else
      letGo();
    // Set only after the callback has returned, so surfaceGoes() cannot report success while letGo
    // is still running.
    onSurface_ = wanted_;
    changed_.notify_all();
  }
  return onSurface_;
}

}  // namespace kestrane
