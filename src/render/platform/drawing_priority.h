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

// The nice value of the thread with this kernel id (for tests and benchmarks).
int threadNice(int tid);

}  // namespace kestrane
