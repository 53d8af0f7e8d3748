// Decoding texture and picture files (BMP, TGA, PNG, JPEG) into RGBA pixels.
#pragma once

#include <cstddef>

#include "base/device.h"

namespace kestrane {

// False, with `out` empty, when the bytes are no picture in these formats or claim a size no
// texture has.
bool readImageMemory(const void* data, size_t size, ImageData& out);

}  // namespace kestrane
