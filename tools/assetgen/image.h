// A small RGBA picture with the painting helpers the textures and the title picture use, and the
// encoders for the file formats the game reads (BMP, TGA, JPEG) and the desktop reads (PNG).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};
inline Color rgb(double r, double g, double b) {
  return {r, g, b, 1};
}
inline Color rgb255(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0, 1};
}
Color mix(Color a, Color b, double t);
Color scale(Color c, double s);  // colour times s, alpha kept
double clamp01(double v);
double smoothstep(double e0, double e1, double x);

class Image {
 public:
  Image(int width, int height, Color fill = {0, 0, 0, 1});
  int width() const { return width_; }
  int height() const { return height_; }
  Color at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  void set(int x, int y, Color c) { pixels_[static_cast<size_t>(y) * width_ + x] = c; }
  // Paints every pixel from its centre in [0,1) texture space (u right, v down).
  template <typename F>
  void paint(F&& f) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) set(x, y, f((x + 0.5) / width_, (y + 0.5) / height_, x, y));
  }
  // Box filter down by an integer factor (the title is drawn supersampled).
  Image downsample(int factor) const;
  // 8-bit channels, rows from the top.
  std::vector<uint8_t> rgba8() const;

 private:
  int width_, height_;
  std::vector<Color> pixels_;
};

// Deterministic hashing noise. Every function tiles with the given integer period.
uint32_t hash3(int32_t x, int32_t y, int32_t seed);
double hashUnit(int32_t x, int32_t y, int32_t seed);  // in [0,1)
// Smooth value noise in [0,1] at (x, y), repeating every `period` cells.
double valueNoise(double x, double y, int period, int32_t seed);
// Sum of octaves of value noise in [0,1], the cell grid doubling each octave.
double fbm(double x, double y, int period, int octaves, int32_t seed);
// Distance to the nearest and second nearest feature point of a tiled cellular pattern, and
// the identity of the nearest cell (for per-stone colour variation).
struct Cellular {
  double f1, f2;
  uint32_t cell;
};
Cellular cellular(double x, double y, int period, int32_t seed);

std::string encodeBmp24(const Image& image);
std::string encodeTga32(const Image& image);
std::string encodeJpeg(const Image& image, int quality);
// 8-bit RGBA, deflated at the best level.
std::string encodePng(const Image& image);

}  // namespace assetgen
