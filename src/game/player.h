// The local player: motions under way, keyboard and mouse, and the camera.
#pragma once

#include "base/host.h"

namespace kestrane {

struct World;
struct PlayerPose;

// Somersault, roll, jump, hover and floor, carried on from earlier ticks.
void advancePlayerMotion(World& w);
// Mouse look (the pointer is read against, and put back at, the centre of an arena of that size),
// keys, button states and the view matrix. Always returns true.
bool updatePlayerControl(World& w, Size arena, PlayerPose& pose, float& yaw, float& pitch);
// The player's health counter: the health to the nearest integer, halves to even.
void showPlayerHealth(World& w);

}  // namespace kestrane
