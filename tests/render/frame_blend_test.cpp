// Pictures between ticks: named things and the camera halfway between their two frames' places
// and turns, what only the newer frame has where it has it, the newer frame itself at its own
// time, and a live look that turns the view as the look rule would.
#include "render/frame_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/numeric.h"

namespace kestrane {
namespace {

char things[3];
const void* const kUnitA = &things[0];
const void* const kUnitB = &things[1];
const void* const kModel = &things[2];

RecordedFrame::SetTransform world(const Matrix& m, const void* owner, int32_t part = 0,
                                  bool carried = false) {
  return {TransformState::World, m, DrawnThing{owner, kModel, part, carried}};
}
RecordedFrame::SetTransform view(const Matrix& m) {
  return {TransformState::View, m, DrawnThing{}};
}

// The view of an eye at `eye`, turned as the look turns it.
Matrix lookView(Vector3 eye, float yawDegrees, float pitchDegrees, float tilt = 0) {
  const auto rad = [](double deg) { return static_cast<float>(deg / kDegreesPerRadian); };
  return matrixMultiply(matrixTranslation(-eye.x, -eye.y, -eye.z),
                        matrixMultiply(matrixMultiply(matrixRotationY(-rad(yawDegrees)),
                                                      matrixRotationX(-rad(pitchDegrees))),
                                       matrixRotationZ(tilt)));
}

std::vector<Matrix> transforms(const RecordedFrame& f, TransformState state) {
  std::vector<Matrix> out;
  for (const auto& c : f.commands)
    if (const auto* t = std::get_if<RecordedFrame::SetTransform>(&c))
      if (t->state == state) out.push_back(t->m);
  return out;
}

void expectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-4f) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR((&a._11)[i], (&b._11)[i], tolerance) << "entry " << i / 4 + 1 << i % 4 + 1;
}

// Where a point of the world lands in the camera's space.
Vector3 seen(const Matrix& view, Vector3 p) {
  const Matrix m = matrixMultiply(matrixTranslation(p.x, p.y, p.z), view);
  return m.translation();
}

TEST(FrameBlend, NamedThingsAndTheCameraGoHalfwayAndNewThingsStandWhereTheNewerFrameHasThem) {
  const float quarter = static_cast<float>(3.14159265 / 2);
  RecordedFrame older, newer;
  older.commands = {view(matrixRotationY(0)), world(matrixTranslation(0, 0, 0), kUnitA),
                    RecordedFrame::DrawSubset{}};
  newer.commands = {view(matrixRotationY(quarter)), world(matrixTranslation(2, 0, 0), kUnitA),
                    RecordedFrame::DrawSubset{}, world(matrixTranslation(5, 6, 7), kUnitB, 1),
                    RecordedFrame::DrawSubset{}};
  const RecordedFrame half = blendFrames(older, newer, 0.5);

  const std::vector<Matrix> worlds = transforms(half, TransformState::World);
  ASSERT_EQ(worlds.size(), 2u);
  expectNear(worlds[0], matrixTranslation(1, 0, 0));
  expectNear(worlds[1], matrixTranslation(5, 6, 7));
  // Turned as a rotation: a quarter turn halved is an eighth, not a shrunken blend of entries.
  expectNear(transforms(half, TransformState::View).at(0), matrixRotationY(quarter / 2));
}

TEST(FrameBlend, AtItsOwnTimeTheNewerFrameIsDrawnUntouched) {
  RecordedFrame older, newer;
  older.commands = {view(lookView({1, 2, 3}, 10, 5)), world(matrixRotationZ(0.3f), kUnitA)};
  newer.commands = {view(lookView({1, 2, 4}, 20, 5)), world(matrixRotationZ(0.7f), kUnitA)};
  const RecordedFrame at = blendFrames(older, newer, 1.0);
  ASSERT_EQ(at.commands.size(), newer.commands.size());
  for (TransformState state : {TransformState::View, TransformState::World}) {
    const auto a = transforms(at, state), b = transforms(newer, state);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(0, std::memcmp(&a[i], &b[i], sizeof(Matrix))) << "bit for bit";
  }
}

