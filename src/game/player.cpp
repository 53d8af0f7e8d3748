#include "game/player.h"
#include "app/world.h"

namespace kestrane {

void advancePlayerMotion(World&) {}
bool updatePlayerControl(World&, PlayerPose&, float&, float&) { return true; }

}  // namespace kestrane
