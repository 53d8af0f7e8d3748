// Every body other than the local player and the duel gunman: the plain units (gunman clones),
// the rival, the subject and the remote player, and the geometry they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/unit.h"

namespace kestrane {

struct World;

// Fill a unit: nextBullet 1, firePause 100 + randomInt(30), then the numbers. initUnit also
// creates and loads the unit's own animated model.
void initUnit(World& w, tunit& unit, int32_t frameCount, const std::string& prefix, float health,
              float x, float y, float z, float facing);
void initUnitShared(World& w, tunit& unit, tanimodel* model, float health, float x, float y,
                    float z, float facing);

// Heading in the ground plane from the player's world position to (px, pz): none when they
// share the same z. `raw` is the arctangent before the half-turn correction.
struct Bearing {
  double bearing = 0;
  double raw = 0;
};
std::optional<Bearing> bearingFromPlayer(const World& w, float px, float pz);
// Up to 20/57 radians either way, one draw: the error on every heading a body picks and on
// every knock direction, so that no two are ever quite the same.
double scatter(World& w);

// Draws a position outside the arena disc a tenth of its overshoot back toward the centre.
void pullInsideArena(float& x, float& z);
void knockBackGlide(tunit& unit, double decrement);
// The duel gunman's and the rival's glide: a step of 10 / left^2 along `direction`, z first.
void glideAlong(float& x, float& z, double direction, double left);
// Their walk: a thirtieth of a unit times `speed` along `heading`, x first.
void walkAlong(float& x, float& z, double heading, double speed);
void settle(tunit& unit, float fallStep);
// The world transform a body model is drawn with: upright, turned, scaled, moved.
Matrix unitPose(float x, float y, float z, double heading);
// Draws a living body's current frame, turned toward the player when `turns`: its facing keeps
// the raw arctangent and the drawing takes the bearing. Without a bearing (or when it does not
// turn) the stored facing serves.
void drawLivingBody(World& w, tunit& body, bool turns = true);
// Draws a fallen body: its death frame, with its stored facing.
void drawFallenBody(World& w, const tunit& body);

}  // namespace kestrane
