/*
 * Checks what a touch by a vector segment does to a body: damage, slap sounds, knock-back, and for
 * the subject also grabbing, carrying, release and throwing. Each test first sets the mouse
 * movement and the boost and length of the vectors in the shared World, because the hit functions
 * read them there and are passed only the body, the segment's matrix and its index. The earlier
 * groups call those functions directly with made-up segment places. The last group runs
 * updatePlayerVectors instead, to see which segments reach which bodies. Results are read back
 * from the body's fields and from the play counts of the recording audio backend.
 */
#include "game/hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

// Bounds in radians of the random part of a knock direction, about -0.351 and 0.333. The range is
// not symmetric, so the two ends cannot be replaced by one absolute limit.
constexpr double kScatterLow = -20.0 / 57, kScatterHigh = 19.0 / 57;

// The player stands at the world origin looking along +z; one plain unit and the subject stand
// ahead and to the right, where the bearing from the player is atan(3 / 5).
class Hits : public ::testing::Test {
 protected:
  // The ports are set before createSounds, which is handed nothing but the world. Both bodies
  // stand on the same spot; that does no harm, as the direct tests pass one body to each call.
  Hits() {
    w.host = &host;
    w.audio = &audio;
    createSounds(w);
    w.units[1] = std::make_unique<tunit>();
    w.units[kSubjectSlot] = std::make_unique<tsubject>();
    unit().health = 20;
    unit().x = 3;
    unit().y = -0.1f;
    unit().z = 5;
    subject().health = 10;
    subject().x = 3;
    subject().y = -0.1f;
    subject().z = 5;
  }
  tunit& unit() { return *w.units[1]; }
  tsubject& subject() { return *w.subject(); }
  int slaps() const { return audio.playCount("slap.wav"); }
  // Only the translation is filled in, so the direct tests vary where a segment is and never how
  // it is turned.
  static Matrix at(float x, float y, float z) { return matrixTranslation(x, y, z); }
  // A segment `d` to the side of a body.
  static Matrix beside(const tunit& u, float d) { return at(u.x + d, u.y, u.z); }
  // Measured from +z towards +x, as x over z: 3 / 5 gives about 0.54 radians. It holds only while
  // the body is at its starting place or on the same line from the player, such as (6, 10).
  double bearing() const { return std::atan(0.6); }

  // The ports outlive the world, whose sounds release their objects on the backend.
  ScriptedHost host;
  RecordingAudioBackend audio;
  World w;
};

// ---------------------------------------------------------------------------------------------
// Plain units and the rival.

struct UnitCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and made of letters
  // and digits.
  const char* name;
  float mouseDx;
  float offset;  // segment distance from the unit
  double leftBoost, leftLength, rightBoost, rightLength;
  int32_t segment;
  float healthBefore;
  float healthAfter;
  // 4 after any touch, even one that does no damage, and 0 when the unit was not touched or was
  // already dead.
  double knockBack;
  // A plain touch slaps once; a strike adds a second slap.
  int slaps;
};

