// The arena panel's drawing surface: a native OpenGL window.
#pragma once

#include <QWindow>

namespace kestrane {

// A native window with an OpenGL surface (3.3 core, 16-bit depth buffer). It must be a window of
// its own, not a widget: software OpenGL cannot compose a widget's frame in time for the tick.
class GlWindow : public QWindow {
  Q_OBJECT
 public:
  explicit GlWindow(QWindow* parent = nullptr);
};

}  // namespace kestrane
