#include "game/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/udxaudio.h"
#include "base/world.h"
#include "game/contact.h"
#include "render/frame_blend.h"
#include "support/game_fixture.h"
#include "support/recording_audio_backend.h"

namespace kestrane {
namespace {

// The player's part of a tick (carried-on motion, then input and camera) on a started game.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    audio.clearRecords();
    w.mouseDx = w.mouseDy = 0;
    host.moveCursor(game.panelCentre());
  }

  void step(uint32_t ms = 1001) {
    host.setTick(ms);
    advancePlayerMotion(w);
    updatePlayerControl(w, game.arenaSize(), w.player, w.cameraYaw, w.cameraPitch);
  }
  // The eye in the world (the record keeps the negated position).
  Vector3 eye() const { return {-w.player.x, -w.player.y, -w.player.z}; }
  int stepsCount(const std::string& file) const { return audio.playCount(file); }

  TestGame game;
  RecordingAudioBackend& audio = game.audio;
  World& w = game.world;
  ScriptedHost& host = game.host;
};

TEST_F(PlayerTest, AJumpRisesFifteenTicksAfterTakeOffThenFallsToTheFloor) {
  host.press(Key::Space);
  step();
  host.release(Key::Space);
  EXPECT_FLOAT_EQ(w.player.y, -0.04f);
  EXPECT_EQ(w.jumpTicks, 15);
  int rising = 0;
  float y = w.player.y;
  for (int i = 0; i < 20 && rising == i; ++i) {
    step();
    if (w.player.y < y) ++rising;
    y = w.player.y;
  }
  EXPECT_EQ(rising, 15);
  // 0.04 at take-off and 15 x 0.04 after it; a forward leap of 0.05 + 15 x 0.09 along +z.
  EXPECT_NEAR(eye().y, 0.64 - 0.04, 1e-4);  // one falling tick already taken by the loop
  EXPECT_NEAR(eye().z, 1.4, 1e-4);
  int falling = 1;
  while (w.player.y != 0 && falling < 40) {
    step();
    ++falling;
  }
  EXPECT_GE(falling, 16);
  EXPECT_LE(falling, 17);
  EXPECT_EQ(w.player.y, 0);
  EXPECT_EQ(w.jumpTicks, 0);
  EXPECT_NEAR(eye().z, 1.4, 1e-4);  // no leap while falling
}

TEST_F(PlayerTest, AJumpWithTheVectorsOutRisesLongerAndHoversUntilCtrlIsReleased) {
  host.press(Key::LeftCtrl);
  step(0);  // the power of 2.3 is seen from the next tick on
  host.press(Key::Space);
  step(0);
  host.release(Key::Space);
  EXPECT_EQ(w.jumpTicks, 34);
  // With the clock at 0 the hover wobble sin(t / 57) / 100 is 0.
  for (int i = 0; i < 34; ++i) {
    const float y = w.player.y;
    step(0);
    EXPECT_NEAR(y - w.player.y, 0.092, 1e-5) << i;
  }
  const float top = w.player.y;
  for (int i = 0; i < 20; ++i) step(0);
  EXPECT_EQ(w.player.y, top);  // hovering: no fall
  host.release(Key::LeftCtrl);
  step(0);
  step(0);
  EXPECT_NEAR(w.player.y - top, 0.04, 1e-5);  // falling again
}

TEST_F(PlayerTest, TheHoverWobblesWithTheClock) {
  w.player.y = -1;
  w.vectorPower = 2.3;
  host.press(Key::LeftCtrl);
  const uint32_t t = 90;  // sin(90 / 57) / 100
  step(t);
  EXPECT_NEAR(w.player.y, -1 + std::sin(90 / 57.0) / 100, 1e-6);
}

TEST_F(PlayerTest, SpaceInTheAirDoesNothingButWorksFromACrouch) {
  w.player.y = -0.3f;
  w.jumpTicks = -4;
  host.press(Key::Space);
  const Vector3 before = eye();
  updatePlayerControl(w, game.arenaSize(), w.player, w.cameraYaw, w.cameraPitch);
  EXPECT_EQ(w.jumpTicks, -4);
  EXPECT_EQ(eye().y, before.y);
  EXPECT_EQ(eye().z, before.z);
  // Crouching: Z drops the eye, the floor step of the next tick lifts it before the keys.
  w.player.y = 0;
  host.release(Key::Space);
  host.press(Key::Z);
  step();
  EXPECT_EQ(w.player.y, 0.25f);
  host.press(Key::Space);
  host.release(Key::Z);
  step();
  EXPECT_EQ(w.jumpTicks, 15);
  EXPECT_FLOAT_EQ(w.player.y, -0.04f);
}

