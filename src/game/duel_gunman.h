// The gunman of the "1 на 1" line-up: his own movement and drawing, run inline in the tick.
#pragma once

namespace kestrane {

struct World;

void moveDuelGunman(World& w);
void drawDuelGunman(World& w);

}  // namespace kestrane
