#include "render/platform/gl_window.h"

#include <QExposeEvent>
#include <QSurfaceFormat>
#include <cmath>

namespace kestrane {

namespace {
constexpr int kGlMajor = 3, kGlMinor = 3;
constexpr int kDepthBits = 16;
}  // namespace

GlWindow::GlWindow(QWindow* parent) : QWindow(parent) {
  setSurfaceType(QSurface::OpenGLSurface);
  // The surface's format is fixed when the native window is made, so it is asked for here.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(kGlMajor, kGlMinor);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(kDepthBits);
  format.setStencilBufferSize(0);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  setFormat(format);
}

WindowState GlWindow::state() const {
  return {static_cast<int32_t>(std::lround(height() * devicePixelRatio())), isExposed()};
}

bool GlWindow::event(QEvent* event) {
  switch (event->type()) {
    // Qt has taken in the change by the time it sends these.
    case QEvent::Expose:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
    case QEvent::PlatformSurface:
      emit stateChanged();
      break;
    default:
      break;
  }
  return QWindow::event(event);
}

void GlWindow::exposeEvent(QExposeEvent* event) {
  QWindow::exposeEvent(event);
  if (onExposed && isExposed()) onExposed();
}

}  // namespace kestrane
