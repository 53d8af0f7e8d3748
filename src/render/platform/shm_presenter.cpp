/*
 * Puts pixels on an X window through memory shared with the X server, so that they need not be
 * copied down the connection. create() opens a connection of its own and gives null where the
 * display's format does not suit. Pixels written into the rows from canvas() reach the window with
 * show(), which fails until a canvas exists. The verdict on a window and its drawing context are
 * kept for as long as show() is given the same window and succeeds.
 */
#include "render/platform/shm_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrane {

namespace {

// The canvas's pixels as X keeps them: depth 24 in 32 bits, blue in the lowest byte.
constexpr uint8_t kDepth = 24, kBitsPerPixel = 32;

// Whether a request reached the server without an error; waits for it.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  // The check is a round trip, so after a put the server has already read the shared pixels and
  // the canvas may be written again.
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  const bool fine = error == nullptr;
  std::free(error);
  return fine;
}

// The visual `id` of the display keeps red, green and blue a byte each, red highest.
bool rgbVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem;
         xcb_depth_next(&d))
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
           xcb_visualtype_next(&v))
        if (v.data->visual_id == id)
          return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                 v.data->blue_mask == 0xff;
  return false;
}

}  // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::create() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect gives an object even when it fails, and that too has to be disconnected.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  // The presenter owns the connection from here, so the refusal below closes it through the
  // destructor.
  std::unique_ptr<ShmPresenter> presenter(new ShmPresenter(connection));
  xcb_shm_query_version_reply_t* shm =
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
  const bool shared = shm != nullptr;
  std::free(shm);
  const xcb_setup_t* setup = xcb_get_setup(connection);
  bool packed = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
       xcb_format_next(&f))
    if (f.data->depth == kDepth) packed = f.data->bits_per_pixel == kBitsPerPixel;
  // With the low byte first, a pixel 0xRRGGBB lies in memory as BB, GG, RR and one unused byte.
  if (!shared || !packed || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return nullptr;
  return presenter;
}

ShmPresenter::~ShmPresenter() {
  freeSegment();
  if (gc_) xcb_free_gc(connection_, gc_);
  xcb_disconnect(connection_);
}

void ShmPresenter::freeSegment() {
  // The detach is only queued until the flush. Zeroing the fields makes a second call harmless and
  // has canvas() build anew.
  if (segment_) xcb_shm_detach(connection_, segment_);
  if (memory_) shmdt(memory_);
  xcb_flush(connection_);
  segment_ = 0;
  memory_ = nullptr;
  width_ = height_ = 0;
}

PixelRows ShmPresenter::canvas(int32_t width, int32_t height) {
  // The same size gets the same memory back, old pixels included; another size ends the rows
  // handed out before.
  if (width != width_ || height != height_ || !segment_) {
    freeSegment();
    // Widened before multiplying: 1920 by 1080 takes 8294400 bytes, in rows of 7680.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    const int id = width > 0 && height > 0 ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
    if (id < 0) return {};
    void* memory = shmat(id, nullptr, 0);
    const uint32_t segment = xcb_generate_id(connection_);
    // shmat reports failure as -1, not null, and the server is then not asked to attach.
    const bool attached = memory != reinterpret_cast<void*>(-1) &&
                          succeeded(connection_, xcb_shm_attach_checked(connection_, segment,
                                                                        static_cast<uint32_t>(id),
                                                                        /*read_only=*/1));
    // The memory goes once both sides have let go of it, even if the game ends without a word.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
      if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
      return {};
    }
    segment_ = segment;
    memory_ = static_cast<uint8_t*>(memory);
    width_ = width;
    height_ = height;
  }
  return {memory_, width_, height_, static_cast<std::ptrdiff_t>(width_) * 4};
}

bool ShmPresenter::fits(uint32_t window) {
  if (window == window_) return windowFits_;
  if (gc_) xcb_free_gc(connection_, gc_);
  gc_ = 0;
  // Noted before the questions are asked, so a refusal is remembered as well and costs no further
  // round trips.
  window_ = window;
  windowFits_ = false;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr);
  const bool rgb = geometry && attributes && geometry->depth == kDepth &&
                   rgbVisual(xcb_get_setup(connection_), attributes->visual);
  std::free(geometry);
  std::free(attributes);
  if (!rgb) return false;
  gc_ = xcb_generate_id(connection_);
  // Copies made with this context then raise no exposure events, which nothing here would read.
  const uint32_t noExposures = 0;
  windowFits_ = succeeded(
      connection_,
      xcb_create_gc_checked(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures));
  // The server made no context under this id, so there is none to free later.
  if (!windowFits_) gc_ = 0;
  return windowFits_;
}

bool ShmPresenter::show(uint32_t window) {
  if (!segment_ || !fits(window)) return false;
  const bool shown = succeeded(
      connection_,
      xcb_shm_put_image_checked(connection_, window, gc_, static_cast<uint16_t>(width_),
                                static_cast<uint16_t>(height_), 0, 0, static_cast<uint16_t>(width_),
                                static_cast<uint16_t>(height_), 0, 0, kDepth,
                                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0));
  // A window that took the last picture but not this one has gone: ask again next time.
  if (!shown) window_ = 0;
  return shown;
}

}  // namespace kestrane
