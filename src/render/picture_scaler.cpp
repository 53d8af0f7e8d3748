#include "render/picture_scaler.h"

#include <algorithm>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrane {

namespace {

constexpr int kOne = 256;  // a whole weight

// Where target pixel `i` of `targetSize` samples a source of `sourceSize`: the first of the two
// source pixels and the second one's weight, edges clamped.
struct Sample {
  int32_t first;
  int32_t weight;
};
Sample sampleAt(int32_t i, int32_t sourceSize, int32_t targetSize) {
  // The target pixel's centre in the source, less half a pixel, in 1/256ths of a source pixel
  // rounded to the nearest.
  const int64_t at =
      ((2 * int64_t{i} + 1) * sourceSize * kOne - int64_t{targetSize} * kOne + targetSize) /
      (2 * int64_t{targetSize});
  if (at <= 0) return {0, 0};
  const auto first = static_cast<int32_t>(at / kOne);
  if (first >= sourceSize - 1) return {sourceSize - 1, 0};
  return {first, static_cast<int32_t>(at % kOne)};
}

// (a * (256 - w) + b * w) / 256, rounded, for `count` bytes.
void blendRows(const uint8_t* a, const uint8_t* b, int32_t w, uint8_t* out, size_t count) {
  size_t i = 0;
#ifdef __SSE2__
  // The target is far larger than any cache and read next by another process: it is written
  // around the cache, which spares reading every line of it in first. That takes aligned rows.
  const size_t head = (16 - reinterpret_cast<uintptr_t>(out) % 16) % 16;
  for (; i < std::min(head, count); ++i)
    out[i] = static_cast<uint8_t>((a[i] * (kOne - w) + b[i] * w + kOne / 2) >> 8);
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(kOne / 2);
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(kOne - w));
  const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(w));
  for (; i + 16 <= count; i += 16) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // At most 255 * 256 + 128: the sums fit 16 bits unsigned.
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                      half),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                    _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                      half),
        8);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i)
    out[i] = static_cast<uint8_t>((a[i] * (kOne - w) + b[i] * w + kOne / 2) >> 8);
}

}  // namespace

void PictureScaler::planColumns(int32_t sourceWidth, int32_t targetWidth) {
  if (sourceWidth == sourceWidth_ && targetWidth == targetWidth_) return;
  sourceWidth_ = sourceWidth;
  targetWidth_ = targetWidth;
  columns_.resize(static_cast<size_t>(targetWidth));
  for (int32_t x = 0; x < targetWidth; ++x) {
    const Sample s = sampleAt(x, sourceWidth, targetWidth);
    Column& c = columns_[static_cast<size_t>(x)];
    c.left = s.first;
    for (int ch = 0; ch < 4; ++ch) {
      c.weights[ch] = static_cast<int16_t>(kOne - s.weight);
      c.weights[4 + ch] = static_cast<int16_t>(s.weight);
    }
  }
}

void PictureScaler::scaleRow(const uint8_t* in, uint8_t* out) const {
  int32_t x = 0;
#ifdef __SSE2__
  // Two target pixels at a time, each from a pair of neighbouring source pixels read at once;
  // the last source column has no right neighbour to read and is done one by one below.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(kOne / 2);
  const auto weighted = [&](const Column& c) {
    const __m128i pair =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + c.left * 4)), zero);
    return _mm_mullo_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.weights)));
  };
  for (; x + 2 <= targetWidth_ && columns_[x + 1].left + 1 < sourceWidth_; x += 2) {
    const __m128i a = weighted(columns_[x]), b = weighted(columns_[x + 1]);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), half);
    const __m128i two = _mm_srli_epi16(sum, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(two, two));
  }
#endif
  for (; x < targetWidth_; ++x) {
    const Column& c = columns_[x];
    const uint8_t* left = in + c.left * 4;
    const uint8_t* right = in + std::min(c.left + 1, sourceWidth_ - 1) * 4;
    for (int ch = 0; ch < 4; ++ch)
      out[x * 4 + ch] = static_cast<uint8_t>(
          (left[ch] * c.weights[ch] + right[ch] * c.weights[4 + ch] + kOne / 2) >> 8);
  }
}

void PictureScaler::scaleBand(const PixelRows& source, const PixelRows& target, int32_t from,
                              int32_t to, Band& band) const {
  const size_t bytes = static_cast<size_t>(target.width) * 4;
  for (std::vector<uint8_t>& row : band.across) row.resize(bytes);
  // Each source row is scaled across once, kept while the target rows still need it.
  int32_t acrossRow[2] = {-1, -1};
  const auto slotOf = [&](int32_t row) {
    return acrossRow[0] == row ? 0 : acrossRow[1] == row ? 1 : -1;
  };
  const auto fill = [&](int32_t row, int slot) {
    scaleRow(source.row(row), band.across[slot].data());
    acrossRow[slot] = row;
  };
  for (int32_t y = from; y < to; ++y) {
    const Sample s = sampleAt(y, source.height, target.height);
    int upper = slotOf(s.first);
    if (upper < 0) {
      upper = slotOf(s.first + 1) == 0 ? 1 : 0;
      fill(s.first, upper);
    }
    int lower = s.weight ? slotOf(s.first + 1) : upper;
    if (lower < 0) {
      lower = 1 - upper;
      fill(s.first + 1, lower);
    }
    blendRows(band.across[upper].data(), band.across[lower].data(), s.weight, target.row(y), bytes);
  }
#ifdef __SSE2__
  _mm_sfence();  // the rows written around the cache are in memory before anyone reads them
#endif
}

void PictureScaler::scale(const PixelRows& source, const PixelRows& target) {
  planColumns(source.width, target.width);
  const int32_t half = target.height / 2;
  // A large picture is mostly the time of writing its memory; a second core halves it.
  if (static_cast<int64_t>(target.width) * target.height < kTwoCorePixels) {
    scaleBand(source, target, 0, target.height, bands_[0]);
    return;
  }
  std::thread lower;
  try {
    lower = std::thread([&] { scaleBand(source, target, half, target.height, bands_[1]); });
  } catch (const std::system_error&) {
    // No thread to be had: this one does it all.
    scaleBand(source, target, half, target.height, bands_[1]);
  }
  scaleBand(source, target, 0, half, bands_[0]);
  if (lower.joinable()) lower.join();
}

}  // namespace kestrane
