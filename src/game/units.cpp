#include "game/unit.h"
#include "app/world.h"

namespace kestrane {

void initUnit(World& w, tunit& unit, int32_t, const std::string&, float health, float x, float y, float z, float facing) { unit.nextBullet = 1; unit.firePause = 100 + w.randomInt(30); unit.health = health; unit.x = x; unit.y = y; unit.z = z; unit.facing = facing; }
void initUnitShared(World& w, tunit& unit, tanimodel* model, float health, float x, float y, float z, float facing) { unit.nextBullet = 1; unit.model = model; unit.firePause = 100 + w.randomInt(30); unit.health = health; unit.x = x; unit.y = y; unit.z = z; unit.facing = facing; }
std::optional<Bearing> bearingFromPlayer(const World&, float, float) { return std::nullopt; }
void pullInsideArena(float&, float&) {}
void knockBackGlide(tunit&, double) {}
void settle(tunit&, float) {}
Matrix unitPose(float, float, float, double) { return matrixIdentity(); }

}  // namespace kestrane
