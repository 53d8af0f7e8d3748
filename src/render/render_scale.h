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

// Pictures blended between ticks are worth a smaller picture down to two a tick: with them on,
// the automatic scale aims a frame at that share of the tick.
constexpr int32_t kBlendedPicturesPerTick = 2;

// A player's choice of render scale: automatic, or one of the fixed percentages.
constexpr int32_t kAutoRenderScale = 0;

// "auto", "100", "75" or "50"; nothing for anything else.
std::optional<int32_t> parseRenderScale(const std::string& text);
std::string renderScaleText(int32_t choice);

// The automatic rule, on the costs of drawn frames alone (no clock of its own). A frame's cost is
// its scene, whose pixels go with the square of the scale, and the showing of it: presenting, and
// below 100 % scaling the picture up, which on a software rasteriser can cost as much as the
// pixels it saves. After each run of frames at one scale it predicts, from that run alone, what
// a frame would cost at every scale (the showing at 100 % and below as last measured at each; a
// scaling up never measured counts as free), so a scene that gets busier moves the prediction,
// not the judgement between scales. Frames that do not fit in most of the tick step the scale one
// step towards the largest scale whose frames would fit, or, where none would, the cheapest,
// when that is cheaper than now; frames that fit step it up only when the next scale up would
// still leave plenty of the tick. The gap between the two keeps the scale from flickering. The
// first run of frames is not judged at all: those frames load and compile what the scene draws.
class RenderScaleController {
 public:
  static constexpr int32_t kStep = 10;
  // Frames measured at a scale before it is judged.
  static constexpr int kFramesJudged = 8;
  // A frame fits when it takes at most this share of the tick...
  static constexpr double kFitShare = 0.9;
  // ...and a larger scale is tried only if its frames would take at most this share.
  static constexpr double kRoomShare = 0.65;
  // Frames that do not fit move the scale only towards frames at most this share of their cost.
  static constexpr double kGainShare = 0.95;

  explicit RenderScaleController(double tickMs) : tickMs_(tickMs) {}

  // Counts one drawn frame's cost at the current scale, `showMs` of it the showing (0 when not
  // measured apart); returns the scale for the next frames.
  int32_t frameDrawn(double ms, double showMs = 0);
  int32_t percent() const { return percent_; }

 private:
  // What a frame would cost at `percent`, with the scene costing `sceneFullMs` at 100 %.
  double predictedMs(int32_t percent, double sceneFullMs) const;

  double tickMs_;
  int32_t percent_ = kFullRenderScale;
  int frames_ = -kFramesJudged;  // the first run is not judged
  double totalMs_ = 0, showMs_ = 0;
  // The showing last measured at 100 % and below it; below, nothing until it has been.
  double showFullMs_ = 0;
  std::optional<double> showScaledMs_;
};

}  // namespace kestrane
