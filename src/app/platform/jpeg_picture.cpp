#include "app/platform/jpeg_picture.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "render/image_file.h"

namespace kestrane {

namespace {

// Every JPEG starts with the start-of-image marker.
bool startsAsJpeg(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 0xff && data[1] == 0xd8;
}

}  // namespace

QImage decodeJpeg(const uint8_t* data, size_t size) {
  if (data == nullptr || !startsAsJpeg(data, size)) return {};
  // The one decoder the game has: the image reader its textures come through.
  ImageData decoded;
  if (!readImageMemory(data, size, decoded)) return {};
  const QImage rgba(decoded.rgba.data(), decoded.width, decoded.height, decoded.width * 4,
                    QImage::Format_RGBA8888);
  // A JPEG has no alpha; the copy owns its pixels.
  return rgba.convertToFormat(QImage::Format_RGB888);
}

QImage readJpegFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return {};
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  return decodeJpeg(bytes.data(), bytes.size());
}

}  // namespace kestrane