class UnitHit : public Hits, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(UnitHit, TakesWhatTheSegmentGives) {
  const UnitCase& c = GetParam();
  w.mouseDx = c.mouseDx;
  w.leftVectorBoost = c.leftBoost;
  w.leftVectorLength = c.leftLength;
  w.rightVectorBoost = c.rightBoost;
  w.rightVectorLength = c.rightLength;
  unit().health = c.healthBefore;
  // The segment is placed relative to the unit's own position, so c.offset is the whole distance
  // between them.
  hitUnitWithSegment(w, unit(), beside(unit(), c.offset), c.segment);
  EXPECT_NEAR(unit().health, c.healthAfter, 1e-5);
  EXPECT_EQ(unit().knockBack, c.knockBack);
  EXPECT_EQ(slaps(), c.slaps);
  EXPECT_EQ(unit().x, 3);  // a hit only starts a glide; the unit moves on its own tick
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitHit,
    ::testing::Values(
        UnitCase{"SlowTouchSlapsWithoutDamage", 3, 0.3f, 0, 0, 0, 0, 1, 20, 20, 4, 1},
        UnitCase{"SwipeThresholdIsExclusive", 4, 0.3f, 0, 0, 0, 0, 1, 20, 20, 4, 1},
        UnitCase{"SwipeRight", 30, 0.3f, 0, 0, 0, 0, 1, 20, 18, 4, 1},
        UnitCase{"SwipeLeft", -45, 0.3f, 0, 0, 0, 0, 1, 20, 17, 4, 1},
        UnitCase{"OutOfReach", 30, 0.5f, 0, 0, 0, 0, 1, 20, 20, 0, 0},
        UnitCase{"RightTipStrikes", 0, 0.2f, 0, 0, 1, 15.2, 15, 20, 10, 4, 2},
        UnitCase{"LeftTipStrikes", 0, 0.2f, 1, 15.2, 0, 0, 15, 20, 10, 4, 2},
        UnitCase{"EitherTipCountsForAnySegment", 0, 0.2f, 0, 15, 1, 15.2, 15, 20, 10, 4, 2},
        UnitCase{"MiddleSegmentDoesNotStrike", 0, 0.2f, 0, 0, 1, 15.2, 10, 20, 20, 4, 1},
        UnitCase{"UnboostedTipDoesNotStrike", 0, 0.2f, 0, 0, 0, 15.2, 15, 20, 20, 4, 1},
        UnitCase{"WindowOpensAbove10", 0, 0.2f, 0, 0, 1, 10.0, 10, 20, 20, 4, 1},
        UnitCase{"JustAbove10Strikes", 0, 0.2f, 0, 0, 1, 10.4, 10, 20, 10, 4, 2},
        UnitCase{"JustBelow29Strikes", 0, 0.2f, 0, 0, 1, 28.6, 29, 20, 10, 4, 2},
        UnitCase{"WindowClosesAt29", 0, 0.2f, 0, 0, 1, 29.0, 29, 20, 20, 4, 1},
        UnitCase{"FullyExtendedDoesNotStrike", 0, 0.2f, 0, 0, 1, 31.5, 32, 20, 20, 4, 1},
        UnitCase{"SwipeAndStrikeTogether", 30, 0.2f, 0, 0, 1, 15.2, 15, 20, 8, 4, 2},
        UnitCase{"DeadUnitIsLeftAlone", 30, 0.0f, 0, 0, 1, 15.2, 15, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwingCase {
  const char* name;
  float mouseDx;
  double rightBoost;
  // 1.57 is about a quarter turn, to the side the mouse moves. MouseRight uses a movement of 2,
  // too slow to do damage, to show that the swing does not depend on the swipe threshold.
  double swing;  // expected knockDir - bearing, before the scatter
};
class UnitKnockDirection : public Hits, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(UnitKnockDirection, IsAwayFromThePlayerTurnedWithTheSwingAndScattered) {
  const SwingCase& c = GetParam();
  w.mouseDx = c.mouseDx;
  w.rightVectorBoost = c.rightBoost;
  w.rightVectorLength = 15.2;
  // The scatter differs from call to call, so one round would prove little. Health is refilled
  // each time because StrikeRight costs 12 a round and a dead unit is no longer hit, which would
  // leave an old direction to be checked again.
  for (int round = 0; round < 40; ++round) {
    unit().health = 100;
    hitUnitWithSegment(w, unit(), beside(unit(), 0.1f), 15);
    ASSERT_TRUE(std::isfinite(unit().knockDir));
    // What remains after the bearing and the swing is the scatter alone. For MouseLeft the centre
    // is 0.54 - 1.57 = -1.03, so knockDir must fall between about -1.38 and -0.70.
    const double off = unit().knockDir - bearing() - c.swing;
    EXPECT_GE(off, kScatterLow - 1e-6) << round;
    EXPECT_LE(off, kScatterHigh + 1e-6) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Swings, UnitKnockDirection,
                         ::testing::Values(SwingCase{"MouseRight", 2, 0, 1.57},
                                           SwingCase{"MouseLeft", -30, 0, -1.57},
                                           // A mouse at rest lends no sideways swing.
                                           SwingCase{"MouseStill", 0, 0, 0},
                                           // A strike knocks straight away, whatever the swing.
                                           SwingCase{"StrikeRight", 30, 1, 0},
                                           SwingCase{"StrikeStill", 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With z at 0 the ratio x / z has no value, so the old direction must survive while damage and
// glide still apply. The preset 2.5 is exact in a float, which allows the exact comparison.
TEST_F(Hits, WithoutABearingTheKnockDirectionIsKept) {
  unit().z = 0;  // level with the player: no bearing
  unit().knockDir = 2.5f;
  w.mouseDx = 30;
  hitUnitWithSegment(w, unit(), beside(unit(), 0.1f), 1);
  EXPECT_EQ(unit().knockDir, 2.5f);
  EXPECT_EQ(unit().knockBack, 4);
  EXPECT_FLOAT_EQ(unit().health, 18);
}

TEST_F(Hits, EveryTouchingSegmentHitsAgain) {
  w.mouseDx = 30;
  // The segments lie 0.1, 0.2 and 0.3 away, all in reach, and each swipe takes 2. The glide
  // started by the first does not shield a plain unit from the others, unlike the subject.
  for (int i = 1; i <= 3; ++i) hitUnitWithSegment(w, unit(), beside(unit(), 0.1f * i), i);
  EXPECT_FLOAT_EQ(unit().health, 14);
  EXPECT_EQ(slaps(), 3);
}

// ---------------------------------------------------------------------------------------------
// The subject.

TEST_F(Hits, TheSubjectTakes3PerStrikeAndDiesOnTheFourth) {
  w.rightVectorBoost = 1;
  w.rightVectorLength = 15.2;
  // Long enough for the subject to stay held between strikes; below 5 it would be let go and each
  // new grab would slap again.
  w.leftVectorLength = 10;
  // Health may go below zero and is not clamped: 1 - 3 leaves -2. The fifth call finds a dead
  // subject and changes nothing.
  const float expected[] = {7, 4, 1, -2, -2};
  for (float health : expected) {
    subject().knockBack = 0;  // as if the glide of the last strike had run out
    // The grab moves the subject onto the segment, so it is put back before each strike.
    subject().x = 3;
    subject().y = -0.1f;
    subject().z = 5;
    hitSubjectWithSegment(w, subject(), beside(subject(), 0.3f), 15);
    EXPECT_FLOAT_EQ(subject().health, health);
  }
  EXPECT_EQ(slaps(), 1);  // a strike is silent; only the first grab slapped
}

TEST_F(Hits, AStrikeSendsTheSubjectAwayAndItCannotBeTouchedWhileGliding) {
  w.rightVectorBoost = 1;
  w.rightVectorLength = 15.2;
  w.leftVectorLength = 10;
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.3f), 15);
  EXPECT_EQ(subject().knockBack, 9);
  const double off = subject().knockDir - bearing();
  EXPECT_GE(off, kScatterLow - 1e-6);
  EXPECT_LE(off, kScatterHigh + 1e-6);
  // A glide of exactly 1 still shields the subject. The held flag is cleared by hand so that a new
  // grab would show as well as new damage.
  for (double glide : {9.0, 1.0}) {
    subject().knockBack = glide;
    subject().held = false;
    hitSubjectWithSegment(w, subject(), beside(subject(), 0.3f), 15);
    EXPECT_FLOAT_EQ(subject().health, 7) << glide;
    EXPECT_FALSE(subject().held) << glide;
  }
  // Below 1 the glide no longer protects, although it has not reached 0: the same touch strikes
  // and grabs again.
  subject().knockBack = 0.5;
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.3f), 15);
  EXPECT_FLOAT_EQ(subject().health, 4);
  EXPECT_TRUE(subject().held);
}

TEST_F(Hits, TheSubjectIsReachedOnlyWithin0Point4) {
  w.leftVectorLength = 10;
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.4f), 1);
  EXPECT_FALSE(subject().held);
  EXPECT_EQ(slaps(), 0);
  // The miss left the subject where it was, so 0.39 is measured from the same place as 0.4.
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.39f), 1);
  EXPECT_TRUE(subject().held);
  EXPECT_EQ(slaps(), 1);
}

