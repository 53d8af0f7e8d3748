// The menu's line-ups, each written once: the button that picks it, the match it sets up, the
// name on the opponent's counter and the name its demos are kept under.
#pragma once

#include <cstdint>
#include <span>

#include "app/form_view.h"

namespace kestrane {

struct LineUp {
  Component button;
  int32_t gameMode;
  int32_t extraUnitCount;
  bool volleys;          // the duel gunman's volley clock runs
  const char* opponent;  // the caption of the opponent's counter
  const char* demoName;  // in the names of its demo files
};

std::span<const LineUp> lineUps();
// The line-up a button picks; null for a button that picks none.
const LineUp* lineUpPickedBy(Component button);
// The line-up a match of that mode and that many gunmen is. The gunmen before any pick (all six
// of them) are "мясо"'s, and a mode no line-up has counts as the first one's.
const LineUp& lineUpOf(int32_t gameMode, int32_t extraUnitCount);

}  // namespace kestrane
