// The threads that draw yield to the window's thread: the tick, the input and the answer to a
// peer get a core first, and the picture takes what is left. On Linux each thread has a nice
// value of its own, raising it needs no privilege, and a thread inherits it from the thread that
// starts it.
#pragma once

#include <functional>
#include <set>

namespace kestrane {

// How much lower than the window's thread the drawing threads run (a nice value).
constexpr int kDrawingNice = 10;

// Lowers the calling thread's priority, and so that of every thread it starts from now on.
void yieldToTheGame();

// The kernel ids of the threads of this process that `start` started (such as the graphics
// driver's rasterisers, made with the first OpenGL context).
std::set<int> threadsStartedBy(const std::function<void()>& start);
// Lowers those threads' priority (and of any thread they start from now on).
void yieldThreads(const std::set<int>& threads);

// The shortest time slice the scheduler grants, which the window's thread asks for.
constexpr int kGameThreadSliceUs = 100;

// Gives the calling thread (the window's thread) the shortest time slice. Where the kernel lets
// a thread that wakes with a shorter slice take the core at once from one with a longer slice
// (Linux 6.12 and later), the tick and a peer's answer no longer wait for a rasteriser's slice to
// run out, which can take a whole scheduler tick (4 ms at 250 Hz). The thread's share of the
// processor stays what its nice value gives. Returns false where the kernel refused; older
// kernels take the call and change nothing.
bool answerAtOnce();

// The nice value of the thread with this kernel id (for tests and benchmarks).
int threadNice(int tid);
// The time slice of the thread with this kernel id, in microseconds; 0 where the kernel does
// not say.
int threadSliceUs(int tid);

}  // namespace kestrane
