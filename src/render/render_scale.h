// How much of the window's resolution the 3-D picture is drawn at. The cost of a software-drawn
// frame is its shaded pixels, so drawing fewer of them and scaling the picture up is what keeps a
// frame inside a tick on a display larger than the machine can fill. Automatic by default: the
// drawing side measures its frames and steps the scale down when they no longer fit in a tick,
// and back up when there is room, and never leaves 100 % where frames fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrane {

constexpr int32_t kFullRenderScale = 100;
constexpr int32_t kLeastRenderScale = 50;
// The fixed scales a player can choose besides automatic.
constexpr int32_t kChoosableRenderScales[] = {100, 75, 50};

// A player's choice of render scale: automatic, or one of the fixed percentages.
constexpr int32_t kAutoRenderScale = 0;

// "auto", "100", "75" or "50"; nothing for anything else.
std::optional<int32_t> parseRenderScale(const std::string& text);
std::string renderScaleText(int32_t choice);

// The automatic rule, on the costs of drawn frames alone (no clock of its own): after a run of
// frames at one scale, a mean cost above most of the tick steps the scale down; a mean cost that
// would still leave plenty of the tick at the next scale up (the cost goes with the pixels, the
// square of the scale) steps it up. The gap between the two keeps the scale from flickering.
class RenderScaleController {
 public:
  static constexpr int32_t kStep = 10;
  // Frames measured at a scale before it is judged.
  static constexpr int kFramesJudged = 8;
  // A frame fits when it takes at most this share of the tick...
  static constexpr double kFitShare = 0.9;
  // ...and a larger scale is tried only if its frames would take at most this share.
  static constexpr double kRoomShare = 0.65;

  explicit RenderScaleController(double tickMs) : tickMs_(tickMs) {}

  // Counts one drawn frame's cost at the current scale; returns the scale for the next frames.
  int32_t frameDrawn(double ms);
  int32_t percent() const { return percent_; }

 private:
  double tickMs_;
  int32_t percent_ = kFullRenderScale;
  int frames_ = 0;
  double totalMs_ = 0;
};

}  // namespace kestrane
