/*
 * Computes procedural picture patterns and turns floating-point pixels into finished file bytes.
 * The noise functions build on one integer hash with no stored state, so equal arguments give
 * equal values and a picture can be painted in any pixel order. Lattice coordinates are wrapped
 * before hashing, which is what makes the patterns tile. On the way out, each encoder first calls
 * rgba8() for clamped bytes in top-down rows, then reorders channels and rows as its format
 * demands. The results are std::string used as byte buffers, zeros included.
 */
#include "image.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace assetgen {

// Alpha is blended like the colours. t is not clamped, so values outside 0 to 1 extrapolate.
Color mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
Color scale(Color c, double s) {
  return {c.r * s, c.g * s, c.b * s, c.a};
}
double clamp01(double v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}
double smoothstep(double e0, double e1, double x) {
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

Image::Image(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// The factor must be positive. Source columns and rows left over by the integer division are
// dropped: width 10 at factor 4 gives 2 columns and ignores the last 2. Colour is averaged without
// regard to alpha, so transparent samples count fully.
Image Image::downsample(int factor) const {
  Image out(width_ / factor, height_ / factor);
  double weight = 1.0 / (factor * factor);
  for (int y = 0; y < out.height_; ++y) {
    for (int x = 0; x < out.width_; ++x) {
      Color sum{0, 0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          Color c = at(x * factor + dx, y * factor + dy);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
      }
      out.set(x, y, {sum.r * weight, sum.g * weight, sum.b * weight, sum.a * weight});
    }
  }
  return out;
}

std::vector<uint8_t> Image::rgba8() const {
  std::vector<uint8_t> out(pixels_.size() * 4);
  // Clamping comes before the cast, so overbright sums saturate at 255 instead of wrapping round.
  // 0.5 becomes 127.5 and rounds to 128.
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0)); };
  for (size_t i = 0; i < pixels_.size(); ++i) {
    out[i * 4 + 0] = byte(pixels_[i].r);
    out[i * 4 + 1] = byte(pixels_[i].g);
    out[i * 4 + 2] = byte(pixels_[i].b);
    out[i * 4 + 3] = byte(pixels_[i].a);
  }
  return out;
}

uint32_t hash3(int32_t x, int32_t y, int32_t seed) {
  // The casts to unsigned make negative coordinates valid and let the products wrap modulo 2^32,
  // where signed overflow would be undefined.
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               static_cast<uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

double hashUnit(int32_t x, int32_t y, int32_t seed) {
  // Divides by 2^32, so even the largest hash stays below 1.
  return hash3(x, y, seed) / 4294967296.0;
}

namespace {
int wrap(int v, int period) {
  // The % operator keeps the sign of a negative v, hence the second step: for v = -1 and period 8,
  // -1 + 8 gives 7. The period must be positive.
  return ((v % period) + period) % period;
}
}  // namespace

double valueNoise(double x, double y, int period, int32_t seed) {
  // floor, unlike a plain cast, rounds negative coordinates down, keeping tx and ty within 0 to 1.
  double fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  double tx = x - fx, ty = y - fy;
  // Easing the fractions flattens the slope at cell borders, which would otherwise show as
  // creases.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto h = [&](int dx, int dy) {
    return hashUnit(wrap(ix + dx, period), wrap(iy + dy, period), seed);
  };
  double a = h(0, 0) + (h(1, 0) - h(0, 0)) * tx;
  double b = h(0, 1) + (h(1, 1) - h(0, 1)) * tx;
  return a + (b - a) * ty;
}

// Dividing by the summed amplitudes keeps the range: three octaves add up to 0.5 + 0.25 + 0.125 =
// 0.875. At least one octave is needed, since none would give 0 / 0.
double fbm(double x, double y, int period, int octaves, int32_t seed) {
  double sum = 0, amplitude = 0.5, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += valueNoise(x, y, period, seed + o * 131) * amplitude;
    total += amplitude;
    x *= 2;
    y *= 2;
    // The period doubles along with the coordinates, so every octave still repeats over the same
    // stretch of the original x and y.
    period *= 2;
    amplitude *= 0.5;
  }
  return sum / total;
}

