// The arena panel's drawing surface: a native OpenGL window, and the device that draws into it.
#pragma once

#include <QWindow>
#include <memory>

#include "base/device.h"

namespace kestrane {

// A native window with an OpenGL surface (3.3 core, 16-bit depth buffer). It must be a window of
// its own, not a widget: software OpenGL cannot compose a widget's frame in time for the tick.
class GlWindow : public QWindow {
  Q_OBJECT
 public:
  explicit GlWindow(QWindow* parent = nullptr);
};

// The device on `window` with a back buffer of width x height; null when OpenGL 3.3 core cannot
// be had.
std::unique_ptr<GraphicsDevice> createGlDevice(GlWindow& window, int32_t width, int32_t height);

}  // namespace kestrane
