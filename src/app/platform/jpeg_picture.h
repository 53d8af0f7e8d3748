// The menu's title picture: a JPEG file, decoded by the image reader the textures use.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrane {

// Decodes a JPEG held in memory. A null image, with `why` saying what is wrong, when the data is
// not a JPEG, is damaged beyond its header or claims a picture larger than a title may be; a
// file cut short decodes with its missing rows filled in grey, as libjpeg does.
QImage decodeJpeg(const uint8_t* data, size_t size, std::string& why);

// Reads and decodes a JPEG file; a null image, with `why`, when it is missing or unreadable.
QImage readJpegFile(const std::string& fileName, std::string& why);

}  // namespace kestrane
