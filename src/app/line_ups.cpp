/*
 * Holds the menu's line-ups in one constant table and finds a row by its button or by its match.
 * Results refer into that table, so they stay valid for the whole run.
 */
#include "app/line_ups.h"

#include <array>

#include "base/world.h"

namespace kestrane {

namespace {

constexpr std::array kLineUps{
    LineUp{Component::Button1, kModeGunman, 0, true, "BRASK", "1on1"},
    LineUp{Component::Button2, kModeRival, 0, false, "ILVI", "ilvi"},
    LineUp{Component::Button3, kModeGunman, 5, true, "BRASK", "meat"},
    LineUp{Component::Button8, kModeClient, 0, false, "Player", "duel-client"},
    LineUp{Component::Button9, kModeServer, 0, false, "Player", "duel-server"},
};

}  // namespace

std::span<const LineUp> lineUps() {
  return kLineUps;
}

const LineUp* lineUpPickedBy(Component button) {
  for (const LineUp& row : kLineUps)
    if (row.button == button) return &row;
  return nullptr;
}

const LineUp& lineUpOf(int32_t gameMode, int32_t extraUnitCount) {
  // Extra units count only as none or some: kModeGunman with 6 finds the row holding 5.
  for (const LineUp& row : kLineUps)
    if (row.gameMode == gameMode && (row.extraUnitCount > 0) == (extraUnitCount > 0)) return row;
  return kLineUps[0];
}

}  // namespace kestrane
