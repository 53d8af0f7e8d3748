// Decoding texture and picture files (BMP, TGA, PNG, JPEG) into RGBA pixels.
#pragma once

#include <cstddef>
#include <string>

#include "base/device.h"

namespace kestrane {

// What a picture is for: each use takes pictures up to its own size.
enum class PictureUse {
  Texture,  // a model's or the vectors' texture
  Title,    // the menu's title picture
};

// The largest picture a use takes, in pixels a side.
int32_t largestPictureSide(PictureUse use);

// No picture file the game takes is longer than this.
inline constexpr size_t kLargestPictureFile = size_t{256} * 1024 * 1024;

// Decodes the bytes into rows of RGBA from the top. False, with `out` empty and `why` saying what
// is wrong, when the bytes are no picture in these formats or are damaged, or when the header
// claims a size the use does not take or more pixels than a file of this length can hold: those
// are refused from the header alone, before a pixel is decoded or allocated.
bool readImageMemory(const void* data, size_t size, PictureUse use, ImageData& out,
                     std::string& why);

}  // namespace kestrane
