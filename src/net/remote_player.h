// The peer's fighter, placed, drawn and armed from the last state block received.
#pragma once

namespace kestrane {

struct World;
class tnetplayer;

void updateRemotePlayer(World& w, tnetplayer& remote);

}  // namespace kestrane
