#include "render/image_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// stb_image decodes the formats the game's textures come in (BMP, TGA, PNG); JPEG goes through
// libjpeg. Only these decoders are built, and no image may claim more than this many pixels a
// side: a damaged header must not make us allocate gigabytes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <jpeglib.h>

namespace kestrane {

namespace {

constexpr int32_t kMaxImageSide = 16384;
constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u;

bool isJpeg(const unsigned char* p, size_t size) {
  return size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// Kept out of readJpeg's frame: nothing with a destructor may live across the longjmp.
bool decodeJpeg(const unsigned char* data, size_t size, jpeg_decompress_struct& info,
                JpegError& err, ImageData& out) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide)
    return false;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) return false;
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
  unsigned char* line = static_cast<unsigned char*>((*info.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 3, 1)[0]);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {line};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    uint8_t* dst = out.rgba.data() + y * out.width * 4;
    for (int32_t x = 0; x < out.width; ++x) {
      dst[x * 4 + 0] = line[x * 3 + 0];
      dst[x * 4 + 1] = line[x * 3 + 1];
      dst[x * 4 + 2] = line[x * 3 + 2];
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool readJpeg(const unsigned char* data, size_t size, ImageData& out) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  err.mgr.output_message = jpegNoOutput;
  const bool ok = decodeJpeg(data, size, info, err, out);
  jpeg_destroy_decompress(&info);
  return ok;
}

bool readStb(const unsigned char* data, size_t size, ImageData& out) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, STBI_rgb_alpha);
  if (!pixels) return false;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    stbi_image_free(pixels);
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace

bool readImageMemory(const void* data, size_t size, ImageData& out) {
  out = ImageData{};
  if (!data || size == 0 || size > kMaxFileBytes) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const bool ok = isJpeg(bytes, size) ? readJpeg(bytes, size, out) : readStb(bytes, size, out);
  if (!ok) out = ImageData{};
  return ok;
}

}  // namespace kestrane