TEST_F(PlayerTest, ARollTakes36TicksAndStepsSideways) {
  host.press(Key::LeftShift);
  host.press(Key::Q);
  step();
  host.releaseAll();
  ASSERT_EQ(w.rollDir, 1);
  const Vector3 start = eye();
  int ticks = 0;
  while (w.rollDir != 0 && ticks < 100) {
    step();
    ++ticks;
  }
  EXPECT_EQ(ticks, 36);
  EXPECT_EQ(w.player.rollAngle, 0);
  // Q rolls to the left: 36 steps of 0.05 toward -x at yaw 0.
  EXPECT_NEAR(eye().x - start.x, -1.8, 1e-4);
  EXPECT_NEAR(eye().z - start.z, 0, 1e-4);
}

TEST_F(PlayerTest, ShiftWithQAndERollsRightWithoutShiftTiltsRight) {
  host.press(Key::Q);
  host.press(Key::E);
  step();
  EXPECT_EQ(w.rollDir, 0);
  // At the origin with level angles the view is only the tilt of +40 degrees.
  const Matrix tilt = matrixRotationZ(40 / 57.0f);
  EXPECT_NEAR(w.viewMatrix._12, tilt._12, 1e-6);
  EXPECT_NEAR(w.viewMatrix._11, tilt._11, 1e-6);
  host.press(Key::LeftShift);
  step();
  EXPECT_EQ(w.rollDir, -1);
}

TEST_F(PlayerTest, PushingThePitchPastTheLimitWhileRisingTurnsA27TickSomersault) {
  host.press(Key::Space);
  step();
  host.release(Key::Space);
  // Look hard down while rising: the pitch is clamped and a forward somersault begins at -90.
  Point c = game.panelCentre();
  host.moveCursor({c.x, c.y + 200});
  step();
  EXPECT_EQ(w.cameraPitch, 90);
  EXPECT_EQ(w.flipDir, -1);
  EXPECT_EQ(w.player.flipAngle, -90);
  int ticks = 0;
  while (w.flipDir != 0 && ticks < 100) {
    step();
    ++ticks;
  }
  EXPECT_EQ(ticks, 27);
  EXPECT_EQ(w.cameraPitch, 0);
  EXPECT_EQ(w.player.flipAngle, 0);
}

TEST_F(PlayerTest, ASomersaultFromLevelTakes36TicksAndTurnsTheView) {
  w.flipDir = 1;  // as a shot knocks the player down
  int ticks = 0;
  while (w.flipDir != 0 && ticks < 100) {
    step();
    ++ticks;
    if (ticks == 18) {
      // Half way (180 degrees) the camera is upside down.
      EXPECT_LT(w.viewMatrix._22, -0.99f);
    }
  }
  EXPECT_EQ(ticks, 36);
}

TEST_F(PlayerTest, PushingThePitchPastTheLimitOnTheGroundOnlyClampsIt) {
  Point c = game.panelCentre();
  host.moveCursor({c.x, c.y - 400});
  step();
  EXPECT_EQ(w.cameraPitch, -90);
  EXPECT_EQ(w.flipDir, 0);
}

TEST_F(PlayerTest, MouseLookTurnsHalfADegreePerPixelAndPutsTheCursorBack) {
  const Point c = game.panelCentre();
  w.mouseDx = 3;
  host.moveCursor({c.x + 20, c.y + 10});
  step();
  EXPECT_FLOAT_EQ(w.cameraYaw, 10);
  EXPECT_FLOAT_EQ(w.cameraPitch, 5);
  EXPECT_FLOAT_EQ(w.mouseDx, 2 + 20);
  EXPECT_FLOAT_EQ(w.mouseDy, 10);
  ASSERT_FALSE(host.warps.empty());
  EXPECT_EQ(host.warps.back().x, c.x);
  EXPECT_EQ(host.warps.back().y, c.y);
}

TEST_F(PlayerTest, WithTheMouseStillTheSmoothedMovementDecaysByOneAndAHalf) {
  w.mouseDx = 30;
  w.mouseDy = -45;
  for (float expected : {20.0f, 13.333333f, 8.888889f}) {
    step();
    EXPECT_NEAR(w.mouseDx, expected, 1e-4);
  }
  EXPECT_NEAR(w.mouseDy, -45 / 3.375, 1e-4);
  EXPECT_EQ(w.cameraYaw, 0);
  EXPECT_EQ(w.cameraPitch, 0);
}

