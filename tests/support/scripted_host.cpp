/*
 * Plays the window for a test: the constructor fills component and timer records from the layout
 * tables, and the form then reads and changes them. Timers run on a simulated clock, separate from
 * the tick count, that moves only in runTimers. The cursor is stored in screen coordinates, and
 * the arena's origin converts it both ways.
 */
#include "support/scripted_host.h"

#include <algorithm>
#include <optional>

#include "app/form_layout.h"

namespace kestrane {

ScriptedHost::ScriptedHost(int32_t screenWidth, int32_t screenHeight)
    : screen_{0, 0, screenWidth, screenHeight} {
  for (const ComponentLayout& row : formLayout())
    components_[row.component] = {row.place, row.caption, row.visible};
  for (const TimerLayout& row : timerLayout()) timers_[row.timer] = {row.enabled, row.intervalMs};
}

void ScriptedHost::setTimerEnabled(TimerId t, bool enabled) {
  TimerRecord& timer = timers_[t];
  // Enabling a running timer does not restart its period: with 100 ms begun at 0, a second call at
  // 60 still leaves it due at 100.
  if (enabled && !timer.enabled) timer.periodStart = timerClock_;
  timer.enabled = enabled;
}

void ScriptedHost::setTimerInterval(TimerId t, int32_t ms) {
  TimerRecord& timer = timers_[t];
  timer.interval = ms;
  timer.periodStart = timerClock_;
}

int32_t ScriptedHost::timerRemaining(TimerId t) {
  const TimerRecord& timer = timers_[t];
  if (!timer.enabled) return -1;
  // The sum is done in 64 bits so that an overdue timer gives a negative number, clamped to 0,
  // instead of wrapping.
  return std::max<int64_t>(0, int64_t{timer.periodStart} + timer.interval - timerClock_);
}

void ScriptedHost::runTimers(uint32_t until, const std::function<void(TimerId)>& fire) {
  for (;;) {
    std::optional<TimerId> next;
    uint64_t nextDue = 0;
    for (const auto& [id, timer] : timers_) {
      if (!timer.enabled) continue;
      // A timer of no interval comes due at once, but only once per millisecond here.
      const uint64_t due =
          uint64_t{timer.periodStart} + static_cast<uint32_t>(std::max(1, timer.interval));
      // The strict comparison keeps the first timer in id order when two are due together.
      if (!next || due < nextDue) {
        next = id;
        nextDue = due;
      }
    }
    if (!next || nextDue > until) break;
    // The clock and the period move on before `fire`, so a callback that restarts a timer counts
    // from the due moment. A 40 ms timer run from 0 to 100 fires at 40 and 80, with 20 ms left.
    // The next pass searches afresh because the callback may have changed any timer.
    timerClock_ = static_cast<uint32_t>(nextDue);
    timers_[*next].periodStart = timerClock_;
    fire(*next);
  }
  timerClock_ = until;
}

void ScriptedHost::messageBox(const std::string& text, const std::string& caption) {
  // Recorded first, so the callback already finds this box in `boxes`.
  boxes.push_back({text, caption});
  if (onMessageBox) onMessageBox();
}

Point ScriptedHost::clientOrigin() {
  const Bounds form = components_[Component::Form1].bounds;
  return {form.left, form.top};
}

Point ScriptedHost::arenaOrigin() {
  const Point form = clientOrigin();
  const Bounds arena = components_[Component::Panel1].bounds;
  return {form.x + arena.left, form.y + arena.top};
}

Point ScriptedHost::cursorPos() {
  const Point arena = arenaOrigin();
  return {cursor_.x - arena.x, cursor_.y - arena.y};
}

void ScriptedHost::setCursorPos(Point at) {
  const Point arena = arenaOrigin();
  // With the form at (100, 50) and the arena at (10, 20) inside it, (5, 5) becomes (115, 75) on
  // the screen.
  cursor_ = {arena.x + at.x, arena.y + at.y};
  warps.push_back(cursor_);
}

void ScriptedHost::setCounterText(Counter counter, const std::string& text) {
  components_[counterComponent(counter)].caption = text;
}

}  // namespace kestrane
