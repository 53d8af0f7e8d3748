#include "game/gunman.h"
#include "app/world.h"

namespace kestrane {

void updateGunmanUnit(World&, tunit&) {}
void fireGunmanVolley(World&) {}
void flyGunmanBullets(World&) {}
Matrix captureAim(World& w) { return w.viewMatrix; }
void shotHitsPlayer(World&, float) {}

}  // namespace kestrane
