// Whether the window system the game would open its window on is there at all.
#pragma once

namespace kestrane {

// What the game says, and then ends with status 1, when there is no display.
inline constexpr const char* kNoDisplayMessage =
    "kestrane: no display to open the game's window on (DISPLAY is not set).\n"
    "kestrane: start it from a desktop session, or on a virtual display:\n"
    "kestrane:   xvfb-run -a -s '-screen 0 1920x1080x24' kestrane\n";

// False when Qt would find no display for the platform it is asked to use (the X11 one unless
// QT_QPA_PLATFORM names another); then starting it would abort the program.
bool displayAvailable();

}  // namespace kestrane
