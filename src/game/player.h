// The local player: motions under way, keyboard and mouse, and the camera.
#pragma once

#include <optional>

#include "base/d3dmath.h"
#include "base/device.h"
#include "base/host.h"

namespace kestrane {

struct World;
struct PlayerPose;
class TSound3DItem;

// Somersault, roll, jump, hover and floor, carried on from earlier ticks.
void advancePlayerMotion(World& w);
// Where the pointer is put back on an arena of that size, so that it reads as no movement.
Point arenaCentre(Size arena);
// The look rule: how far a pointer's motion of (dx, dy) pixels turns the view, with the player's
// sensitivity and inverted look. The tick turns by it, and so does a picture drawn between ticks.
LookTurn lookTurn(const World& w, double dx, double dy);
// The turn the next tick will take from the pointer at `cursor` on an arena of that size, the
// pitch held at its limits as the tick holds it.
LookTurn lookSinceTick(const World& w, Point cursor, Size arena);
// Mouse look (the pointer is read against, and put back at, the centre of an arena of that size),
// keys, button states and the view matrix. Always returns true.
bool updatePlayerControl(World& w, Size arena, PlayerPose& pose, float& yaw, float& pitch);
// Where the player's eye is in the world (the record keeps it negated).
Vector3 playerEye(const World& w);
// Sound is heard from where the player stands. The listener goes with the player every tick,
// committed at once.
void moveListenerToPlayer(World& w);
// A sound that happens to the player (a step, a slap, a blow) plays where the player stands,
// with the listener there too, so it sounds the same wherever the player is.
void playAtPlayer(World& w, TSound3DItem* sound);
// The player's health counter: the health to the nearest integer, halves to even.
void showPlayerHealth(World& w);

// A blow that lands on the player, and what it does beyond the damage.
struct Blow {
  float damage = 0;
  // How far it pushes the player back against the view direction; none for the peer's tip.
  std::optional<double> pushBack;
  // A bullet's knock-down also ends the climb of a jump under way.
  bool endsJump = false;
  // The peer's vectors show the counters themselves, contact by contact.
  bool showsHealth = true;
};
// The player struck: the hit sound, the damage, both vectors collapse, the push back and, when
// the blow comes in the air, the fall to the floor into a backward somersault. True when it
// knocked the player down.
bool strikePlayer(World& w, const Blow& blow);

}  // namespace kestrane
