#include "render/platform/frame_memory.h"

#include <malloc.h>

namespace kestrane {

namespace {

// The software rasteriser bins every frame into command memory it takes from the C heap and
// frees again once the frame is drawn. With the allocator's defaults the freed top of the heap
// goes back to the kernel at once and comes back next frame as fresh pages, one page fault per
// 4 KiB: in a busy frame that cost more than all the drawing on the main thread. The frame's
// memory is kept in the process instead; it is the same few megabytes every frame.
constexpr int kKeptHeapBytes = 512 << 20;
constexpr int kLargestHeapBlock = 32 << 20;

}  // namespace

void keepFrameMemory() {
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
}

}  // namespace kestrane
