/*
 * Converts options between typed text and values, and lays the command line's choices over a set
 * of options. Both parsers read through parseNumber and then check their own range, using the same
 * constants that their refusal messages print.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kestrane {

namespace {

// The whole text read as a number with from_chars, leading and trailing spaces allowed.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  // Empty or all-space text leaves here, before npos could be used as an offset.
  if (begin == std::string::npos) return std::nullopt;
  Number value{};
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  const auto [ptr, error] = std::from_chars(first, last, value);
  // Requiring ptr to reach last refuses leftovers: "50%" stops at the percent sign. A number too
  // large for the type sets error.
  if (error != std::errc() || ptr != last) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parseMouseSensitivity(const std::string& text) {
  std::string point = text;
  std::replace(point.begin(), point.end(), ',', '.');
  const std::optional<double> value = parseNumber<double>(point);
  // from_chars accepts "nan", and NaN compares false against both limits, so only isfinite stops
  // it.
  if (!value || !std::isfinite(*value) || *value < kMinMouseSensitivity ||
      *value > kMaxMouseSensitivity)
    return std::nullopt;
  return value;
}

std::optional<int32_t> parseVolumePercent(const std::string& text) {
  const std::optional<int32_t> value = parseNumber<int32_t>(text);
  if (!value || *value < 0 || *value > kMaxVolumePercent) return std::nullopt;
  return value;
}

std::string sensitivityRangeText() {
  return "число от " + sensitivityText(kMinMouseSensitivity) + " до " +
         sensitivityText(kMaxMouseSensitivity);
}

std::string volumeRangeText() {
  return "целое число от 0 до " + std::to_string(kMaxVolumePercent);
}

std::string windowRangeText() {
  return "размер вроде 1001x701 (стороны от 1 до " + std::to_string(kMaxWindowSide) +
         ") или пусто - весь экран";
}

std::string sensitivityText(double sensitivity) {
  char text[32];
  // %g drops trailing zeros, so 10.0 shows as "10".
  std::snprintf(text, sizeof text, "%g", sensitivity);
  return text;
}

std::string windowText(const std::optional<WindowSize>& window) {
  if (!window) return "";
  return std::to_string(window->width) + "x" + std::to_string(window->height);
}

GameOptions withStartOptions(GameOptions options, const StartOptions& start) {
  // options is a copy, so the caller's own stay unchanged; a choice not given keeps the value
  // passed in.
  if (start.windowed) options.window = start.windowed;
  if (start.language) options.language = *start.language;
  if (start.renderScale) options.renderScale = *start.renderScale;
  return options;
}

}  // namespace kestrane