// The cursor is put back on a whole pixel; the centre it is measured from is that same pixel.
TEST_F(PlayerTest, OnAPanelOfOddSizeTheViewStaysStillWithNoInput) {
  for (const Size odd : {Size{1023, 767}, Size{1001, 701}, Size{1024, 701}, Size{1, 1}}) {
    host.setBounds(Component::Panel1, {0, 0, odd.width, odd.height});
    step();  // the first tick puts the cursor on the centre of this arena
    const float yaw0 = w.cameraYaw, pitch0 = w.cameraPitch;
    for (int i = 0; i < 10; ++i) step();
    EXPECT_EQ(w.cameraYaw, yaw0) << odd.width << " x " << odd.height;
    EXPECT_EQ(w.cameraPitch, pitch0) << odd.width << " x " << odd.height;
    EXPECT_EQ(host.warps.back().x, host.arenaOrigin().x + odd.width / 2);
    EXPECT_EQ(host.warps.back().y, host.arenaOrigin().y + odd.height / 2);
  }
}

TEST_F(PlayerTest, AtTheDefaultOptionsTheLookTurnsExactlyHalfADegreePerPixel) {
  ASSERT_EQ(w.mouseSensitivity, 1.0);
  ASSERT_FALSE(w.invertLook);
  const Point c = game.panelCentre();
  for (const int pixels : {1, -3, 7, 101}) {
    w.cameraYaw = w.cameraPitch = 0;
    host.moveCursor({c.x + pixels, c.y - pixels});
    step();
    EXPECT_EQ(w.cameraYaw, static_cast<float>(pixels * 0.5));
    EXPECT_EQ(w.cameraPitch, static_cast<float>(-pixels * 0.5));
  }
}

TEST_F(PlayerTest, SensitivityScalesTheLookAndInversionTurnsThePitchOnly) {
  const Point c = game.panelCentre();
  w.mouseSensitivity = 2.5;
  w.invertLook = true;
  host.moveCursor({c.x + 8, c.y + 4});
  step();
  EXPECT_FLOAT_EQ(w.cameraYaw, 10);
  EXPECT_FLOAT_EQ(w.cameraPitch, -5);
  // The vectors still bend with the movement as the hand made it.
  EXPECT_FLOAT_EQ(w.mouseDx, 8);
  EXPECT_FLOAT_EQ(w.mouseDy, 4);
}

// The look rule is one function: the tick turns by it, and a picture drawn before the next tick
// turns by it too. What it says the next tick will take, the next tick takes, to the view.
TEST_F(PlayerTest, TheTurnSinceTheTickIsTheTurnTheNextTickTakesAndTheViewItBuilds) {
  struct Case {
    double sensitivity;
    bool invert;
    int dx, dy;
    float pitch;
    double yawTurn, pitchTurn;
  } cases[] = {
      {1.0, false, 20, 10, 0, 10, 5},  {1.0, false, -7, -3, 0, -3.5, -1.5},
      {2.5, true, 8, 4, 0, 10, -5},    {0.1, false, 0, 30, 0, 0, 1.5},
      {1.0, false, 3, 30, 85, 1.5, 5},  // held at looking straight down
      {1.0, true, 0, 40, -80, 0, -10},  // and straight up
  };
  const Point c = game.panelCentre();
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "sensitivity " << k.sensitivity << " invert " << k.invert
                                    << " move " << k.dx << "," << k.dy << " pitch " << k.pitch);
    w.mouseSensitivity = k.sensitivity;
    w.invertLook = k.invert;
    w.cameraYaw = 30;
    w.cameraPitch = k.pitch;
    host.moveCursor(c);
    step();
    const Matrix before = w.viewMatrix;
    const CameraLook look{w.cameraYaw, w.cameraPitch, 0, true};

    const LookTurn rule = lookTurn(w, k.dx, k.dy);
    EXPECT_DOUBLE_EQ(rule.yawDegrees, k.dx * 0.5 * k.sensitivity);
    EXPECT_DOUBLE_EQ(rule.pitchDegrees, (k.invert ? -k.dy : k.dy) * 0.5 * k.sensitivity);
    host.moveCursor({c.x + k.dx, c.y + k.dy});
    const LookTurn since = lookSinceTick(w, host.cursorPos(), game.arenaSize());
    EXPECT_NEAR(since.yawDegrees, k.yawTurn, 1e-9);
    EXPECT_NEAR(since.pitchDegrees, k.pitchTurn, 1e-9);

    step();
    EXPECT_NEAR(w.cameraYaw, 30 + since.yawDegrees, 1e-4);
    EXPECT_NEAR(w.cameraPitch, k.pitch + since.pitchDegrees, 1e-4);
    const Matrix drawn = turnedView(before, look, since.yawDegrees, since.pitchDegrees);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&drawn._11)[i], (&w.viewMatrix._11)[i], 1e-5);
  }
}