TEST_F(Hits, AGrabbedSubjectRidesOnEverySegmentAndEndsOnTheLast) {
  w.leftVectorLength = 10;
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.2f), 1);
  EXPECT_TRUE(subject().held);
  EXPECT_FLOAT_EQ(subject().x, 3.2f);
  // These segments are far beyond the 0.4 reach, so only the held flag can bring the subject
  // along. Each call overwrites its place, and the last one wins.
  for (int i = 2; i <= 10; ++i) hitSubjectWithSegment(w, subject(), at(i, 1.5f, 7), i);
  EXPECT_EQ(subject().x, 10);
  EXPECT_EQ(subject().y, 1.5f);
  EXPECT_EQ(subject().z, 7);
  EXPECT_EQ(slaps(), 1);
}

// The limit itself still holds: 5 keeps the subject and 4.9 drops it.
TEST_F(Hits, AHeldSubjectIsLetGoWhenTheLeftVectorDropsBelow5) {
  subject().held = true;
  w.leftVectorLength = 5;
  hitSubjectWithSegment(w, subject(), at(1, 1, 1), 5);
  EXPECT_TRUE(subject().held);
  w.leftVectorLength = 4.9;
  hitSubjectWithSegment(w, subject(), at(2, 2, 2), 5);
  EXPECT_FALSE(subject().held);
  EXPECT_EQ(subject().x, 2);  // it rode this segment, then fell off
}

