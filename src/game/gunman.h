// The gunmen: the plain units' tick, the duel gunman's volley and the flight of their shots.
#pragma once

#include <cstdint>

#include "base/d3dmath.h"

namespace kestrane {

struct World;
class tunit;

void updateGunmanUnit(World& w, tunit& unit);
// The duel gunman's shot on each volley-timer event. Returns the volley clock's period from now
// on; outside a match it does nothing and returns 0.
int32_t fireGunmanVolley(World& w);
void flyGunmanBullets(World& w);
// The camera's world matrix with a random jitter on its translation: a shot's aim.
Matrix captureAim(World& w);
void shotHitsPlayer(World& w, float damage);

}  // namespace kestrane
