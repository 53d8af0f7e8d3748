// Scales a picture of 4-byte pixels up on the processor with bilinear filtering, sampling as an
// OpenGL texture with linear filtering and edges clamped does: each target pixel's centre is
// mapped into the source, and the four nearest source pixels are weighted in 1/256ths. The four
// bytes of a pixel are filtered alike, so any channel order goes through unchanged.
//
// On a software rasteriser a GL pass that scales a picture up costs about what drawing the
// window's pixels costs; done here, in two separable passes, it costs a few milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrane {

// A picture of 4-byte pixels in memory; `stride` is the distance in bytes from one row to the
// next and may be negative (a picture stored bottom row first, read from the top).
struct PixelRows {
  uint8_t* top = nullptr;  // the first pixel of the top row
  int32_t width = 0, height = 0;
  std::ptrdiff_t stride = 0;
  uint8_t* row(int32_t y) const { return top + y * stride; }
};

class PictureScaler {
 public:
  // Targets of at least this many pixels are scaled by two threads, each half of the rows.
  static constexpr int64_t kTwoCorePixels = 512 * 1024;
  // Fills all of `target` from all of `source`; both at least 1 x 1.
  void scale(const PixelRows& source, const PixelRows& target);

 private:
  // Where each target column samples: the left source column and the weight of the one to its
  // right, for the source and target widths last used.
  struct Column {
    int32_t left;
    int16_t weights[8];  // the left pixel's four channels, then the right one's
  };
  void planColumns(int32_t sourceWidth, int32_t targetWidth);
  // One source row scaled to the target's width, into `out`.
  void scaleRow(const uint8_t* in, uint8_t* out) const;
  // Two source rows scaled across, the working memory of one band of target rows.
  struct Band {
    std::vector<uint8_t> across[2];
  };
  // Target rows `from` up to `to`.
  void scaleBand(const PixelRows& source, const PixelRows& target, int32_t from, int32_t to,
                 Band& band) const;

  int32_t sourceWidth_ = 0, targetWidth_ = 0;
  std::vector<Column> columns_;
  Band bands_[2];
};

}  // namespace kestrane
