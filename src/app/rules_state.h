// The whole state the game's rules carry from one tick to the next, as bytes: a hash of it, which
// tells a faithful replay from one that drifted, and a copy of it, which a demo starts from.
// Everything the rules read and write is here (the player, the units, the rival, the subject, the
// remote player with its latest block and whether the peer is still in the match, both vectors,
// both healths, the random sequence, the outgoing block); the models, the device and the sounds
// are not, since the rules only ever draw on and play them. rules_state.cpp stops the build when
// one of the records the state lives in gains a field, so that none is left out unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

struct World;

// A 64-bit hash of the rules' state.
uint64_t rulesStateHash(const World& w);

// The rules' state, appended to `out`.
void saveRulesState(const World& w, std::vector<uint8_t>& out);

// Puts back a state saved by saveRulesState from `size` bytes at `data` into a world started the
// same way (the same bodies in the same slots). A state no game could have reached (a body
// missing, a shot slot or a line-up out of range, a truth value that is neither, a number that is
// not finite or far beyond what a match reaches, a health above the full one, a block no peer
// could have sent) is refused with a reason, and the world is then left as it was.
bool loadRulesState(World& w, const uint8_t* data, size_t size, std::string& error);

}  // namespace kestrane
