// The automatic render scale, fed recorded frame costs: it steps down while frames do not fit in
// a tick, back up when there is room, never below half, does not flicker at the edge, and does
// not keep a scale whose scaling up costs more than the pixels it saves.
#include "render/render_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrane {
namespace {

constexpr double kTickMs = 30;
constexpr int kJudged = RenderScaleController::kFramesJudged;

// A controller past its first run of frames, which it does not judge: those frames load what
// the scene draws and may cost anything.
RenderScaleController warmedUp() {
  RenderScaleController c(kTickMs);
  for (int i = 0; i < kJudged; ++i) EXPECT_EQ(c.frameDrawn(1000), 100);
  return c;
}

// A frame's cost: its scene, whose pixels go with the square of the scale, and the showing of
// it, presenting and below 100 % scaling the picture up too.
struct FrameCost {
  double sceneMs, presentMs, upscaleMs;  // the scene's at 100 %
  double showMs(int32_t percent) const {
    return presentMs + (percent < kFullRenderScale ? upscaleMs : 0);
  }
  double totalMs(int32_t percent) const {
    const double share = percent / 100.0;
    return sceneMs * share * share + showMs(percent);
  }
};

std::vector<int32_t> scalesWhileDrawing(RenderScaleController& c, const FrameCost& cost,
                                        int frames) {
  std::vector<int32_t> seen;
  for (int i = 0; i < frames; ++i)
    seen.push_back(c.frameDrawn(cost.totalMs(c.percent()), cost.showMs(c.percent())));
  return seen;
}

TEST(RenderScaleController, SettlesWhereFramesFitAndStaysThere) {
  struct Case {
    const char* display;
    double fullMs;  // a frame's cost at 100 %, all of it pixels
    int32_t settled;
  };
  const Case cases[] = {
      {"frames that fit stay whole", 17, 100},
      {"the busiest frames of a 1920 x 1080 display", 25, 100},
      {"just over the edge", 28, 90},
      {"frames half again too large", 48, 70},
      {"a display far too large: never below half", 200, 50},
  };
  for (const Case& c : cases) {
    RenderScaleController controller(kTickMs);
    const std::vector<int32_t> seen =
        scalesWhileDrawing(controller, {c.fullMs, 0, 0}, 40 * kJudged);
    EXPECT_EQ(controller.percent(), c.settled) << c.display;
    // Once settled, it stays: the last half of the run never moves.
    for (size_t i = seen.size() / 2; i < seen.size(); ++i)
      ASSERT_EQ(seen[i], c.settled) << c.display << " moved at frame " << i;
  }
}

TEST(RenderScaleController, StepsOneAtATimeAfterAWholeRunOfFrames) {
  RenderScaleController c = warmedUp();
  for (int i = 0; i < kJudged - 1; ++i) EXPECT_EQ(c.frameDrawn(60), 100);
  EXPECT_EQ(c.frameDrawn(60), 90);
  for (int i = 0; i < kJudged - 1; ++i) EXPECT_EQ(c.frameDrawn(50), 90);
  EXPECT_EQ(c.frameDrawn(50), 80);
}

TEST(RenderScaleController, GoesWhereFramesAreCheapestWhenScalingUpCostsAsMuchAsItSaves) {
  struct Case {
    const char* display;
    FrameCost cost;
    int32_t settled;
  };
  // The first two as measured with a software rasteriser that fills about 250 million pixels a
  // second.
  const Case cases[] = {
      {"3840 x 2160: scaling up costs more than any scale saves", {117, 9, 95}, 100},
      {"1920 x 1080: half the pixels still pay for scaling up", {40, 7, 24}, 50},
      {"scaling up that costs almost nothing", {48, 0, 1}, 70},
      {"scaling up that costs a little", {40, 0, 6}, 70},
  };
  for (const Case& c : cases) {
    RenderScaleController controller(kTickMs);
    const std::vector<int32_t> seen = scalesWhileDrawing(controller, c.cost, 40 * kJudged);
    EXPECT_EQ(controller.percent(), c.settled) << c.display;
    // It learns what scaling up costs from one run below 100 %, and does not try again.
    int framesAway = 0;
    for (size_t i = 0; i < seen.size(); ++i) framesAway += seen[i] != c.settled;
    EXPECT_LE(framesAway, 6 * kJudged) << c.display;
    for (size_t i = seen.size() / 2; i < seen.size(); ++i)
      ASSERT_EQ(seen[i], c.settled) << c.display << " moved at frame " << i;
  }
}

TEST(RenderScaleController, ABusierSceneMovesTheScaleNotTheJudgementOfScalingUp) {
  RenderScaleController c = warmedUp();
  // Scaling up costs more than it saves: one run below 100 % shows it, and it comes back.
  scalesWhileDrawing(c, {117, 9, 95}, 4 * kJudged);
  ASSERT_EQ(c.percent(), 100);
  // The scene gets busier: still nothing is cheaper than the whole picture, and nothing is tried.
  const std::vector<int32_t> seen = scalesWhileDrawing(c, {130, 9, 95}, 10 * kJudged);
  for (int32_t p : seen) EXPECT_EQ(p, 100);
  // Five times as busy, and half the pixels do pay.
  scalesWhileDrawing(c, {600, 9, 95}, 10 * kJudged);
  EXPECT_EQ(c.percent(), 50);
}

TEST(RenderScaleController, AStepDownThatPaysIsKeptThoughTheSceneGetsBusier) {
  RenderScaleController c = warmedUp();
  for (int i = 0; i < kJudged; ++i) c.frameDrawn(40);
  ASSERT_EQ(c.percent(), 90);
  // The scene gets busier just as the scale steps down, but the step still saves pixels: the
  // frames cost less than they did, and the next step down follows.
  for (int i = 0; i < kJudged; ++i) c.frameDrawn(37);
  EXPECT_EQ(c.percent(), 80);
}

TEST(RenderScaleController, ComesBackUpWhenFramesGetCheapAgain) {
  RenderScaleController c(kTickMs);
  scalesWhileDrawing(c, {48, 0, 0}, 20 * kJudged);
  ASSERT_EQ(c.percent(), 70);
  // The busy moment passes: the same display now draws a cheap scene.
  scalesWhileDrawing(c, {12, 0, 0}, 20 * kJudged);
  EXPECT_EQ(c.percent(), 100);
}

TEST(RenderScaleController, OneSlowFrameInARunDoesNotMoveIt) {
  RenderScaleController c = warmedUp();
  for (int run = 0; run < 10; ++run) {
    for (int i = 0; i < kJudged - 1; ++i) c.frameDrawn(15);
    c.frameDrawn(60);  // a hiccup: the mean is still well inside the tick
  }
  EXPECT_EQ(c.percent(), 100);
}

TEST(RenderScale, ChoicesAreReadAndWrittenAsThePlayerTypesThem) {
  EXPECT_EQ(parseRenderScale("auto"), kAutoRenderScale);
  EXPECT_EQ(parseRenderScale("75"), 75);
  for (const char* bad : {"", "0", "60", "101", "75%", "Auto", " 50"})
    EXPECT_EQ(parseRenderScale(bad), std::nullopt) << bad;
  for (const char* text : {"auto", "100", "75", "50"})
    EXPECT_EQ(renderScaleText(*parseRenderScale(text)), text);
}

}  // namespace
}  // namespace kestrane
