#include "game/subject.h"

#include "base/world.h"
#include "game/unit.h"
#include "render/model.h"

namespace kestrane {

namespace {

// Lighter than a gunman: it drifts down slowly once let go, and a glide lasts longer.
constexpr float kSubjectFallStep = 0.09f;
constexpr double kSubjectGlideDecrement = 0.5;

void drawDeathFrame(World& w, tanimodel& model) {
  if (model.frameCount < 0 || model.frameCount > kMaxAnimationFrames) return;
  drawModel(*w.device, model.frames[static_cast<size_t>(model.frameCount)]);
}

}  // namespace

void updateSubject(World& w, tsubject& subject) {
  settle(subject, kSubjectFallStep);
  if (!(subject.health > 0)) {
    w.device->setTransform(TransformState::World,
                           unitPose(subject.x, subject.y, subject.z, subject.facing));
    if (subject.model) drawDeathFrame(w, *subject.model);
    return;
  }
  pullInsideArena(subject.x, subject.z);
  knockBackGlide(subject, kSubjectGlideDecrement);
  // While carried it turns to face away from the player; at rest it keeps its stored facing.
  double heading = subject.facing;
  if (subject.held) {
    if (const auto b = bearingFromPlayer(w, subject.x, subject.z)) {
      subject.facing = static_cast<float>(b->raw);
      heading = b->bearing;
    }
  }
  w.device->setTransform(TransformState::World, unitPose(subject.x, subject.y, subject.z, heading));
  if (subject.model) drawAnimation(*w.device, *subject.model);
}

}  // namespace kestrane
