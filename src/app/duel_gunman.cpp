/*
 * Empty per-tick move and draw steps for the duel gunman; both leave the World unchanged.
 */
#include "app/form.h"

namespace kestrane {


void moveDuelGunman(World&) {}
void drawDuelGunman(World&) {}

}  // namespace kestrane
