// The rival of the "против ILVI" line-up: movement, four vectors, strikes, defeat.
#pragma once

#include <cstdint>

namespace kestrane {

struct World;
class tveyrin;

void updateRival(World& w, tveyrin& rival);
void growRivalVector(World& w, tveyrin& rival, int32_t k);
void drawRivalVector(World& w, tveyrin& rival, int32_t k, int32_t i);
void rivalHitsPlayer(World& w, tveyrin& rival, int32_t k);

}  // namespace kestrane
