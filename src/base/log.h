// One format for every line the game writes to standard error: "kestrane: " and the message.
#pragma once

#include <string>

namespace kestrane {

// Written whole in one call, so lines from the render thread and the window's never interleave.
void logLine(const std::string& message);

}  // namespace kestrane
