// The C heap's settings that software OpenGL needs to draw frames without page faults. They are
// process-wide, so no device sets them: the program's start-up does, before the first frame
// (and so do the tests and benchmarks that draw with the real device, as the game would).
#pragma once

namespace kestrane {

void keepFrameMemory();

}  // namespace kestrane