struct ThrowCase {
  const char* name;
  double leftBoost, leftLength;
  int32_t segment;
  bool thrown;
};
class SubjectThrow : public Hits, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(SubjectThrow, OnlyTheLeftTipReachingPast29Throws) {
  const ThrowCase& c = GetParam();
  subject().held = true;
  w.leftVectorBoost = c.leftBoost;
  w.leftVectorLength = c.leftLength;
  // The point (6, 10) keeps the bearing at atan(0.6) and is too far from the subject's starting
  // place for a strike, so a glide of 4 can come only from the throw.
  hitSubjectWithSegment(w, subject(), at(6, 0.5f, 10), c.segment);
  EXPECT_EQ(subject().held, !c.thrown);
  EXPECT_EQ(subject().knockBack, c.thrown ? 4 : 0);
  // A carried subject has no glide left, so the throw adds no push of its own: it leaves from
  // the tip, straight away from the player.
  EXPECT_EQ(subject().x, 6);
  EXPECT_EQ(subject().z, 10);
  if (c.thrown) {
    // A throw has no scatter, so one exact direction is expected instead of a range.
    EXPECT_FLOAT_EQ(subject().knockDir, static_cast<float>(std::atan(0.6)));
  }
}

// The left vector must be boosted, longer than 29, and touching with its rounded tip. A length of
// 29.6 makes segment 30 the tip, so segment 29 does not throw; exactly 29.0 is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, SubjectThrow,
                         ::testing::Values(ThrowCase{"ReachingTip", 1, 29.6, 30, true},
                                           ThrowCase{"Extended", 1, 32.8, 33, true},
                                           ThrowCase{"NotPast29", 1, 29.0, 29, false},
                                           ThrowCase{"NotTheTip", 1, 29.6, 29, false},
                                           ThrowCase{"ButtonUp", 0, 29.6, 30, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hits, AStruckAndGrabbedSubjectIsPushedAtOnceWhenThrownInTheSameTouch) {
  // The left tip reaching out strikes (glide 9), grabs and throws in one call; with glide 9
  // left the throw pushes it 2 / 8.1 straight away from the player.
  w.leftVectorBoost = 1;
  w.leftVectorLength = 29.6;
  // The subject can still be struck at 29.6, where the window for plain units has already closed.
  // That is what lets a strike and a throw meet in one call.
  hitSubjectWithSegment(w, subject(), beside(subject(), 0.3f), 30);
  EXPECT_FLOAT_EQ(subject().health, 7);
  EXPECT_FALSE(subject().held);
  // The throw replaces the strike's glide of 9 with its own 4.
  EXPECT_EQ(subject().knockBack, 4);
  const double push = 2 / 8.1;
  // The push of about 0.247 counts from where the subject stood, not from the segment at x 3.3,
  // and ends near x 3.127 and z 5.212.
  EXPECT_NEAR(subject().x, 3 + push * std::sin(std::atan(0.6)), 1e-5);
  EXPECT_NEAR(subject().z, 5 + push * std::cos(std::atan(0.6)), 1e-5);
  EXPECT_EQ(slaps(), 1);
}

TEST_F(Hits, ADeadSubjectStillOnTheVectorCanBeThrownButNotCarried) {
  subject().health = -2;
  subject().held = true;
  w.leftVectorBoost = 1;
  w.leftVectorLength = 15;
  hitSubjectWithSegment(w, subject(), at(6, 0.5f, 10), 15);
  EXPECT_TRUE(subject().held);
  EXPECT_EQ(subject().x, 3);  // not carried
  w.leftVectorLength = 4;     // no release either: that needs a live subject
  hitSubjectWithSegment(w, subject(), at(6, 0.5f, 10), 4);
  EXPECT_TRUE(subject().held);
  w.leftVectorLength = 29.6;
  hitSubjectWithSegment(w, subject(), at(6, 0.5f, 10), 30);
  EXPECT_FALSE(subject().held);
  EXPECT_EQ(subject().knockBack, 4);
  EXPECT_FLOAT_EQ(subject().health, -2);
  // The exact spot is left open; the throw only has to yield usable coordinates when no glide was
  // left.
  EXPECT_TRUE(std::isfinite(subject().x) && std::isfinite(subject().z));
}

// ---------------------------------------------------------------------------------------------
// Through the vectors: which segments are offered to which bodies.

class HitsThroughVectors : public Hits {
 protected:
  // The view and the clock stay fixed within a test. The tests put a body where one pass left a
  // segment and count on the next pass to place that segment there again.
  HitsThroughVectors() {
    w.device = std::make_unique<RecordingDevice>();
    w.viewMatrix = matrixIdentity();
    w.extraUnitCount = 1;
    w.gameMode = kModeServer;
    w.gunmanPos = {100, 0, 100};
    host.setTick(1000);
  }
};

TEST_F(HitsThroughVectors, SegmentFifteenOfTheLeftVectorStrikesWhileTheRightTipIsOut) {
  w.leftVectorLength = 15;
  w.rightVectorLength = 15.2;
  w.rightVectorBoost = 1;
  updatePlayerVectors(w);
  // Taken by value, since the next pass writes the packet again. Left segment 15 carries no boost
  // of its own; it strikes because the right tip, 15.2 rounded, has the same index.
  const SegmentEntry p = w.statePacket.leftSegments[15];
  unit().x = p.x;
  unit().y = p.y;
  unit().z = p.z;
  updatePlayerVectors(w);
  EXPECT_FLOAT_EQ(unit().health, 10);
}

TEST_F(HitsThroughVectors, OnlyTheLeftVectorReachesTheSubject) {
  // Both vectors get 6, above the release limit of 5, so a missing grab on the right cannot be put
  // down to a vector that is too short.
  w.rightVectorLength = 6;
  w.leftVectorLength = 6;
  updatePlayerVectors(w);
  const SegmentEntry r = w.statePacket.rightSegments[3];
  subject().x = r.x;
  subject().y = r.y;
  subject().z = r.z;
  updatePlayerVectors(w);
  EXPECT_FALSE(subject().held);
  const SegmentEntry l = w.statePacket.leftSegments[3];
  subject().x = l.x;
  subject().y = l.y;
  subject().z = l.z;
  updatePlayerVectors(w);
  EXPECT_TRUE(subject().held);
  // It ends the pass on the left tip.
  EXPECT_EQ(subject().x, w.statePacket.leftSegments[6].x);
  EXPECT_EQ(subject().z, w.statePacket.leftSegments[6].z);
}

TEST_F(HitsThroughVectors, TheRivalIsHitOnlyInHerOwnMatch) {
  w.units[kRivalSlot] = std::make_unique<tveyrin>();
  tunit& rival = *w.units[kRivalSlot];
  rival.health = 100;
  w.rightVectorLength = 15.2;
  w.rightVectorBoost = 1;
  updatePlayerVectors(w);
  const SegmentEntry tip = w.statePacket.rightSegments[15];
  rival.x = tip.x;
  rival.y = tip.y;
  rival.z = tip.z;
  updatePlayerVectors(w);
  // The tip lies right on the rival here, so only the game mode keeps her from being hit. Changing
  // the mode alone then costs her one strike of 10.
  EXPECT_EQ(rival.health, 100);
  w.gameMode = kModeRival;
  updatePlayerVectors(w);
  EXPECT_FLOAT_EQ(rival.health, 90);
}

}  // namespace
}  // namespace kestrane
