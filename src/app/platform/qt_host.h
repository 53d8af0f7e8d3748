// The host port on the real window: input polled from what the window system reported, the
// form's components by designer name, Qt timers, modal message boxes.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <optional>
#include <set>

#include "base/host.h"

class QKeyEvent;

namespace kestrane {

class MainWindow;

class QtHost : public QObject, public Host {
  Q_OBJECT
 public:
  // Watches every key event of the application from construction on.
  explicit QtHost(MainWindow& window);
  ~QtHost() override;

  // The game key an event stands for: the letter keys by their Latin meaning (or, on another
  // layout, by their place on the keyboard), Space, and only the left Ctrl and Shift.
  static std::optional<Key> gameKey(const QKeyEvent& event);

  bool keyDown(Key key) override;
  Point cursorPos() override;
  void setCursorPos(Point screen) override;
  uint32_t tickCount() override;
  void messageBox(const std::string& text, const std::string& caption) override;
  Bounds screenBounds() override;
  Point clientOrigin() override;
  void makeFormBorderlessOnTop() override;
  void closeForm() override;
  Bounds bounds(Component c) override;
  void setBounds(Component c, const Bounds& b) override;
  std::string caption(Component c) override;
  void setCaption(Component c, const std::string& text) override;
  bool visible(Component c) override;
  void setVisible(Component c, bool visible) override;
  bool timerEnabled(TimerId t) override;
  void setTimerEnabled(TimerId t, bool enabled) override;
  int32_t timerInterval(TimerId t) override;
  void setTimerInterval(TimerId t, int32_t ms) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& window_;
  std::set<Key> keys_;
  QElapsedTimer clock_;
};

}  // namespace kestrane
