// Both ports on the real window. As the rules' host: input polled from what the window system
// reported, the pointer against the arena panel, the counters, modal message boxes. As the
// form's view: the components by designer name and the Qt timers.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/demo_session.h"
#include "app/form_view.h"
#include "base/host.h"

class QKeyEvent;

namespace kestrane {

class MainWindow;

class QtHost : public QObject, public Host, public FormView {
  Q_OBJECT
 public:
  // Watches every key event of the application from construction on.
  explicit QtHost(MainWindow& window);
  ~QtHost() override;

  // The name of the key an event stands for: the letter and digit keys by their Latin meaning
  // (or, on another layout, a letter by its place on the keyboard), "space", and only the left
  // "ctrl" and "shift".
  static std::optional<std::string> keyName(const QKeyEvent& event);
  // The game key an event stands for at the default bindings.
  static std::optional<Key> gameKey(const QKeyEvent& event);

  // Called when Esc is pressed anywhere in the game.
  std::function<void()> onEscape;
  // P, F11 and Ctrl+Q, pressed anywhere in the game. Ctrl+Q says whether the left Ctrl key is
  // held, whatever the bindings make of it: a match may be holding it for the fight.
  std::function<void()> onPause;
  std::function<void()> onFullScreen;
  std::function<void(bool leftCtrl)> onQuit;
  // The arrow keys, which steer a playback: true when one took the key.
  std::function<bool(PlaybackKey key)> onPlaybackKey;

  // Host.
  bool keyDown(Key key) override;
  Point cursorPos() override;
  void setCursorPos(Point arena) override;
  uint32_t tickCount() override;
  void setCounterText(Counter counter, const std::string& text) override;
  void messageBox(const std::string& text, const std::string& caption) override;

  // FormView.
  Bounds screenBounds() override;
  void makeFormBorderlessOnTop() override;
  void makeFormFramed() override;
  void closeForm() override;
  Bounds bounds(Component c) override;
  void setBounds(Component c, const Bounds& b) override;
  std::string caption(Component c) override;
  void setCaption(Component c, const std::string& text) override;
  bool visible(Component c) override;
  void setVisible(Component c, bool visible) override;
  bool checked(Component c) override;
  void setChecked(Component c, bool checked) override;
  bool timerEnabled(TimerId t) override;
  void setTimerEnabled(TimerId t, bool enabled) override;
  int32_t timerInterval(TimerId t) override;
  void setTimerInterval(TimerId t, int32_t ms) override;
  int32_t timerRemaining(TimerId t) override;
  void setKeyBindings(const KeyBindings& bindings) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // P, F11 and Ctrl+Q; true when the key was one of them and is used up (the game's keys are
  // still seen by the rules).
  bool commandKey(const QKeyEvent& event);
  // The arena panel's top-left corner on the screen.
  QPoint arenaOrigin() const;

  MainWindow& window_;
  std::set<Key> keys_;
  bool leftCtrlHeld_ = false;
  KeyBindings bindings_;
  QElapsedTimer clock_;
};

}  // namespace kestrane