struct MoveCase {
  Key key;
  float yawDegrees;
  float dx, dz;  // the eye's move in the world
};

class PlayerMoves : public PlayerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PlayerMoves, EachKeyStepsAFiftiethOfAUnit) {
  const MoveCase c = GetParam();
  w.cameraYaw = c.yawDegrees;
  host.press(c.key);
  const Vector3 start = eye();
  step();
  EXPECT_NEAR(eye().x - start.x, c.dx, 1e-3);
  EXPECT_NEAR(eye().z - start.z, c.dz, 1e-3);
}

// Yaw 0 looks along +z; 57 x 1.57 degrees is the game's quarter turn, looking along +x.
INSTANTIATE_TEST_SUITE_P(Keys, PlayerMoves,
                         ::testing::Values(MoveCase{Key::W, 0, 0, 0.05f},
                                           MoveCase{Key::S, 0, 0, -0.05f},
                                           MoveCase{Key::D, 0, 0.05f, 0},
                                           MoveCase{Key::A, 0, -0.05f, 0},
                                           MoveCase{Key::W, 57 * 1.57f, 0.05f, 0},
                                           MoveCase{Key::D, 57 * 1.57f, 0, -0.05f}));

TEST_F(PlayerTest, TheFootstepSoundsOnlyOnTheGroundAndOnMultiplesOf20) {
  host.press(Key::W);
  step(1000);
  EXPECT_EQ(stepsCount("step.wav"), 1);
  // Heard from where the player stood before the step.
  ASSERT_EQ(audio.plays.size(), 1u);
  EXPECT_NEAR(audio.plays[0].position.z, 0, 1e-6);
  EXPECT_TRUE(audio.plays[0].positioned);
  step(1001);
  step(1010);
  EXPECT_EQ(stepsCount("step.wav"), 1);
  step(1020);
  EXPECT_EQ(stepsCount("step.wav"), 2);
  // In the air: no step.
  w.player.y = -1;
  w.jumpTicks = 100;
  step(1040);
  EXPECT_EQ(stepsCount("step.wav"), 2);
}

TEST_F(PlayerTest, TheButtonsSeeTheVectorPowerOfThePreviousTick) {
  // Ctrl up: the left button punches; the right button does nothing.
  host.press(Key::LeftButton);
  host.press(Key::RightButton);
  host.press(Key::LeftCtrl);
  step();
  EXPECT_EQ(w.punchActive, 1.0);
  EXPECT_EQ(w.leftVectorBoost, 0);
  EXPECT_EQ(w.rightVectorBoost, 0);
  EXPECT_EQ(w.vectorPower, 2.3);
  // Ctrl was down on the previous tick: the buttons drive the vectors.
  w.punchActive = 0;
  step();
  EXPECT_EQ(w.punchActive, 0);
  EXPECT_EQ(w.leftVectorBoost, 1.0);
  EXPECT_EQ(w.rightVectorBoost, 1.0);
  // Released: everything drops, and a landed punch is forgotten.
  w.punchLanded = 1;
  host.releaseAll();
  step();
  EXPECT_EQ(w.leftVectorBoost, 0);
  EXPECT_EQ(w.rightVectorBoost, 0);
  EXPECT_EQ(w.punchLanded, 0);
  EXPECT_EQ(w.vectorPower, 1.0);
}

TEST_F(PlayerTest, TheCameraSitsAtTheEyeAndLooksAlongTheHeading) {
  w.player = PlayerPose{-2, -0.5f, -3};
  w.cameraYaw = 57 * 0.5f;  // half a radian in the game's degrees
  w.cameraPitch = 57 * 0.3f;
  w.jumpTicks = 1000;  // keep the height for this check
  updatePlayerControl(w, game.arenaSize(), w.player, w.cameraYaw, w.cameraPitch);
  const Matrix camera = matrixInverse(w.viewMatrix);
  EXPECT_NEAR(camera._41, 2, 1e-5);
  EXPECT_NEAR(camera._42, 0.5, 1e-5);
  EXPECT_NEAR(camera._43, 3, 1e-5);
  // Forward is the third row: along the heading, tipped down by the pitch.
  EXPECT_NEAR(camera._31, std::sin(0.5) * std::cos(0.3), 1e-5);
  EXPECT_NEAR(camera._32, -std::sin(0.3), 1e-5);
  EXPECT_NEAR(camera._33, std::cos(0.5) * std::cos(0.3), 1e-5);
  EXPECT_EQ(game.device->transforms[TransformState::View]._41, w.viewMatrix._41);
}

