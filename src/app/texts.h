// The game's words in its two languages: the original Russian they are written in, and English.
// One table holds every caption, help line, status line and box text.
#pragma once

#include <string>

#include "app/command_line.h"

namespace kestrane {

// The English of a whole Russian text, or null when the table has none (a name, a number).
const char* englishOf(const std::string& russian);

// `russian` in `language`. A text the table does not hold whole (a network status line naming an
// address) has its known phrases put into English one by one; the rest stays as it is.
std::string inLanguage(const std::string& russian, CaptionLanguage language);

}  // namespace kestrane
