// Files of a few dozen bytes that claim far more than they hold: the headers of pictures of any
// size with no pixels after them, and the starts of sound files in formats the game does not read.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kestrane::tiny {

inline void bytes(std::string& s, std::initializer_list<int> values) {
  for (int v : values) s += static_cast<char>(v);
}
inline void le16(std::string& s, uint32_t v) {
  bytes(s, {static_cast<int>(v & 0xff), static_cast<int>(v >> 8 & 0xff)});
}
inline void le32(std::string& s, uint32_t v) {
  le16(s, v & 0xffff);
  le16(s, v >> 16);
}
inline void be16(std::string& s, uint32_t v) {
  bytes(s, {static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)});
}
inline void be32(std::string& s, uint32_t v) {
  be16(s, v >> 16);
  be16(s, v & 0xffff);
}

// A 24-bit BMP's two headers (54 bytes) claiming w x h; a negative h stores rows from the top.
inline std::string bmpHeader(int32_t w, int32_t h) {
  std::string s = "BM";
  le32(s, 54);  // the file's length, as if it had no pixels
  le32(s, 0);
  le32(s, 54);  // where the pixels start
  le32(s, 40);  // BITMAPINFOHEADER
  le32(s, static_cast<uint32_t>(w));
  le32(s, static_cast<uint32_t>(h));
  le16(s, 1);
  le16(s, 24);
  for (int i = 0; i < 6; ++i) le32(s, 0);  // uncompressed, and the rest unset
  return s;
}

// A TGA header (18 bytes) of 32-bit true colour claiming w x h, raw or run-length packed.
inline std::string tgaHeader(uint16_t w, uint16_t h, bool runLength) {
  std::string s;
  bytes(s, {0, 0, runLength ? 10 : 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  le16(s, w);
  le16(s, h);
  bytes(s, {32, 8});
  return s;
}

// A PNG chunk: its length, type, data and checksum.
inline std::string pngChunk(const std::string& type, const std::string& data) {
  std::string s;
  be32(s, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  s += body;
  be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                      static_cast<uInt>(body.size()))));
  return s;
}

// A PNG (45 bytes): the signature, an 8-bit RGBA header chunk claiming w x h, and the end chunk,
// with no image data between.
inline std::string pngHeader(uint32_t w, uint32_t h) {
  std::string s;
  bytes(s, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
  std::string header;
  be32(header, w);
  be32(header, h);
  bytes(header, {8, 6, 0, 0, 0});
  return s + pngChunk("IHDR", header) + pngChunk("IEND", "");
}

// A grey baseline JPEG (29 bytes): the start, a frame header claiming w x h, a scan header and the
// end, with no tables and no data.
inline std::string jpegHeader(uint16_t w, uint16_t h) {
  std::string s;
  bytes(s, {0xff, 0xd8, 0xff, 0xc0});
  be16(s, 11);
  bytes(s, {8});
  be16(s, h);
  be16(s, w);
  bytes(s, {1, 1, 0x11, 0});
  bytes(s, {0xff, 0xda});
  be16(s, 8);
  bytes(s, {1, 1, 0x00, 0, 63, 0});
  bytes(s, {0xff, 0xd9});
  return s;
}

// The first page header of an Ogg stream (27 bytes and its one segment's length).
inline std::string oggStart() {
  std::string s = "OggS";
  bytes(s, {0, 2});                            // version, first page
  for (int i = 0; i < 16; ++i) bytes(s, {0});  // position, serial and page number
  bytes(s, {0, 0, 0, 0, 1, 30});               // checksum, one segment of 30 bytes
  return s;
}

// An MP3's start: an empty ID3v2 tag, then one MPEG-1 layer III frame header (128 kbit/s, 44.1
// kHz) with nothing of the frame after it.
inline std::string mp3Start() {
  std::string s = "ID3";
  bytes(s, {3, 0, 0, 0, 0, 0, 0});
  bytes(s, {0xff, 0xfb, 0x90, 0x64});
  return s;
}

}  // namespace kestrane::tiny
