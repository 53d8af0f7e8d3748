// Decoding texture and picture files (BMP, TGA, PNG, JPEG) into RGBA pixels.
#pragma once

#include <string>

#include "base/device.h"

namespace kestrane {

bool readImageFile(const std::string& fileName, ImageData& out);
bool readImageMemory(const void* data, size_t size, ImageData& out);

}  // namespace kestrane
