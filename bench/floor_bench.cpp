// The floor under every frame: the least a program can do to show a frame on this display, in
// plain Xlib and GLX with none of the game's drawing code. A window as large as the screen with
// the game's surface (8-bit colour, 16-bit depth, double-buffered, OpenGL 3.3 core), cleared
// (colour and depth) and swapped, frame after frame; then the clear alone (finished) and the
// swap alone. What the game's own empty frame costs beyond this is the game's. Run under a
// virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./floor_bench
// Prints `name: value` lines.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "bench_support.h"

namespace kestrane {
namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

int run() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "floor_bench: no display\n");
    return EXIT_FAILURE;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const int surface[] = {GLX_X_RENDERABLE,
                         True,
                         GLX_DRAWABLE_TYPE,
                         GLX_WINDOW_BIT,
                         GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_RED_SIZE,
                         8,
                         GLX_GREEN_SIZE,
                         8,
                         GLX_BLUE_SIZE,
                         8,
                         GLX_DEPTH_SIZE,
                         16,
                         GLX_DOUBLEBUFFER,
                         True,
                         None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, surface, &count);
  const auto createContext = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (!configs || count == 0 || !createContext) {
    std::fprintf(stderr, "floor_bench: no OpenGL surface\n");
    return EXIT_FAILURE;
  }
  const GLXFBConfig config = configs[0];
  XFree(configs);
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  XSetWindowAttributes attributes{};
  attributes.colormap =
      XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
  attributes.event_mask = StructureNotifyMask;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                    CWColormap | CWEventMask, &attributes);
  XFree(visual);
  XMapWindow(display, window);
  for (XEvent e{}; e.type != MapNotify;) XNextEvent(display, &e);

  const int version[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                         3,
                         GLX_CONTEXT_MINOR_VERSION_ARB,
                         3,
                         GLX_CONTEXT_PROFILE_MASK_ARB,
                         GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                         None};
  const GLXContext context = createContext(display, config, nullptr, True, version);
  if (!context || !glXMakeCurrent(display, window, context)) {
    std::fprintf(stderr, "floor_bench: no OpenGL 3.3 core context\n");
    return EXIT_FAILURE;
  }
  glClearColor(189 / 255.0f, 239 / 255.0f, 1, 0);
  const auto clear = [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };
  const std::vector<Cost> costs = perFrame({
      [&] {
        clear();
        glXSwapBuffers(display, window);
      },
      [&] {
        clear();
        glFinish();
      },
  });
  // The swap alone: the frame less its finished clear, both measured in turns.
  const Cost &frame = costs[0], &cleared = costs[1];
  std::printf("width: %d\nheight: %d\n", width, height);
  std::printf("floor_frame_ms: %.2f\n", frame.wallMs);
  std::printf("floor_frame_cpu_ms: %.2f\n", frame.cpuMs);
  std::printf("floor_clear_ms: %.2f\n", cleared.wallMs);
  std::printf("floor_swap_ms: %.2f\n", frame.wallMs - cleared.wallMs);
  std::printf("floor_frames_per_s: %.1f\n", 1000 / frame.wallMs);
  std::printf("load_average: %.2f\n", loadAverage());

  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kestrane

int main() {
  return kestrane::run();
}
