// The arena panel's drawing surface: a native OpenGL window.
#pragma once

#include <QWindow>
#include <functional>

namespace kestrane {

// A native window with an OpenGL surface (3.3 core, 16-bit depth buffer). It must be a window of
// its own, not a widget: software OpenGL cannot compose a widget's frame in time for the tick.
class GlWindow : public QWindow {
  Q_OBJECT
 public:
  explicit GlWindow(QWindow* parent = nullptr);

  // Called on the window's thread when part of the surface has been uncovered (a window above it
  // hidden or moved): nothing of ours draws it again until the next frame is presented.
  std::function<void()> onExposed;

 protected:
  // Platforms that report it as a paint request fall back to an expose event when the request is
  // left unanswered, as QWindow leaves it.
  void exposeEvent(QExposeEvent* event) override;
};

}  // namespace kestrane
