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

#include "app/form_layout.h"
#include "app/platform/main_window.h"

namespace kestrane {

namespace {

// X11 keysyms of the left-hand modifier keys.
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymShiftL = 0xffe1;

// X keycodes (evdev) of the game's keys: where they sit on any layout.
struct PlacedKey {
  quint32 keycode;
  Key key;
};
constexpr PlacedKey kPlacedKeys[] = {
    {38, Key::A}, {40, Key::D}, {26, Key::E}, {24, Key::Q},
    {39, Key::S}, {25, Key::W}, {52, Key::Z}, {65, Key::Space},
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

std::optional<Key> QtHost::gameKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_A:
      return Key::A;
    case Qt::Key_D:
      return Key::D;
    case Qt::Key_E:
      return Key::E;
    case Qt::Key_Q:
      return Key::Q;
    case Qt::Key_S:
      return Key::S;
    case Qt::Key_W:
      return Key::W;
    case Qt::Key_Z:
      return Key::Z;
    case Qt::Key_Space:
      return Key::Space;
    case Qt::Key_Control:
      if (event.nativeVirtualKey() == kKeysymControlL) return Key::LeftCtrl;
      return std::nullopt;
    case Qt::Key_Shift:
      if (event.nativeVirtualKey() == kKeysymShiftL) return Key::LeftShift;
      return std::nullopt;
    default:
      break;
  }
  // A letter of another alphabet (a Cyrillic layout, say): the key under the finger counts.
  const int code = event.key();
  if (code > 0x7f && code < Qt::Key_Escape) {
    for (const PlacedKey& placed : kPlacedKeys)
      if (placed.keycode == event.nativeScanCode()) return placed.key;
  }
  return std::nullopt;
}

bool QtHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* keyEvent = static_cast<QKeyEvent*>(event);
      // Auto-repeat sends release and press pairs while a key is held: the key stays down.
      if (keyEvent->isAutoRepeat()) break;
      if (keyEvent->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress && onEscape) {
        onEscape();
        break;
      }
      if (const std::optional<Key> key = gameKey(*keyEvent)) {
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
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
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
}

Bounds QtHost::screenBounds() {
  QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
  return toBounds(screen->geometry());
}

void QtHost::makeFormBorderlessOnTop() {
  // Changing the flags of a shown window hides it; show it again if it was up.
  const bool shown = window_.isVisible();
  window_.setWindowFlags(window_.windowFlags() | Qt::FramelessWindowHint |
                         Qt::WindowStaysOnTopHint);
  if (shown) window_.show();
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
  if (QWidget* widget = window_.component(c)) widget->setGeometry(b.left, b.top, b.width, b.height);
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

}  // namespace kestrane
