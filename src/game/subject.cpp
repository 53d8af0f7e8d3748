#include "game/subject.h"

#include "base/world.h"
#include "game/unit.h"

namespace kestrane {

namespace {

// Lighter than a gunman: it drifts down slowly once let go, and a glide lasts longer.
constexpr float kSubjectFallStep = 0.09f;
constexpr double kSubjectGlideDecrement = 0.5;

}  // namespace

void updateSubject(World& w, tsubject& subject) {
  settle(subject, kSubjectFallStep);
  if (!(subject.health > 0)) {
    drawFallenBody(w, subject);
    return;
  }
  pullInsideArena(subject.x, subject.z);
  knockBackGlide(subject, kSubjectGlideDecrement);
  // While carried it turns to face away from the player; at rest it keeps its stored facing.
  drawLivingBody(w, subject, subject.held);
}

}  // namespace kestrane
