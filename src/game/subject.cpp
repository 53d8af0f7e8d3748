#include "game/subject.h"
#include "app/world.h"

namespace kestrane {

void updateSubject(World&, tsubject&) {}

}  // namespace kestrane
