// The gunman of the "1 на 1" line-up: his own movement and drawing, run inline in the tick.
#pragma once

namespace kestrane {

struct World;

void moveDuelGunman(World& w);
void drawDuelGunman(World& w);

// Whether the gunman is in the fight. In a network duel he walks on unseen but stands outside
// it: no blow reaches him and his health ends nothing. Against the computer he is in it in every
// line-up, unseen in "против ILVI" too, where the fist can still find him.
bool gunmanInFight(const World& w);

}  // namespace kestrane
