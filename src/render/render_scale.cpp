#include "render/render_scale.h"

#include <algorithm>

namespace kestrane {

std::optional<int32_t> parseRenderScale(const std::string& text) {
  if (text == "auto") return kAutoRenderScale;
  for (int32_t percent : kChoosableRenderScales)
    if (text == std::to_string(percent)) return percent;
  return std::nullopt;
}

std::string renderScaleText(int32_t choice) {
  return choice == kAutoRenderScale ? "auto" : std::to_string(choice);
}

int32_t RenderScaleController::frameDrawn(double ms) {
  totalMs_ += ms;
  if (++frames_ < kFramesJudged) return percent_;
  const double mean = totalMs_ / frames_;
  frames_ = 0;
  totalMs_ = 0;
  if (mean > kFitShare * tickMs_) {
    percent_ = std::max(kLeastRenderScale, percent_ - kStep);
  } else if (percent_ < kFullRenderScale) {
    const double larger = static_cast<double>(percent_ + kStep) / percent_;
    if (mean * larger * larger <= kRoomShare * tickMs_) percent_ += kStep;
  }
  return percent_;
}

}  // namespace kestrane
