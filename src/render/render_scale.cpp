/*
 * Converts a player's scale choice to and from text, and steers the automatic scale. frameDrawn()
 * averages a run of frames, takes the showing out to get the scene's cost at 100 %, and moves at
 * most one step on what predictedMs() makes of it. The caller must draw the next frames at the
 * scale returned, or their cost is booked to the wrong one.
 */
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

namespace {

double share(int32_t percent) {
  return static_cast<double>(percent) / kFullRenderScale;
}

}  // namespace

// A scene of 20 ms at 100 % is put at 20 * 0.7 * 0.7 = 9.8 ms at 70 %, plus the showing.
double RenderScaleController::predictedMs(int32_t percent, double sceneFullMs) const {
  const double show =
      percent < kFullRenderScale ? showScaledMs_.value_or(showFullMs_) : showFullMs_;
  return sceneFullMs * share(percent) * share(percent) + show;
}

int32_t RenderScaleController::frameDrawn(double ms, double showMs) {
  if (frames_ < 0) {
    ++frames_;
    return percent_;
  }
  totalMs_ += ms;
  // Capped at the whole frame, so the scene's part never comes out negative.
  showMs_ += std::min(showMs, ms);
  if (++frames_ < kFramesJudged) return percent_;
  const double mean = totalMs_ / frames_, show = showMs_ / frames_;
  frames_ = 0;
  totalMs_ = showMs_ = 0;
  if (percent_ < kFullRenderScale)
    showScaledMs_ = show;
  else
    showFullMs_ = show;
  const double sceneFullMs = (mean - show) / (share(percent_) * share(percent_));

  if (mean > kFitShare * tickMs_) {
    // The largest scale whose frames would fit; failing that, the cheapest (the largest of equals).
    int32_t fitting = 0, cheapest = kFullRenderScale;
    for (int32_t p = kFullRenderScale; p >= kLeastRenderScale; p -= kStep) {
      const double predicted = predictedMs(p, sceneFullMs);
      if (!fitting && predicted <= kFitShare * tickMs_) fitting = p;
      if (predicted < predictedMs(cheapest, sceneFullMs)) cheapest = p;
    }
    const int32_t target = fitting ? fitting : cheapest;
    // One step a run, however far the target: from 100 towards 60 goes to 90 first.
    if (target != percent_ && predictedMs(target, sceneFullMs) < kGainShare * mean)
      percent_ += target < percent_ ? -kStep : kStep;
  } else if (percent_ < kFullRenderScale &&
             predictedMs(percent_ + kStep, sceneFullMs) <= kRoomShare * tickMs_) {
    percent_ += kStep;
  }
  return percent_;
}

}  // namespace kestrane
