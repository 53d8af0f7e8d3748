// Puts a picture made on the processor on an X window through shared memory, as a software
// rasteriser presents its own frames: the X server copies it straight from our memory, with no
// pass through OpenGL. The native windows over the target (the HUD, the menu) clip it as they
// clip any drawing on it.
#pragma once

#include <cstdint>
#include <memory>

#include "render/picture_scaler.h"

struct xcb_connection_t;

namespace kestrane {

class ShmPresenter {
 public:
  // Null when there is no X display or it cannot share memory; on the thread that will use it.
  static std::unique_ptr<ShmPresenter> create();
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // The picture to fill before the next show(): `width` x `height` pixels of four bytes, blue,
  // green, red and one unused, rows from the top. Empty rows (top null) when memory for it cannot
  // be had.
  PixelRows canvas(int32_t width, int32_t height);
  // Puts the whole canvas at the top left of X window `window` and returns once the server has
  // copied it. False when the window cannot take it (gone, or of a pixel format other than the
  // canvas's): nothing was shown.
  bool show(uint32_t window);
  // X window `window` can take the canvas's pixels; asked of the server once per window.
  bool fits(uint32_t window);

 private:
  explicit ShmPresenter(xcb_connection_t* connection) : connection_(connection) {}
  void freeSegment();

  xcb_connection_t* connection_;
  uint32_t segment_ = 0;  // the server's name for the shared memory, 0 for none
  uint8_t* memory_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  uint32_t window_ = 0, gc_ = 0;  // the window last checked, and the drawing context made on it
  bool windowFits_ = false;
};

}  // namespace kestrane
