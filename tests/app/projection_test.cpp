// The projection start-up sets on the device, once, with lighting off: what the whole game is
// seen through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/d3dmath.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

struct ScreenCase {
  const char* name;
  int32_t width, height;
  double aspect;
};

class Projection : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Projection, IsSixtyDegreesHighFromATenthToTwoThousandAtThePanelsAspectWithLightingOff) {
  const ScreenCase& c = GetParam();
  TestGame game(KESTRANE_DATA_DIR, c.width, c.height);
  ASSERT_TRUE(game.started);
  ASSERT_NE(game.device, nullptr);

  // Set once, first thing on the new device, and lighting switched off right after it.
  const std::vector<std::string>& calls = game.device->calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("setTransform Projection ", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "setRenderState Lighting 0");
  EXPECT_EQ(game.device->callsStartingWith("setTransform Projection").size(), 1u);

  const Matrix p = game.device->transforms[TransformState::Projection];
  // Read back as a camera: vertical field of view, aspect, near and far planes.
  EXPECT_NEAR(2 * std::atan(1.0 / p._22), 3.1415927 / 3, 1e-6);
  EXPECT_NEAR(static_cast<double>(p._22) / p._11, c.aspect, 1e-6);
  const double nearPlane = -static_cast<double>(p._43) / p._33;
  const double farPlane = static_cast<double>(p._43) / (1 - static_cast<double>(p._33));
  EXPECT_NEAR(nearPlane, 0.1, 1e-7);
  EXPECT_NEAR(farPlane, 2000, 2000 * 5e-3);  // _33 is within a float step of 1 here
  // Left-handed: depth grows with z, and w takes the view-space z.
  EXPECT_EQ(p._34, 1);
  EXPECT_EQ(p._44, 0);

  // To the bit: pi as the float 3.1415927 over 3, the aspect worked out in double from the
  // panel's size and handed over as a float.
  const Matrix expected = matrixPerspectiveFovLH(
      3.1415927f / 3.0f,
      static_cast<float>(static_cast<double>(c.width) / static_cast<double>(c.height)), 0.1f,
      2000.0f);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(p.at(row, col), expected.at(row, col)) << row << "," << col;
}

INSTANTIATE_TEST_SUITE_P(Screens, Projection,
                         ::testing::Values(ScreenCase{"Screen1024x768", 1024, 768, 4.0 / 3},
                                           ScreenCase{"Screen1920x1080", 1920, 1080, 16.0 / 9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
