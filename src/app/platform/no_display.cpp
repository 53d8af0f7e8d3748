#include "app/platform/no_display.h"

#include <cstdlib>
#include <string_view>

namespace kestrane {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool displayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view asked = platform != nullptr ? platform : "";
  // Platforms that need no window system (offscreen, vnc, ...) are the user's explicit choice.
  // Left to Qt, it takes a Wayland session's display or the X11 one.
  if (asked.empty()) return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
  if (asked.starts_with("xcb")) return isSet("DISPLAY");
  if (asked.starts_with("wayland")) return isSet("WAYLAND_DISPLAY");
  return true;
}

}  // namespace kestrane
