#include "game/player.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/udxaudio.h"
#include "base/host.h"
#include "base/numeric.h"
#include "base/world.h"
#include "game/vectors.h"

namespace kestrane {

namespace {

// Somersaults and rolls turn 10 degrees a tick and end at a full turn.
constexpr float kTurnStep = 10.0f;
constexpr float kFullTurn = 360.0f;
// A roll's sideways step per tick.
constexpr double kRollStep = 0.05;
// Jump: rise per tick (times the vector power), the forward leap of each rising tick, the fall.
constexpr double kJumpRise = 0.04;
constexpr double kJumpLeap = 0.09;
constexpr double kFall = 0.04;
constexpr double kJumpTicks = 15.0;
// Hovering with the vectors out: a slow sine wobble of at most a hundredth per tick.
constexpr double kHoverWobble = 100.0;

// Walking step per tick, and the keys' other numbers.
constexpr double kStep = 0.05;
constexpr float kCrouchDrop = 0.25f;
constexpr float kLeanDegrees = 40.0f;
constexpr double kHeadBobFrequency = 5.0;
constexpr uint32_t kFootstepEveryMs = 20;
// The vector power: 2.3 while the left Ctrl key holds the vectors out.
constexpr double kVectorsOutPower = 2.3;
constexpr double kVectorsInPower = 1.0;

// Mouse look: the smoothed movement decays by 1.5 a tick; half a degree per pixel.
constexpr double kMouseDecay = 1.5;
constexpr double kDegreesPerPixel = 0.5;
// Looking straight up or down is as far as the pitch goes.
constexpr float kPitchLimit = 90.0f;
// A blow knocks the player down when the eye is more than half a unit above the floor (the
// record keeps the height negated).
constexpr float kAirborneBelow = -0.5f;

void playHeardAt(World& w, TSound3DItem* sound, const Vector3& at) {
  if (!sound) return;
  sound->BufferParam()->SetPosition(at);
  if (w.soundListener) {
    w.soundListener->ListenerParam()->SetPosition(at);
    w.soundListener->CommitDeferredSettings();
  }
  sound->Play();
}

bool isPowerPlain(const World& w) {
  return w.vectorPower == kVectorsInPower;
}

// Moves the negated position forward (along the heading) by d.
void moveForward(PlayerPose& pose, double yaw, double d) {
  pose.x = static_cast<float>(pose.x - std::sin(yaw) * d);
  pose.z = static_cast<float>(pose.z - std::cos(yaw) * d);
}

}  // namespace

void advancePlayerMotion(World& w) {
  PlayerPose& p = w.player;
  const double yaw = w.cameraYaw / kDegreesPerRadian;

  // Somersault. A finished one also levels the view.
  if (w.flipDir == 1) {
    p.flipAngle = p.flipAngle + kTurnStep;
    if (p.flipAngle == kFullTurn) {
      p.flipAngle = 0;
      w.cameraPitch = 0;
      w.flipDir = 0;
    }
  }
  if (w.flipDir == -1) {
    p.flipAngle = p.flipAngle - kTurnStep;
    if (p.flipAngle == -kFullTurn) {
      p.flipAngle = 0;
      w.cameraPitch = 0;
      w.flipDir = 0;
    }
  }

  // Roll, stepping sideways as it turns.
  if (w.rollDir == -1) {
    p.rollAngle = p.rollAngle + kTurnStep;
    p.x = static_cast<float>(p.x - std::cos(yaw) * kRollStep);
    p.z = static_cast<float>(p.z + std::sin(yaw) * kRollStep);
    if (p.rollAngle == kFullTurn) {
      p.rollAngle = 0;
      w.rollDir = 0;
    }
  }
  if (w.rollDir == 1) {
    p.rollAngle = p.rollAngle - kTurnStep;
    p.x = static_cast<float>(p.x + std::cos(yaw) * kRollStep);
    p.z = static_cast<float>(p.z - std::sin(yaw) * kRollStep);
    if (p.rollAngle == -kFullTurn) {
      p.rollAngle = 0;
      w.rollDir = 0;
    }
  }

  // Jump: rise with a forward leap, then fall, except while the vectors hold the player up.
  w.jumpTicks = w.jumpTicks - 1;
  if (w.jumpTicks >= 0) {
    p.y = static_cast<float>(p.y - kJumpRise * w.vectorPower);
    moveForward(p, yaw, kJumpLeap);
  } else if (isPowerPlain(w)) {
    p.y = static_cast<float>(p.y + kFall);
  }

  // Hover.
  if (!isPowerPlain(w) && p.y != 0) {
    const double t = w.host->tickCount();
    p.y = static_cast<float>(p.y + std::sin(t / kDegreesPerRadian) / kHoverWobble);
  }

  // Floor.
  if (p.y > 0) {
    p.y = 0;
    w.jumpTicks = 0;
  }
}

Point arenaCentre(Size arena) {
  return {arena.width / 2, arena.height / 2};
}

LookTurn lookTurn(const World& w, double dx, double dy) {
  // The player's sensitivity scales the look only; the vectors bend with the raw movement.
  const double degreesPerPixel = kDegreesPerPixel * w.mouseSensitivity;
  return {dx * degreesPerPixel, (w.invertLook ? -dy : dy) * degreesPerPixel};
}

LookTurn lookSinceTick(const World& w, Point cursor, Size arena) {
  const Point centre = arenaCentre(arena);
  LookTurn turn = lookTurn(w, cursor.x - centre.x, cursor.y - centre.y);
  const double pitch =
      std::clamp(w.cameraPitch + turn.pitchDegrees, -double(kPitchLimit), double(kPitchLimit));
  turn.pitchDegrees = pitch - w.cameraPitch;
  return turn;
}

bool updatePlayerControl(World& w, Size arena, PlayerPose& pose, float& yawDegrees,
                         float& pitchDegrees) {
  Host& host = *w.host;
  float lean = 0;

  // 1. Mouse look: read how far the cursor left the arena's centre, then put it back.
  w.cursorPos = host.cursorPos();
  // The centre is the whole pixel the cursor is put back on: on an arena of odd size a centre
  // half a pixel away would read as a movement every tick, and the view would turn by itself.
  const Point centre = arenaCentre(arena);
  const double rawDx = w.cursorPos.x - centre.x;
  const double rawDy = w.cursorPos.y - centre.y;
  w.mouseDx = static_cast<float>(w.mouseDx / kMouseDecay + rawDx);
  w.mouseDy = static_cast<float>(w.mouseDy / kMouseDecay + rawDy);
  const LookTurn turn = lookTurn(w, rawDx, rawDy);
  yawDegrees = static_cast<float>(yawDegrees + turn.yawDegrees);
  pitchDegrees = static_cast<float>(pitchDegrees + turn.pitchDegrees);
  host.setCursorPos(centre);

  // 2. Keys, in this order.
  const double yaw = yawDegrees / kDegreesPerRadian;
  if (host.keyDown(Key::D)) {
    pose.x = static_cast<float>(pose.x - std::cos(yaw) * kStep);
    pose.z = static_cast<float>(pose.z + std::sin(yaw) * kStep);
  }
  if (host.keyDown(Key::A)) {
    pose.x = static_cast<float>(pose.x + std::cos(yaw) * kStep);
    pose.z = static_cast<float>(pose.z - std::sin(yaw) * kStep);
  }
  if (host.keyDown(Key::W)) {
    if (pose.y == 0 && host.tickCount() % kFootstepEveryMs == 0)
      playHeardAt(w, w.stepSound, {-pose.x, -pose.y, -pose.z});
    lean = static_cast<float>(std::sin(kHeadBobFrequency * pose.z) +
                              std::sin(kHeadBobFrequency * pose.x));
    moveForward(pose, yaw, kStep);
  }
  if (host.keyDown(Key::LeftShift)) {
    if (host.keyDown(Key::Q)) w.rollDir = 1;
    if (host.keyDown(Key::E)) w.rollDir = -1;
  }
  if (host.keyDown(Key::S)) {
    pose.x = static_cast<float>(pose.x + std::sin(yaw) * kStep);
    pose.z = static_cast<float>(pose.z + std::cos(yaw) * kStep);
  }
  if (host.keyDown(Key::Space) && pose.y == 0) {
    moveForward(pose, yaw, kStep);
    w.jumpTicks = roundHalfEven(kJumpTicks * w.vectorPower);
    pose.y = static_cast<float>(pose.y - kJumpRise);
  }
  if (host.keyDown(Key::Z)) pose.y = kCrouchDrop;
  if (host.keyDown(Key::Q)) lean = -kLeanDegrees;
  if (host.keyDown(Key::E)) lean = kLeanDegrees;

  // The buttons see the vector power of the previous tick: Ctrl is read last.
  const bool leftButton = host.keyDown(Key::LeftButton);
  if (!leftButton) w.punchLanded = 0;
  if (!leftButton) {
    w.leftVectorBoost = 0;
    w.punchActive = 0;
  } else if (isPowerPlain(w)) {
    w.punchActive = 1.0;
  } else {
    w.leftVectorBoost = 1.0;
  }
  if (!host.keyDown(Key::RightButton)) {
    w.rightVectorBoost = 0;
  } else if (!isPowerPlain(w)) {
    w.rightVectorBoost = 1.0;
  }
  w.vectorPower = host.keyDown(Key::LeftCtrl) ? kVectorsOutPower : kVectorsInPower;

  // 3. The view: translate, then yaw, then pitch (or the somersault), then the tilt.
  w.viewMatrix = matrixTranslation(pose.x, pose.y, pose.z);
  if (pitchDegrees > kPitchLimit) {
    pitchDegrees = kPitchLimit;
    // Looking straight down while still rising turns the jump into a somersault.
    if (w.jumpTicks > 0) {
      w.flipDir = -1;
      pose.flipAngle = -kPitchLimit;
    }
  }
  if (pitchDegrees < -kPitchLimit) {
    pitchDegrees = -kPitchLimit;
    if (w.jumpTicks > 0) {
      w.flipDir = 1;
      pose.flipAngle = kPitchLimit;
    }
  }
  const float pitch = static_cast<float>(pitchDegrees / kDegreesPerRadian);
  const Matrix pitchTurn =
      w.flipDir != 0 ? matrixRotationX(static_cast<float>(pose.flipAngle / kDegreesPerRadian))
                     : matrixRotationX(-pitch);
  const Matrix yawTurn = matrixRotationY(static_cast<float>(-(yawDegrees / kDegreesPerRadian)));
  const float tiltAngle =
      static_cast<float>((w.rollDir != 0 ? pose.rollAngle : lean) / kDegreesPerRadian);
  const Matrix view =
      matrixMultiply(matrixMultiply(yawTurn, pitchTurn), matrixRotationZ(tiltAngle));
  w.viewMatrix = matrixMultiply(w.viewMatrix, view);
  w.device->setTransform(TransformState::View, w.viewMatrix);
  w.device->setLook({yawDegrees, pitchDegrees, tiltAngle, w.flipDir == 0});
  return true;
}

void moveListenerToPlayer(World& w) {
  if (!w.soundListener) return;
  w.soundListener->ListenerParam()->SetPosition(playerEye(w));
  // Committed now, not at the next play: a sound already playing keeps its place in the world
  // while the player walks past it.
  w.soundListener->CommitDeferredSettings();
}

Vector3 playerEye(const World& w) {
  return {-w.player.x, -w.player.y, -w.player.z};
}

void playAtPlayer(World& w, TSound3DItem* sound) {
  playHeardAt(w, sound, playerEye(w));
}

bool strikePlayer(World& w, const Blow& blow) {
  playAtPlayer(w, w.hitSound);
  w.playerHealth = w.playerHealth - blow.damage;
  collapsePlayerVectors(w);
  if (blow.pushBack) {
    const double yaw = w.cameraYaw / kDegreesPerRadian;
    w.player.x = static_cast<float>(w.player.x + std::sin(yaw) * *blow.pushBack);
    w.player.z = static_cast<float>(w.player.z + std::cos(yaw) * *blow.pushBack);
  }
  const bool knockedDown = w.player.y < kAirborneBelow;
  if (knockedDown) {
    w.player.y = 0;
    if (blow.endsJump) w.jumpTicks = 0;
    w.flipDir = 1;
  }
  if (blow.showsHealth) showPlayerHealth(w);
  return knockedDown;
}

void showPlayerHealth(World& w) {
  w.host->setCounterText(Counter::Player, std::to_string(roundHalfEven(w.playerHealth)));
}

}  // namespace kestrane
