// The arena panel's drawing surface: a native OpenGL window.
#pragma once

#include <QWindow>
#include <cstdint>
#include <functional>

namespace kestrane {

// What the drawing side needs to know of the window. It changes on the window's thread (F11
// resizes the window there, the window system shows and hides it), so it is read there and
// handed to the drawing side with the messages that thread sends: the drawing side never asks
// the window itself.
struct WindowState {
  int32_t height = 0;    // in device pixels: the picture is drawn at the window's top left
  bool exposed = false;  // on the screen: a frame can be shown in it
  bool operator==(const WindowState&) const = default;
};

// A native window with an OpenGL surface (3.3 core, 16-bit depth buffer). It must be a window of
// its own, not a widget: software OpenGL cannot compose a widget's frame in time for the tick.
class GlWindow : public QWindow {
  Q_OBJECT
 public:
  explicit GlWindow(QWindow* parent = nullptr);

  // The window as it is now; on the window's thread only.
  WindowState state() const;

  // Called on the window's thread when part of the surface has been uncovered (a window above it
  // hidden or moved): nothing of ours draws it again until the next frame is presented.
  std::function<void()> onExposed;

 signals:
  // On the window's thread, whenever state() may have changed; before the window's own handlers
  // (and onExposed) run, so a frame they ask for is drawn for the new state.
  void stateChanged();

 protected:
  bool event(QEvent* event) override;
  // Platforms that report it as a paint request fall back to an expose event when the request is
  // left unanswered, as QWindow leaves it.
  void exposeEvent(QExposeEvent* event) override;
};

}  // namespace kestrane
