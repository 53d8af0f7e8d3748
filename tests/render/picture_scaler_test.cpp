#include "render/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace kestrane {
namespace {

struct Picture {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  Picture(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {}
  PixelRows rows() { return {bytes.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4}; }
  uint8_t at(int32_t x, int32_t y, int ch) const {
    return bytes[(static_cast<size_t>(y) * width + x) * 4 + ch];
  }
};

Picture noise(int32_t width, int32_t height, unsigned seed) {
  Picture p(width, height);
  std::mt19937 random(seed);
  for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(random());
  return p;
}

// What OpenGL's linear filter with edges clamped gives at target pixel (x, y), in full precision.
double linearSample(const Picture& source, int32_t targetWidth, int32_t targetHeight, int32_t x,
                    int32_t y, int ch) {
  const auto axis = [](int32_t i, int32_t from, int32_t to, int32_t& first, double& weight) {
    const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
    first = std::min(static_cast<int32_t>(at), from - 1);
    weight = at - first;
  };
  int32_t x0, y0;
  double wx, wy;
  axis(x, source.width, targetWidth, x0, wx);
  axis(y, source.height, targetHeight, y0, wy);
  const int32_t x1 = std::min(x0 + 1, source.width - 1), y1 = std::min(y0 + 1, source.height - 1);
  const double top = source.at(x0, y0, ch) * (1 - wx) + source.at(x1, y0, ch) * wx;
  const double bottom = source.at(x0, y1, ch) * (1 - wx) + source.at(x1, y1, ch) * wx;
  return top * (1 - wy) + bottom * wy;
}

// Sizes as the render scale makes them (50 %, 60 %, 75 % of odd and even windows), sources of one
// row or column, widths that leave a pixel to the slow path, one source larger than its target,
// and a target large enough to be scaled by two threads.
struct Case {
  int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};
constexpr Case kCases[] = {{2, 2, 4, 4},     {48, 27, 96, 54}, {58, 32, 97, 54},
                           {73, 41, 97, 54}, {1, 1, 5, 3},     {1, 9, 7, 18},
                           {9, 1, 18, 7},    {3, 5, 17, 11},   {17, 11, 3, 5},
                           {64, 36, 64, 36}, {48, 27, 96, 54}, {614, 346, 1024, 577}};

TEST(PictureScaler, MatchesOpenGlsLinearFilterWithinTwoStepsOnEveryChannel) {
  PictureScaler scaler;  // one for all, as sizes change under a game
  for (const Case& c : kCases) {
    Picture source = noise(c.sourceWidth, c.sourceHeight, 7), target(c.targetWidth, c.targetHeight);
    scaler.scale(source.rows(), target.rows());
    double worst = 0;
    for (int32_t y = 0; y < c.targetHeight; ++y)
      for (int32_t x = 0; x < c.targetWidth; ++x)
        for (int ch = 0; ch < 4; ++ch)
          worst = std::max(worst,
                           std::abs(target.at(x, y, ch) -
                                    linearSample(source, c.targetWidth, c.targetHeight, x, y, ch)));
    EXPECT_LE(worst, 2.0) << c.sourceWidth << " x " << c.sourceHeight << " to " << c.targetWidth
                          << " x " << c.targetHeight;
  }
}

TEST(PictureScaler, ThePictureAtItsOwnSizeIsUnchanged) {
  PictureScaler scaler;
  Picture source = noise(37, 20, 3), target(37, 20);
  scaler.scale(source.rows(), target.rows());
  EXPECT_EQ(target.bytes, source.bytes);
}

// A picture read back from OpenGL is stored bottom row first; read with a negative stride it
// scales as the same picture stored from the top.
TEST(PictureScaler, ASourceStoredBottomUpScalesAsTheSamePictureFromTheTop) {
  PictureScaler scaler;
  Picture topDown = noise(29, 13, 5), bottomUp(29, 13);
  const size_t row = 29 * 4;
  for (int32_t y = 0; y < 13; ++y)
    std::copy_n(topDown.bytes.begin() + y * row, row, bottomUp.bytes.begin() + (12 - y) * row);
  Picture fromTop(61, 30), fromBottom(61, 30);
  scaler.scale(topDown.rows(), fromTop.rows());
  scaler.scale({bottomUp.bytes.data() + 12 * row, 29, 13, -static_cast<std::ptrdiff_t>(row)},
               fromBottom.rows());
  EXPECT_EQ(fromBottom.bytes, fromTop.bytes);
}

}  // namespace
}  // namespace kestrane