// Sounds that happen to the player are heard where it stands, with the listener beside it, so a
// walk anywhere in the arena sounds the same. Gunshots stay at the shooter.
TEST(PlayerSound, StepsSlapsAndBlowsAreHeardAtThePlayerAndTheListenerFollowsEveryTick) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  RecordingAudioBackend& audio = game.audio;
  game.form->Button9Click();  // a server with no peer: nobody shoots or strikes
  game.form->Panel1Click();
  audio.clearRecords();
  auto eye = [&] { return Vector3{-w.player.x, -w.player.y, -w.player.z}; };
  auto heardAtPlayer = [&](const RecordingAudioBackend::Play& p, const Vector3& at) {
    EXPECT_TRUE(p.positioned) << p.file;
    EXPECT_FLOAT_EQ(p.position.x, at.x) << p.file;
    EXPECT_FLOAT_EQ(p.position.z, at.z) << p.file;
    EXPECT_FLOAT_EQ(p.listener.x, at.x) << p.file;
    EXPECT_FLOAT_EQ(p.listener.z, at.z) << p.file;
  };
  // Walking straight ahead for 200 ticks: every footstep is heard right at the player.
  game.host.press(Key::W);
  int steps = 0;
  for (uint32_t t = 1000; t < 1000 + 200 * 10; t += 10) {
    const Vector3 before = eye();
    const size_t plays = audio.plays.size();
    game.tick(t);
    for (size_t k = plays; k < audio.plays.size(); ++k) {
      if (audio.plays[k].file != "step.wav") continue;
      ++steps;
      heardAtPlayer(audio.plays[k], before);
    }
  }
  game.host.releaseAll();
  EXPECT_EQ(steps, 100);
  EXPECT_GT(eye().z, -7 + 9.9);
  // The slap and the blow are heard at the player too.
  for (auto play : {+[](World& world) { playSlap(world); },
                    +[](World& world) {
                      Blow blow;
                      blow.damage = 1;
                      strikePlayer(world, blow);
                    }}) {
    w.player.x = 3;
    w.player.z = -12;
    const size_t plays = audio.plays.size();
    play(w);
    ASSERT_EQ(audio.plays.size(), plays + 1);
    heardAtPlayer(audio.plays.back(), {-3, 0, 12});
  }
  // With nothing played, the listener still goes with the player.
  w.player.x = 5;
  w.player.z = 5;
  game.tick(3001);
  w.shotSound->BufferParam()->SetPosition({1, 0, 1});
  w.soundListener->CommitDeferredSettings();
  w.shotSound->Play();
  EXPECT_FLOAT_EQ(audio.plays.back().listener.x, -5);
  EXPECT_FLOAT_EQ(audio.plays.back().listener.z, -5);
  EXPECT_FLOAT_EQ(audio.plays.back().position.x, 1);
}

// The listener's move is heard at the tick it is made, not at the next play: a shot still
// sounding stays where it was fired while the player walks away from it.
TEST(PlayerSound, EveryTickCommitsTheListenerWithOrWithoutASoundPlaying) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  RecordingAudioBackend& audio = game.audio;
  game.form->Button9Click();  // a server with no peer: nobody shoots or strikes
  game.form->Panel1Click();
  for (const bool sounding : {false, true}) {
    SCOPED_TRACE(sounding ? "a shot sounding" : "silence");
    audio.endAllPlays();
    if (sounding) {
      w.shotSound->BufferParam()->SetPosition({0, 0, 20});
      w.soundListener->CommitDeferredSettings();
      w.shotSound->Play();
    }
    const size_t plays = audio.plays.size();
    for (const float z : {-1.0f, -2.0f, -3.0f}) {
      w.player.x = 2;
      w.player.z = z;
      const int32_t commits = audio.listenerCommits();
      game.tick(5000 + static_cast<uint32_t>(-z) * 30);
      EXPECT_EQ(audio.listenerCommits(), commits + 1);
      EXPECT_FLOAT_EQ(audio.committedListener().x, -w.player.x);
      EXPECT_FLOAT_EQ(audio.committedListener().z, -w.player.z);
      EXPECT_FLOAT_EQ(audio.committedListener().z, -z);
    }
    EXPECT_EQ(audio.plays.size(), plays) << "no play was needed for it";
  }
}

}  // namespace
}  // namespace kestrane
