// The real game's threads that draw run below the thread the tick runs on, so the tick and a
// peer's answer get a core first while software OpenGL fills a large display.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "render/platform/drawing_priority.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

struct GameThread {
  int id = 0;
  std::string name;
  int nice = 0;
  int sliceUs = 0;
};

std::vector<GameThread> threadsOf(pid_t pid) {
  std::vector<GameThread> threads;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    GameThread t;
    t.id = std::stoi(task.path().filename());
    std::getline(std::ifstream(task.path() / "comm"), t.name);
    errno = 0;
    t.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(t.id));
    if (errno != 0) continue;
    t.sliceUs = threadSliceUs(t.id);
    threads.push_back(t);
  }
  return threads;
}

// Whether this kernel gives an ordinary thread the time slice it asks for (Linux 6.12 on).
bool kernelTakesSlices() {
  bool taken = false;
  std::thread([&] {
    taken = answerAtOnce() && threadSliceUs(static_cast<int>(gettid())) == kGameThreadSliceUs;
  }).join();
  return taken;
}

TEST(DrawingPriority, TheGamesDrawingThreadsRunBelowItsOwnThread) {
  const bool slices = kernelTakesSlices();
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  int rasterisers = 0, renderThreads = 0;
  bool sawMainThread = false;
  for (const GameThread& t : threadsOf(game.pid())) {
    if (t.name.starts_with("llvmpipe-")) {
      ++rasterisers;
      EXPECT_EQ(t.nice, kDrawingNice) << t.name;
    } else if (t.name == "render") {
      ++renderThreads;
      EXPECT_EQ(t.nice, kDrawingNice) << t.name;
    } else if (t.id == game.pid()) {
      sawMainThread = true;  // the window's thread, where the tick runs
      EXPECT_EQ(t.nice, 0) << t.name;
      // It takes a core the moment the tick or a peer's block is due.
      if (slices) {
        EXPECT_EQ(t.sliceUs, kGameThreadSliceUs) << t.name;
      }
      continue;
    }
    // The threads that draw, started from the window's thread, do not keep its short slice.
    if (slices && t.nice == kDrawingNice) {
      EXPECT_GT(t.sliceUs, kGameThreadSliceUs) << t.name;
    }
  }
  EXPECT_EQ(renderThreads, 1);
  EXPECT_GT(rasterisers, 0) << "software OpenGL draws with threads of its own";
  EXPECT_TRUE(sawMainThread);
  game.stop();
}

}  // namespace
}  // namespace kestrane
