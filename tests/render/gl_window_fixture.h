// The render real tests' Qt application and "show a window and wait until it is exposed", one
// of each for the whole test program.
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>

#include "render/platform/frame_memory.h"
#include "render/platform/gl_window.h"

namespace kestrane::rtest {

// Started once, as the game starts: with the heap settings its frames are drawn under.
inline QGuiApplication& renderApp() {
  static int argc = 1;
  static char name[] = "test_render_real";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = [] {
    keepFrameMemory();
    return new QGuiApplication(argc, argv);
  }();
  return *instance;
}

// Serves the window system until `window` is on the screen, or twenty seconds have passed (a
// loaded machine may take a while to map a large window).
inline void waitUntilExposed(QWindow& window) {
  QElapsedTimer waited;
  waited.start();
  while (!window.isExposed() && waited.elapsed() < 20000)
    QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shows `window` at that size and waits until it is exposed.
inline void showExposed(GlWindow& window, int width, int height) {
  renderApp();
  window.resize(width, height);
  window.show();
  waitUntilExposed(window);
}

}  // namespace kestrane::rtest
