// A host driven by the test: keys, cursor and clock are set per tick; the components, timers and
// message boxes are plain records, started from the form's layout table, that the test can read.
// It is both of the window's ports: the rules' host and the form's view.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/form_view.h"
#include "base/host.h"

namespace kestrane {

class ScriptedHost : public Host, public FormView {
 public:
  // The form's design-time layout, on a screen of the given size.
  explicit ScriptedHost(int32_t screenWidth = 1024, int32_t screenHeight = 768);

  // Script. The cursor is given and recorded in screen coordinates.
  void press(Key key) { keys_.insert(key); }
  void release(Key key) { keys_.erase(key); }
  void releaseAll() { keys_.clear(); }
  // A key by its name, as the window reports it: it does what the form's bindings say.
  void pressNamed(const std::string& name) {
    if (const auto action = actionOfKey(bindings, name)) keys_.insert(*action);
  }
  void releaseNamed(const std::string& name) {
    if (const auto action = actionOfKey(bindings, name)) keys_.erase(*action);
  }
  // The keys the form gave the window.
  KeyBindings bindings;
  void setTick(uint32_t ms) { tick_ = ms; }
  void moveCursor(Point screen) { cursor_ = screen; }
  // Called inside messageBox, while the box would be open.
  std::function<void()> onMessageBox;
  // The timers' own clock, in ms, which only runTimers moves. A running timer's period starts
  // when it is enabled or its interval is set, and each time it comes due.
  uint32_t timerClock() const { return timerClock_; }
  // Moves that clock on to `until`, handing every timer that comes due on the way to `fire` in
  // the order they come due (the frame clock first at a tie); `fire` may change the timers.
  void runTimers(uint32_t until, const std::function<void(TimerId)>& fire);

  // Records.
  struct Box {
    std::string text, caption;
  };
  std::vector<Box> boxes;
  std::vector<Point> warps;  // on the screen
  bool closed = false;
  bool borderlessOnTop = false;

  // The form's client area on the screen: its top-left corner.
  Point clientOrigin();
  // The arena's top-left corner on the screen.
  Point arenaOrigin();

  // Host.
  bool keyDown(Key key) override { return keys_.count(key) != 0; }
  Point cursorPos() override;
  void setCursorPos(Point arena) override;
  uint32_t tickCount() override { return tick_; }
  void setCounterText(Counter counter, const std::string& text) override;
  void messageBox(const std::string& text, const std::string& caption) override;

  // FormView.
  Bounds screenBounds() override { return screen_; }
  void makeFormBorderlessOnTop() override { borderlessOnTop = true; }
  void makeFormFramed() override { borderlessOnTop = false; }
  void closeForm() override { closed = true; }
  Bounds bounds(Component c) override { return components_[c].bounds; }
  void setBounds(Component c, const Bounds& b) override { components_[c].bounds = b; }
  std::string caption(Component c) override { return components_[c].caption; }
  void setCaption(Component c, const std::string& text) override { components_[c].caption = text; }
  bool visible(Component c) override { return components_[c].visible; }
  void setVisible(Component c, bool v) override { components_[c].visible = v; }
  bool checked(Component c) override { return components_[c].checked; }
  void setChecked(Component c, bool v) override { components_[c].checked = v; }
  bool timerEnabled(TimerId t) override { return timers_[t].enabled; }
  void setTimerEnabled(TimerId t, bool enabled) override;
  int32_t timerInterval(TimerId t) override { return timers_[t].interval; }
  void setTimerInterval(TimerId t, int32_t ms) override;
  int32_t timerRemaining(TimerId t) override;
  void setKeyBindings(const KeyBindings& b) override {
    bindings = b;
    keys_.clear();
  }

 private:
  struct ComponentRecord {
    Bounds bounds;
    std::string caption;
    bool visible = true;
    bool checked = false;
  };
  struct TimerRecord {
    bool enabled = false;
    int32_t interval = 0;
    uint32_t periodStart = 0;  // on the timers' clock
  };
  uint32_t timerClock_ = 0;
  std::set<Key> keys_;
  uint32_t tick_ = 1;
  Point cursor_;
  Bounds screen_;
  std::map<Component, ComponentRecord> components_;
  std::map<TimerId, TimerRecord> timers_;
};

}  // namespace kestrane
