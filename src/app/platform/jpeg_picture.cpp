#include "app/platform/jpeg_picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "render/image_file.h"

namespace kestrane {

namespace {

// Every JPEG starts with the start-of-image marker.
bool startsAsJpeg(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 0xff && data[1] == 0xd8;
}

}  // namespace

QImage decodeJpeg(const uint8_t* data, size_t size, std::string& why) {
  if (data == nullptr || !startsAsJpeg(data, size)) {
    why = "not a JPEG picture";
    return {};
  }
  // The one decoder the game has: the image reader its textures come through.
  ImageData decoded;
  if (!readImageMemory(data, size, PictureUse::Title, decoded, why)) return {};
  const QImage rgba(decoded.rgba.data(), decoded.width, decoded.height, decoded.width * 4,
                    QImage::Format_RGBA8888);
  // A JPEG has no alpha; the copy owns its pixels.
  return rgba.convertToFormat(QImage::Format_RGB888);
}

QImage readJpegFile(const std::string& fileName, std::string& why) {
  std::error_code error;
  const uintmax_t length = std::filesystem::file_size(fileName, error);
  std::ifstream file(fileName, std::ios::binary);
  if (error || !file) {
    why = "cannot open the file";
    return {};
  }
  // One byte past the largest picture file is enough for the reader to refuse a longer one.
  std::vector<uint8_t> bytes(std::min<uintmax_t>(length, kLargestPictureFile + 1));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return decodeJpeg(bytes.data(), bytes.size(), why);
}

}  // namespace kestrane
