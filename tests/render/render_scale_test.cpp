// The automatic render scale, fed recorded frame costs: it steps down while frames do not fit in
// a tick, back up when there is room, never below half, and does not flicker at the edge.
#include "render/render_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrane {
namespace {

constexpr double kTickMs = 30;
constexpr int kJudged = RenderScaleController::kFramesJudged;

// Frames whose cost goes with the pixels drawn: `fullMs` at 100 %, its share of it below.
std::vector<int32_t> scalesWhileDrawing(RenderScaleController& c, double fullMs, int frames) {
  std::vector<int32_t> seen;
  for (int i = 0; i < frames; ++i) {
    const double share = c.percent() / 100.0;
    seen.push_back(c.frameDrawn(fullMs * share * share));
  }
  return seen;
}

TEST(RenderScaleController, SettlesWhereFramesFitAndStaysThere) {
  struct Case {
    const char* display;
    double fullMs;  // a frame's cost at 100 %
    int32_t settled;
  };
  const Case cases[] = {
      {"frames that fit stay whole", 17, 100},
      {"the busiest frames of a 1920 x 1080 display", 25, 100},
      {"just over the edge", 28, 90},
      {"a 3840 x 2160 display on software OpenGL", 48, 70},
      {"a display far too large: never below half", 200, 50},
  };
  for (const Case& c : cases) {
    RenderScaleController controller(kTickMs);
    const std::vector<int32_t> seen = scalesWhileDrawing(controller, c.fullMs, 40 * kJudged);
    EXPECT_EQ(controller.percent(), c.settled) << c.display;
    // Once settled, it stays: the last half of the run never moves.
    for (size_t i = seen.size() / 2; i < seen.size(); ++i)
      ASSERT_EQ(seen[i], c.settled) << c.display << " moved at frame " << i;
  }
}

TEST(RenderScaleController, StepsOneAtATimeAfterAWholeRunOfFrames) {
  RenderScaleController c(kTickMs);
  for (int i = 0; i < kJudged - 1; ++i) EXPECT_EQ(c.frameDrawn(60), 100);
  EXPECT_EQ(c.frameDrawn(60), 90);
  for (int i = 0; i < kJudged - 1; ++i) EXPECT_EQ(c.frameDrawn(60), 90);
  EXPECT_EQ(c.frameDrawn(60), 80);
}

TEST(RenderScaleController, ComesBackUpWhenFramesGetCheapAgain) {
  RenderScaleController c(kTickMs);
  scalesWhileDrawing(c, 48, 20 * kJudged);
  ASSERT_EQ(c.percent(), 70);
  // The busy moment passes: the same display now draws a cheap scene.
  scalesWhileDrawing(c, 12, 20 * kJudged);
  EXPECT_EQ(c.percent(), 100);
}

TEST(RenderScaleController, OneSlowFrameInARunDoesNotMoveIt) {
  RenderScaleController c(kTickMs);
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
