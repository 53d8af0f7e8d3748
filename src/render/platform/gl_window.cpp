#include "render/platform/gl_window.h"

namespace kestrane {

GlWindow::GlWindow(QWindow* parent) : QWindow(parent) { setSurfaceType(QSurface::OpenGLSurface); }

std::unique_ptr<GraphicsDevice> createGlDevice(GlWindow&, int32_t, int32_t) { return nullptr; }

}  // namespace kestrane
