// Any bytes as a demo file, or as the two parts its compressed body holds: the events and the
// rules' start state. The first byte chooses: a file begins with the magic's 'K'; 'E' is
// followed by events, 'S' by a start state. A demo read whole has one End as its last event; a
// start state is taken whole into a world with the game's bodies, or the world is left as it was.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "base/world.h"

namespace {

using namespace kestrane;

void checkWhole(const std::optional<Demo>& demo, const std::string& error) {
  if (!demo) {
    if (error.empty()) std::abort();
    return;
  }
  if (demo->events.empty() || demo->events.back() != static_cast<uint8_t>(DemoEventKind::End))
    std::abort();
}

World& worldWithBodies() {
  static World w;
  static bool made = false;
  if (!made) {
    for (int k = 1; k <= 6; ++k) w.units[k] = std::make_unique<tunit>();
    w.units[kRivalSlot] = std::make_unique<tveyrin>();
    w.units[kSubjectSlot] = std::make_unique<tsubject>();
    w.units[kRemoteSlot] = std::make_unique<tnetplayer>();
    // As start-up makes them: these three have models of their own.
    for (int k : {kRivalSlot, kSubjectSlot, kRemoteSlot})
      w.units[k]->ownModel = std::make_unique<tanimodel>();
    made = true;
  }
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string error;
  if (data[0] == 'E') {
    DemoHeader header;
    header.arena = {640, 480};
    const std::vector<uint8_t> events(data + 1, data + size);
    if (events.empty()) return 0;
    const std::vector<uint8_t> file = writeDemo(header, {}, events);
    checkWhole(readDemo(file.data(), file.size(), error), error);
  } else if (data[0] == 'S') {
    World& w = worldWithBodies();
    const uint64_t before = rulesStateHash(w);
    if (!loadRulesState(w, data + 1, size - 1, error)) {
      if (error.empty() || rulesStateHash(w) != before) std::abort();
    } else {
      // Taken whole: saving it again gives the same bytes.
      std::vector<uint8_t> again;
      saveRulesState(w, again);
      if (again != std::vector<uint8_t>(data + 1, data + size)) std::abort();
    }
  } else {
    checkWhole(readDemo(data, size, error), error);
  }
  return 0;
}
