#include "support/scripted_host.h"

#include "app/form_layout.h"

namespace kestrane {

ScriptedHost::ScriptedHost(int32_t screenWidth, int32_t screenHeight)
    : screen_{0, 0, screenWidth, screenHeight} {
  for (const ComponentLayout& row : formLayout())
    components_[row.component] = {row.place, row.caption, row.visible};
  for (const TimerLayout& row : timerLayout()) timers_[row.timer] = {row.enabled, row.intervalMs};
}

void ScriptedHost::messageBox(const std::string& text, const std::string& caption) {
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
  cursor_ = {arena.x + at.x, arena.y + at.y};
  warps.push_back(cursor_);
}

void ScriptedHost::setCounterText(Counter counter, const std::string& text) {
  components_[counterComponent(counter)].caption = text;
}

}  // namespace kestrane
