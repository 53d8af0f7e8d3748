#include "render/image_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// stb_image decodes the formats the game's textures come in (BMP, TGA, PNG); JPEG goes through
// libjpeg. Only these decoders are built. Every picture's size is checked against its use before
// it is decoded; stb's own cap (16384 a side, 1 GiB of pixels) is only the last guard behind that.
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

// The game's own textures are at most 512 a side: this leaves a modder room for textures eight
// times as wide, which every graphics card the game runs on takes.
constexpr int32_t kLargestTextureSide = 4096;
// The title picture never needs to be larger than the largest screen (7680 x 4320) either way.
constexpr int32_t kLargestTitleSide = 8192;

// Deflate packs at most 1032 bytes into one, so a PNG's rows take at least this fraction of them.
constexpr uint64_t kMostDeflateRatio = 1032;
// Every 8 x 8 block of a Huffman-coded JPEG takes at least one bit of the file.
constexpr uint64_t kMostJpegPixelsPerByte = 8 * 8 * 8;
// A TGA run-length packet is a count byte and one pixel, and stands for at most 128 pixels.
constexpr uint64_t kMostTgaRunPixels = 128;

const char* useName(PictureUse use) {
  return use == PictureUse::Title ? "the title picture" : "a texture";
}

// Reads the header's fields; bytes past the end read as zeros, as stb_image reads them.
struct Header {
  const unsigned char* bytes;
  size_t size;
  uint32_t u8(size_t at) const { return at < size ? bytes[at] : 0; }
  uint32_t le16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
  uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }
  uint32_t be32(size_t at) const {
    return u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
  }
};

