#include "app/platform/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "app/form_layout.h"
#include "app/platform/main_window.h"

namespace kestrane {

namespace {

// X11 keysyms of the left-hand modifier keys.
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymShiftL = 0xffe1;

// X keycodes (evdev) of the letter keys: where each sits on any layout, named by its Latin
// letter on a QWERTY keyboard.
struct PlacedKey {
  quint32 keycode;
  char letter;
};
constexpr PlacedKey kPlacedKeys[] = {
    {38, 'a'}, {56, 'b'}, {54, 'c'}, {40, 'd'}, {26, 'e'}, {41, 'f'}, {42, 'g'},
    {43, 'h'}, {31, 'i'}, {44, 'j'}, {45, 'k'}, {46, 'l'}, {58, 'm'}, {57, 'n'},
    {32, 'o'}, {33, 'p'}, {24, 'q'}, {27, 'r'}, {39, 's'}, {28, 't'}, {30, 'u'},
    {55, 'v'}, {25, 'w'}, {53, 'x'}, {29, 'y'}, {52, 'z'},
};

Bounds toBounds(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

QtHost::QtHost(MainWindow& window) : window_(window) {
  clock_.start();
  qApp->installEventFilter(this);
}

QtHost::~QtHost() {
  qApp->removeEventFilter(this);
}

std::optional<std::string> QtHost::keyName(const QKeyEvent& event) {
  const int code = event.key();
  if (code >= Qt::Key_A && code <= Qt::Key_Z)
    return std::string(1, static_cast<char>('a' + code - Qt::Key_A));
  if (code >= Qt::Key_0 && code <= Qt::Key_9)
    return std::string(1, static_cast<char>('0' + code - Qt::Key_0));
  switch (code) {
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Control:
      if (event.nativeVirtualKey() == kKeysymControlL) return "ctrl";
      return std::nullopt;
    case Qt::Key_Shift:
      if (event.nativeVirtualKey() == kKeysymShiftL) return "shift";
      return std::nullopt;
    default:
      break;
  }
  // A letter of another alphabet (a Cyrillic layout, say): the key under the finger counts.
  if (code > 0x7f && code < Qt::Key_Escape) {
    for (const PlacedKey& placed : kPlacedKeys)
      if (placed.keycode == event.nativeScanCode()) return std::string(1, placed.letter);
  }
  return std::nullopt;
}

std::optional<Key> QtHost::gameKey(const QKeyEvent& event) {
  const std::optional<std::string> name = keyName(event);
  return name ? actionOfKey(KeyBindings{}, *name) : std::nullopt;
}

void QtHost::setKeyBindings(const KeyBindings& bindings) {
  bindings_ = bindings;
  // What was held was held under the old keys.
  keys_.clear();
}

bool QtHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // A key reaches a window first, which hands it to its focus widget, and that to each parent
      // that leaves it: every one of those passes here, and P must not pause and go on at once.
      if (!watched->isWindowType()) break;
      auto* keyEvent = static_cast<QKeyEvent*>(event);
      // Auto-repeat sends release and press pairs while a key is held: the key stays down.
      if (keyEvent->isAutoRepeat()) break;
      if (keyEvent->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress && onEscape) {
        onEscape();
        break;
      }
      const std::optional<std::string> name = keyName(*keyEvent);
      // The left Ctrl itself, whatever it does in the fight: Ctrl+Q asks about the key.
      if (name == "ctrl") leftCtrlHeld_ = event->type() == QEvent::KeyPress;
      if (event->type() == QEvent::KeyPress && commandKey(*keyEvent)) return true;
      if (const std::optional<Key> key = name ? actionOfKey(bindings_, *name) : std::nullopt) {
        if (event->type() == QEvent::KeyPress)
          keys_.insert(*key);
        else
          keys_.erase(*key);
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
      // Releases made in another application never reach us; forget what was held.
      keys_.clear();
      leftCtrlHeld_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool QtHost::commandKey(const QKeyEvent& event) {
  // Q on any layout, as P below.
  if (keyName(event) == "q" && (event.modifiers() & Qt::ControlModifier) && onQuit) {
    onQuit(leftCtrlHeld_);
    return false;  // the Q may be a game key too: left to the key table
  }
  if (event.key() == Qt::Key_F11 && onFullScreen) {
    onFullScreen();
    return true;
  }
  static constexpr std::pair<int, PlaybackKey> kPlaybackKeys[] = {
      {Qt::Key_Left, PlaybackKey::Back},
      {Qt::Key_Right, PlaybackKey::Ahead},
      {Qt::Key_Up, PlaybackKey::Faster},
      {Qt::Key_Down, PlaybackKey::Slower}};
  for (const auto& [qtKey, key] : kPlaybackKeys)
    if (event.key() == qtKey && onPlaybackKey) return onPlaybackKey(key);
  // P (on any layout) stays a letter in the menu's edit boxes, where a match cannot be running.
  if (keyName(event) == "p" && !(event.modifiers() & Qt::ControlModifier) && onPause) onPause();
  return false;
}

bool QtHost::keyDown(Key key) {
  switch (key) {
    case Key::LeftButton:
      return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case Key::RightButton:
      return QGuiApplication::mouseButtons() & Qt::RightButton;
    default:
      return keys_.count(key) != 0;
  }
}

QPoint QtHost::arenaOrigin() const {
  const QWidget* arena = window_.component(Component::Panel1);
  return window_.mapToGlobal(QPoint(0, 0)) + arena->pos();
}

Point QtHost::cursorPos() {
  const QPoint p = QCursor::pos() - arenaOrigin();
  return {p.x(), p.y()};
}

void QtHost::setCursorPos(Point arena) {
  const QPoint p = arenaOrigin() + QPoint(arena.x, arena.y);
  QCursor::setPos(p.x(), p.y());
}

void QtHost::setCounterText(Counter counter, const std::string& text) {
  setCaption(counterComponent(counter), text);
}

uint32_t QtHost::tickCount() {
  // Milliseconds of the monotonic clock, wrapping as a 32-bit count does, advancing in the
  // 1/64 s steps of the system tick the game was made for. Some events wait for the count to be
  // a multiple of 20; read by a precise 30 ms timer, a count in whole milliseconds keeps one
  // remainder tick after tick, and those events would come every other tick or never.
  constexpr qint64 kSystemTicksPerSecond = 64;
  const qint64 now = clock_.msecsSinceReference() + clock_.elapsed();
  const qint64 steps = now * kSystemTicksPerSecond / 1000;
  return static_cast<uint32_t>(steps * 1000 / kSystemTicksPerSecond);
}

void QtHost::messageBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, &window_);
  box.exec();
  // Input to the window is blocked while the box is open, so releases may have been missed.
  keys_.clear();
  leftCtrlHeld_ = false;
}

Bounds QtHost::screenBounds() {
  QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
  return toBounds(screen->geometry());
}

void QtHost::makeFormBorderlessOnTop() {
  window_.setMinimumSize(0, 0);
  window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A shown window changes its state, not its flags: new flags would make a new native window,
  // and the arena's OpenGL surface inside it would be lost.
  if (window_.isVisible()) {
    window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
    return;
  }
  window_.setWindowFlags(window_.windowFlags() | Qt::FramelessWindowHint |
                         Qt::WindowStaysOnTopHint);
}

void QtHost::makeFormFramed() {
  // As the full screen was made: by the window's state once it is shown (a game that started
  // borderless stays so).
  if (window_.isVisible()) {
    window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
  } else {
    window_.setWindowFlags(window_.windowFlags() &
                           ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
  }
  window_.setFixedSize(window_.size());
}

void QtHost::closeForm() {
  window_.close();
}

Bounds QtHost::bounds(Component c) {
  QWidget* widget = window_.component(c);
  if (!widget) return {};
  return toBounds(widget->geometry());
}

void QtHost::setBounds(Component c, const Bounds& b) {
  QWidget* widget = window_.component(c);
  if (!widget) return;
  // A window the player cannot resize keeps the size the form gives it.
  if (c == Component::Form1 && window_.minimumSize() == window_.maximumSize())
    window_.setFixedSize(b.width, b.height);
  widget->setGeometry(b.left, b.top, b.width, b.height);
}

std::string QtHost::caption(Component c) {
  QWidget* widget = window_.component(c);
  if (!widget) return {};
  if (c == Component::Form1) return widget->windowTitle().toStdString();
  if (auto* panel = qobject_cast<PanelWidget*>(widget)) return panel->caption().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText().toStdString();
  return {};
}

void QtHost::setCaption(Component c, const std::string& text) {
  QWidget* widget = window_.component(c);
  if (!widget) return;
  const QString value = QString::fromStdString(text);
  if (c == Component::Form1) {
    widget->setWindowTitle(value);
  } else if (auto* panel = qobject_cast<PanelWidget*>(widget)) {
    panel->setCaption(value);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text() != value) label->setText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    memo->setPlainText(value);
  }
}

bool QtHost::visible(Component c) {
  // The component's own flag, whether or not its parent is showing.
  QWidget* widget = window_.component(c);
  return widget && !widget->isHidden();
}

void QtHost::setVisible(Component c, bool visible) {
  QWidget* widget = window_.component(c);
  if (!widget) return;
  widget->setVisible(visible);
  if (visible && widget->testAttribute(Qt::WA_NativeWindow)) widget->raise();
}

bool QtHost::checked(Component c) {
  const auto* button = qobject_cast<QPushButton*>(window_.component(c));
  return button && button->isChecked();
}

void QtHost::setChecked(Component c, bool checked) {
  auto* button = qobject_cast<QPushButton*>(window_.component(c));
  if (!button) return;
  button->setCheckable(true);
  button->setChecked(checked);
}

bool QtHost::timerEnabled(TimerId t) {
  return window_.timer(t)->isActive();
}

void QtHost::setTimerEnabled(TimerId t, bool enabled) {
  QTimer* timer = window_.timer(t);
  if (enabled == timer->isActive()) return;
  if (enabled)
    timer->start();
  else
    timer->stop();
}

int32_t QtHost::timerInterval(TimerId t) {
  return window_.timer(t)->interval();
}

void QtHost::setTimerInterval(TimerId t, int32_t ms) {
  // A running timer starts its period over, as the volley clock expects.
  window_.timer(t)->setInterval(ms);
}

int32_t QtHost::timerRemaining(TimerId t) {
  return window_.timer(t)->remainingTime();
}

}  // namespace kestrane