TEST(FrameBlend, ABodyTurnsAndMovesButKeepsItsScale) {
  // A body as the game poses one: scaled small, stood upright, turned to its heading.
  const auto pose = [](float heading, float x) {
    Matrix base = matrixIdentity();
    base._11 = base._22 = base._33 = 0.015f;
    base._41 = x;
    return matrixMultiply(matrixMultiply(matrixRotationX(-1.57f), matrixRotationY(heading)), base);
  };
  RecordedFrame older, newer;
  older.commands = {world(pose(0.2f, 0), kUnitA)};
  newer.commands = {world(pose(1.0f, 1.2f), kUnitA)};
  expectNear(transforms(blendFrames(older, newer, 0.25), TransformState::World).at(0),
             pose(0.4f, 0.3f), 1e-5f);
}

TEST(FrameBlend, ThingsOfOneOwnerAreMatchedByPartAndByTheirPlaceAmongTheirDraws) {
  RecordedFrame older, newer;
  // Two segments of one owner's part 0 and one of its part 1; the newer frame grew part 0 a
  // third segment, drawn after part 1.
  older.commands = {world(matrixTranslation(0, 0, 0), kUnitA, 0),
                    world(matrixTranslation(0, 2, 0), kUnitA, 0),
                    world(matrixTranslation(0, 8, 0), kUnitA, 1)};
  newer.commands = {
      world(matrixTranslation(2, 0, 0), kUnitA, 0), world(matrixTranslation(2, 2, 0), kUnitA, 0),
      world(matrixTranslation(2, 8, 0), kUnitA, 1), world(matrixTranslation(2, 4, 0), kUnitA, 0)};
  const auto worlds = transforms(blendFrames(older, newer, 0.5), TransformState::World);
  ASSERT_EQ(worlds.size(), 4u);
  expectNear(worlds[0], matrixTranslation(1, 0, 0));
  expectNear(worlds[1], matrixTranslation(1, 2, 0));
  expectNear(worlds[2], matrixTranslation(1, 8, 0));
  expectNear(worlds[3], matrixTranslation(2, 4, 0));
}

TEST(FrameBlend, TurnedViewIsTheViewTheLookBuildsWithMoreYawAndPitch) {
  struct Case {
    float yaw, pitch, tilt, moreYaw, morePitch;
  } cases[] = {{0, 0, 0, 30, 0},
               {10, 20, 0, -15, 12},
               {200, -60, 0, 5, -25},
               {45, 10, 0.6f, 20, 30},
               {-90, 80, -0.3f, 0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "yaw " << c.yaw << " pitch " << c.pitch << " tilt " << c.tilt);
    const Vector3 eye{1.5f, -0.3f, 4};
    const CameraLook look{c.yaw, c.pitch, c.tilt, true};
    expectNear(turnedView(lookView(eye, c.yaw, c.pitch, c.tilt), look, c.moreYaw, c.morePitch),
               lookView(eye, c.yaw + c.moreYaw, c.pitch + c.morePitch, c.tilt));
  }
  // In a somersault the pitch is not the look's: only the yaw turns.
  const CameraLook flipping{30, 0, 0, false};
  const Matrix flipView = matrixMultiply(lookView({}, 30, 0), matrixRotationX(1.2f));
  expectNear(turnedView(flipView, flipping, 10, 40),
             matrixMultiply(lookView({}, 40, 0), matrixRotationX(1.2f)));
}

TEST(FrameBlend, ALiveLookTurnsTheViewAtOnceAndTheNextTickHasTheSameView) {
  // The player walks on, turning 8 degrees a tick, and the pointer has moved 3 degrees' worth
  // since the newer tick.
  RecordedFrame older, newer, next;
  older.commands = {view(lookView({0, 0, 0}, 0, 10))};
  older.look = CameraLook{0, 10, 0, true};
  newer.commands = {view(lookView({0, 0, 1}, 8, 10))};
  newer.look = CameraLook{8, 10, 0, true};
  const LookTurn turn{3, -2};

  // Right after the newer tick, the eye is still at the older place but the look is the newest.
  const RecordedFrame drawn = blendFrames(older, newer, 0, turn);
  expectNear(transforms(drawn, TransformState::View).at(0), lookView({0, 0, 0}, 11, 8));
  // At the newer tick's time the view is what the next tick, taking the motion, will draw.
  next.commands = {view(lookView({0, 0, 1}, 11, 8))};
  expectNear(transforms(blendFrames(older, newer, 1, turn), TransformState::View).at(0),
             transforms(next, TransformState::View).at(0));
}