std::string pixelsText(int64_t w, int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

// Whether `use` takes a w x h picture; if not, `why` says so.
bool takes(PictureUse use, int64_t w, int64_t h, std::string& why) {
  const int32_t side = largestPictureSide(use);
  if (w >= 1 && h >= 1 && w <= side && h <= side) return true;
  why = "its header claims " + pixelsText(w, h) + ", and " + useName(use) + " may be 1 to " +
        std::to_string(side) + " pixels a side";
  return false;
}

// Whether the file's `size` bytes can hold the w x h picture its header claims, where its format
// needs at least `leastBytes` for it; if not, `why` says so.
bool holds(uint64_t leastBytes, size_t size, int64_t w, int64_t h, std::string& why) {
  if (leastBytes <= size) return true;
  why = "its header claims " + pixelsText(w, h) + ", which take at least " +
        std::to_string(leastBytes) + " bytes, but the file has only " + std::to_string(size);
  return false;
}

// The fewest bytes a BMP, TGA or PNG file can hold a w x h picture in (both at most 8192): stb
// reads past the end as zeros, so a header alone would be decoded whole.
uint64_t leastStbBytes(const Header& file, bool png, uint64_t w, uint64_t h) {
  if (png) {  // the rows before compression, a filter byte each aside
    const uint32_t depth = file.u8(24), colour = file.u8(25);
    const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const uint64_t rowBytes = (w * channels * depth + 7) / 8;
    return (h * rowBytes + kMostDeflateRatio - 1) / kMostDeflateRatio;
  }
  if (file.u8(0) == 'B' && file.u8(1) == 'M') {
    // BMP: uncompressed rows padded to four bytes, from the offset in the file header. The old
    // OS/2 header keeps its bits per pixel where the later ones keep the height.
    const uint64_t bits = file.le32(14) == 12 ? file.le16(24) : file.le16(28);
    return file.le32(10) + h * ((w * bits + 31) / 32 * 4);
  }
  // TGA: after the header, the image id and the palette, raw pixels or run-length packets.
  const uint64_t pixelBytes = (file.u8(16) + 7) / 8;
  const uint64_t palette = file.u8(1) == 1 ? file.le16(5) * ((file.u8(7) + 7) / 8) : 0;
  const uint64_t header = 18 + file.u8(0) + palette;
  const uint64_t pixels = w * h;
  const bool runLength = file.u8(2) >= 8;
  return header + (runLength
                       ? (pixels + kMostTgaRunPixels - 1) / kMostTgaRunPixels * (1 + pixelBytes)
                       : pixels * pixelBytes);
}

bool isJpeg(const unsigned char* p, size_t size) {
  return size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

bool isPng(const unsigned char* p, size_t size) {
  return size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// Whether a PNG's chunks are laid out as stb_image can take them; if not, `why` says so. Apple's
// variant puts a chunk of its own before the header chunk, which no other program reads. stb makes
// room for a chunk's data before reading it, so a length field of 2 GB in a file of a hundred
// bytes would be allocated: every chunk up to the end chunk must lie within the file. And an
// empty first image data chunk has it copy nothing to a null pointer.
bool pngChunksFit(const Header& file, std::string& why) {
  if (file.size < 16 || std::memcmp(file.bytes + 12, "IHDR", 4) != 0) {
    why = "a PNG that does not start with its header chunk";
    return false;
  }
  bool imageData = false;
  for (size_t at = 8; at < file.size && file.size - at >= 8;) {
    const size_t length = file.be32(at);
    const unsigned char* type = file.bytes + at + 4;
    if (length > file.size - at - 8) {
      why = "a PNG chunk claims " + std::to_string(length) + " bytes, more than the file has";
      return false;
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (length == 0 && !imageData) {
        why = "a PNG whose image data starts with an empty chunk";
        return false;
      }
      imageData = true;
    }
    at += 12 + length;  // length, type, data and checksum
  }
  return true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  err->mgr.format_message(info, err->message);
  std::longjmp(err->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// Kept out of readJpeg's frame: nothing with a destructor may live across the longjmp.
bool decodeJpeg(const unsigned char* data, size_t size, PictureUse use,
                jpeg_decompress_struct& info, JpegError& err, ImageData& out, std::string& why) {
  if (setjmp(err.jump)) {
    why = std::string("a damaged JPEG (") + err.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    why = "a JPEG with no picture";
    return false;
  }
  // Arithmetic coding can pack a block into a small fraction of a bit, so its file length tells
  // nothing of its size; few programs write it and no web browser reads it.
  if (info.arith_code) {
    why = "an arithmetic-coded JPEG, which the game does not read";
    return false;
  }
  const int64_t w = info.image_width, h = info.image_height;
  if (!takes(use, w, h, why) ||
      !holds((w * h + kMostJpegPixelsPerByte - 1) / kMostJpegPixelsPerByte, size, w, h, why))
    return false;
  // libjpeg-turbo writes the rows as RGBA, alpha opaque, straight into the picture.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgba.data() + static_cast<size_t>(info.output_scanline) * out.width * 4;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      why = "a JPEG that stops giving rows";
      return false;
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool readJpeg(const unsigned char* data, size_t size, PictureUse use, ImageData& out,
              std::string& why) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  err.mgr.output_message = jpegNoOutput;
  const bool ok = decodeJpeg(data, size, use, info, err, out, why);
  jpeg_destroy_decompress(&info);
  return ok;
}

bool readStb(const unsigned char* data, size_t size, PictureUse use, ImageData& out,
             std::string& why) {
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
    why = "not a BMP, TGA, PNG or JPEG picture";
    return false;
  }
  const bool png = isPng(data, size);
  const Header file{data, size};
  if (png && !pngChunksFit(file, why)) return false;
  // A BMP stored top to bottom gives a negative height.
  const int64_t height = std::llabs(h);
  if (!takes(use, w, height, why) ||
      !holds(leastStbBytes(file, png, w, height), size, w, height, why))
    return false;
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, STBI_rgb_alpha);
  if (!pixels) {
    why = std::string("a damaged picture (") + stbi_failure_reason() + ")";
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace

int32_t largestPictureSide(PictureUse use) {
  return use == PictureUse::Title ? kLargestTitleSide : kLargestTextureSide;
}

bool readImageMemory(const void* data, size_t size, PictureUse use, ImageData& out,
                     std::string& why) {
  out = ImageData{};
  if (!data || size == 0) {
    why = "an empty file";
    return false;
  }
  if (size > kLargestPictureFile) {
    why = "a file of " + std::to_string(size) + " bytes, larger than any picture the game takes";
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  const bool ok = isJpeg(bytes, size) ? readJpeg(bytes, size, use, out, why)
                                      : readStb(bytes, size, use, out, why);
  if (!ok) out = ImageData{};
  return ok;
}

}  // namespace kestrane