Cellular cellular(double x, double y, int period, int32_t seed) {
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  Cellular best{1e9, 1e9, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int cx = ix + dx, cy = iy + dy;
      int wx = wrap(cx, period), wy = wrap(cy, period);
      // The position uses the unwrapped cell but the hash uses the wrapped one, so distances stay
      // right across the tile's seam while the pattern repeats. Points keep 0.15 away from their
      // cell's borders.
      double px = cx + 0.15 + 0.7 * hashUnit(wx, wy, seed);
      double py = cy + 0.15 + 0.7 * hashUnit(wx, wy, seed + 7);
      double d = std::hypot(px - x, py - y);
      if (d < best.f1) {
        // The former nearest point becomes the second nearest, so f2 must be saved before f1 is
        // overwritten.
        best.f2 = best.f1;
        best.f1 = d;
        best.cell = hash3(wx, wy, seed + 13);
      } else if (d < best.f2) {
        best.f2 = d;
      }
    }
  }
  return best;
}

namespace {
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}
}  // namespace

std::string encodeBmp24(const Image& image) {
  std::vector<uint8_t> px = image.rgba8();
  int w = image.width(), h = image.height();
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  uint32_t dataSize = rowBytes * h;
  std::string s;
  s += "BM";
  // Pixel data starts after a 14-byte file header and the 40-byte info header, 54 in all.
  put32(s, 54 + dataSize);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);  // BITMAPINFOHEADER
  put32(s, w);
  put32(s, h);  // positive: rows stored bottom-up
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, dataSize);
  put32(s, 2835);  // 72 dpi
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      s += static_cast<char>(p[2]);
      s += static_cast<char>(p[1]);
      s += static_cast<char>(p[0]);
    }
    for (uint32_t pad = w * 3; pad < rowBytes; ++pad) s += '\0';
  }
  return s;
}

std::string encodeTga32(const Image& image) {
  std::vector<uint8_t> px = image.rgba8();
  int w = image.width(), h = image.height();
  std::string s;
  s += '\0';  // no image id
  s += '\0';  // no palette
  s += '\2';  // uncompressed true colour
  s.append(5, '\0');
  put16(s, 0);
  put16(s, 0);
  put16(s, w);
  put16(s, h);
  s += static_cast<char>(32);
  // The low four bits hold the alpha depth. The origin bit, 0x20, stays clear, which is why the
  // loop below starts from the last row.
  s += static_cast<char>(8);  // 8 alpha bits, rows stored bottom-up
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      s += static_cast<char>(p[2]);
      s += static_cast<char>(p[1]);
      s += static_cast<char>(p[0]);
      s += static_cast<char>(p[3]);
    }
  }
  return s;
}

std::string encodeJpeg(const Image& image, int quality) {
  std::vector<uint8_t> px = image.rgba8();
  int w = image.width(), h = image.height();
  std::vector<uint8_t> rgbRows(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
    for (int c = 0; c < 3; ++c) rgbRows[i * 3 + c] = px[i * 4 + c];

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error handler must be in place before the compressor is created. The library's standard
  // one ends the process on a fatal error, so no return codes are checked here.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A null buffer with size 0 makes the library allocate and grow the output itself. Ownership
  // passes to this function, which releases it with free once the bytes are copied.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgbRows[static_cast<size_t>(cinfo.next_scanline) * w * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

namespace {

void appendBigEndian32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A PNG chunk: length, type, data and the CRC of type and data.
void appendChunk(std::string& out, const char type[4], const std::string& data) {
  // The length counts the data alone, while the CRC also covers the type, so both are joined into
  // one run of bytes first.
  appendBigEndian32(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  appendBigEndian32(out, static_cast<uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

}  // namespace

std::string encodePng(const Image& image) {
  constexpr int kBitDepth = 8, kColourTypeRgba = 6;
  const std::vector<uint8_t> px = image.rgba8();
  const size_t rowBytes = static_cast<size_t>(image.width()) * 4;
  // Each row starts with its filter type, 0 (none).
  std::string raw;
  for (int y = 0; y < image.height(); ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&px[y * rowBytes]), rowBytes);
  }
  // packedSize goes in as the buffer's capacity and comes back as the number of bytes used, so the
  // string is trimmed afterwards.
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("cannot deflate a PNG picture");
  packed.resize(packedSize);

  std::string header;
  appendBigEndian32(header, static_cast<uint32_t>(image.width()));
  appendBigEndian32(header, static_cast<uint32_t>(image.height()));
  header += static_cast<char>(kBitDepth);
  header += static_cast<char>(kColourTypeRgba);
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  appendChunk(out, "IHDR", header);
  appendChunk(out, "IDAT", packed);
  appendChunk(out, "IEND", "");
  return out;
}

}  // namespace assetgen
