#include "net/remote_player.h"
#include "app/world.h"

namespace kestrane {

void updateRemotePlayer(World&, tnetplayer&) {}

}  // namespace kestrane
