// The render real tests' Qt application and "show a window and wait until it is exposed", one
// of each for the whole test program.
#pragma once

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

// Shows `window` at that size, and gives the window system a bounded number of event rounds to
// expose it.
inline void showExposed(GlWindow& window, int width, int height) {
  renderApp();
  window.resize(width, height);
  window.show();
  for (int i = 0; i < 50 && !window.isExposed(); ++i) QGuiApplication::processEvents();
}

}  // namespace kestrane::rtest
