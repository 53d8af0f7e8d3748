#include "render/platform/drawing_priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kestrane {

namespace {

std::set<int> processThreads() {
  std::set<int> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (const int id = std::atoi(entry->d_name); id > 0) ids.insert(id);
    closedir(tasks);
  }
  return ids;
}

// The kernel's scheduling attributes, as sched_setattr(2) lays them out (its first version,
// which every kernel that has the call takes). The C library has no wrapper for the call.
struct SchedulingAttributes {
  uint32_t size = sizeof(SchedulingAttributes);
  uint32_t policy = 0;
  uint64_t flags = 0x08;  // SCHED_FLAG_KEEP_POLICY: the thread keeps its class
  int32_t nice = 0;
  uint32_t priority = 0;
  uint64_t runtimeNs = 0;  // for an ordinary thread: its time slice (0: the default)
  uint64_t deadlineNs = 0;
  uint64_t periodNs = 0;
};
static_assert(sizeof(SchedulingAttributes) == 48);

// Sets a thread's nice value and time slice (0: the default); false where refused.
bool schedule(int tid, int nice, int sliceUs) {
  SchedulingAttributes a;
  a.nice = nice;
  a.runtimeNs = static_cast<uint64_t>(sliceUs) * 1000;
  return syscall(SYS_sched_setattr, tid, &a, 0) == 0;
}

void lowerPriority(int tid) {
  // Only ever lower: a thread already further down stays there. The default slice too: a thread
  // inherits the short slice of the window's thread that started it. A thread that has gone
  // meanwhile is no matter.
  const int nice = threadNice(tid);
  if (errno != 0) return;
  if (!schedule(tid, std::max(nice, kDrawingNice), 0) && nice < kDrawingNice)
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kDrawingNice);
}

}  // namespace

int threadNice(int tid) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

int threadSliceUs(int tid) {
  SchedulingAttributes a;
  if (syscall(SYS_sched_getattr, tid, &a, sizeof a, 0) != 0) return 0;
  return static_cast<int>(a.runtimeNs / 1000);
}

bool answerAtOnce() {
  // The call sets the nice value too: keep the thread's own (asking for a lower one would need
  // a privilege).
  const int self = static_cast<int>(gettid());
  return schedule(self, threadNice(self), kGameThreadSliceUs);
}

void yieldToTheGame() {
  lowerPriority(static_cast<int>(gettid()));
}

std::set<int> threadsStartedBy(const std::function<void()>& start) {
  const std::set<int> before = processThreads();
  start();
  std::set<int> started;
  for (int id : processThreads())
    if (!before.count(id)) started.insert(id);
  return started;
}

void yieldThreads(const std::set<int>& threads) {
  for (int id : threads) lowerPriority(id);
}

}  // namespace kestrane