TEST(FrameBlend, WhatTheCameraCarriesStaysInFrontOfItWhileTheViewTurns) {
  const Matrix inFront = matrixTranslation(0.3f, -0.2f, 1);
  RecordedFrame older, newer;
  const Matrix v0 = lookView({0, 0, 0}, 0, 0), v1 = lookView({0, 0, 2}, 40, 0);
  older.commands = {view(v0), world(matrixMultiply(inFront, matrixInverse(v0)), kUnitA, 0, true)};
  older.look = CameraLook{0, 0, 0, true};
  newer.commands = {view(v1), world(matrixMultiply(inFront, matrixInverse(v1)), kUnitA, 0, true)};
  newer.look = CameraLook{40, 0, 0, true};
  for (const auto& turn : {std::optional<LookTurn>{}, std::optional<LookTurn>{LookTurn{25, 5}}}) {
    const RecordedFrame drawn = blendFrames(older, newer, 0.4, turn);
    const Matrix v = transforms(drawn, TransformState::View).at(0);
    const Matrix hand = transforms(drawn, TransformState::World).at(0);
    const Vector3 at = seen(v, hand.translation());
    EXPECT_NEAR(at.x, 0.3f, 1e-4f);
    EXPECT_NEAR(at.y, -0.2f, 1e-4f);
    EXPECT_NEAR(at.z, 1.0f, 1e-4f);
  }
}

// A match that starts puts the player and the bodies in new places: that is no movement to show.
TEST(FrameBlend, AThingOrCameraPutSomewhereNewIsShownThereAtOnce) {
  const float wide = static_cast<float>(3.14159265 * 0.9);
  RecordedFrame older, newer;
  older.commands = {view(lookView({0, 0, 0}, 0, 0)), world(matrixTranslation(0, 0, 0), kUnitA, 0),
                    world(matrixRotationY(0), kUnitA, 1),
                    world(matrixTranslation(0, 0, 0), kUnitA, 2)};
  newer.commands = {view(lookView({7, 0, 7}, 0, 0)), world(matrixTranslation(4, 0, 0), kUnitA, 0),
                    world(matrixRotationY(wide), kUnitA, 1),
                    world(matrixTranslation(1.5f, 0, 0), kUnitA, 2)};
  const RecordedFrame drawn = blendFrames(older, newer, 0.5);
  expectNear(transforms(drawn, TransformState::View).at(0), lookView({7, 0, 7}, 0, 0), 0);
  const auto worlds = transforms(drawn, TransformState::World);
  expectNear(worlds.at(0), matrixTranslation(4, 0, 0), 0);
  expectNear(worlds.at(1), matrixRotationY(wide), 0);
  expectNear(worlds.at(2), matrixTranslation(0.75f, 0, 0));  // a step it could have made
}

TEST(FrameBlend, WhatCannotBeTakenApartIsDrawnAsTheNewerFrameHasIt) {
  Matrix mirror = matrixIdentity();
  mirror._11 = -1;
  Matrix flat = matrixIdentity();
  flat._22 = 0;
  RecordedFrame older, newer;
  older.commands = {world(matrixIdentity(), kUnitA, 0), world(matrixIdentity(), kUnitA, 1)};
  newer.commands = {world(mirror, kUnitA, 0), world(flat, kUnitA, 1)};
  const auto worlds = transforms(blendFrames(older, newer, 0.5), TransformState::World);
  expectNear(worlds.at(0), mirror, 0);
  expectNear(worlds.at(1), flat, 0);
}

TEST(FrameBlend, PicturesKeepTheScreensBeatAndMakeUpForOneDrawnLate) {
  using std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point zero{};
  const milliseconds period(16);
  struct Case {
    int dueMs, nowMs, nextMs;
  };
  const Case cases[] = {
      {100, 100, 116},  // on time: a period on
      {100, 105, 116},  // a little late: still on the beat
      {100, 120, 116},  // held back past the next one's time: that one is due at once
      {100, 131, 116},  // almost two periods behind: the same
      {100, 132, 148},  // two periods behind: the beat starts afresh
      {0, 5000, 5016},  // the first picture, or the first after a still while
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "due " << c.dueMs << ", now " << c.nowMs);
    EXPECT_EQ(nextPictureDue(zero + milliseconds(c.dueMs), zero + milliseconds(c.nowMs), period),
              zero + milliseconds(c.nextMs));
  }
}

}  // namespace
}  // namespace kestrane
