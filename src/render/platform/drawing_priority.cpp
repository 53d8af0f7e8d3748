#include "render/platform/drawing_priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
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

void lowerPriority(int tid) {
  // Only ever lower: a thread already further down stays there. A thread that has gone meanwhile
  // is no matter.
  if (threadNice(tid) < kDrawingNice)
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kDrawingNice);
}

}  // namespace

int threadNice(int tid) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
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
