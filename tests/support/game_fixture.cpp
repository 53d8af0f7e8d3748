/*
 * Builds a whole game on test ports and steps it one frame at a time. The constructor wires audio,
 * form and device factory, then runs FormCreate() inside the data folder; its result decides
 * whether the destructor calls FormDestroy(). A tick sets the host clock before firing the frame
 * timer, so the frame sees the time given.
 */
#include "support/game_fixture.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace kestrane {

namespace {
// Start-up reads its files from the working directory, as the game does.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("no such folder: " + dir);
  }
  ~WorkingDirectory() {
    // A failed return is ignored, as a destructor must not throw.
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
  }

 private:
  std::string old_;
};
}  // namespace

TestGame::TestGame(const std::string& dataDir, int32_t screenWidth, int32_t screenHeight,
                   const GameOptions* options)
    : loading(world, dataDir), host(screenWidth, screenHeight) {
  world.audio = &audio;
  form = std::make_unique<TForm1>(world, host, host, [this](int32_t, int32_t) {
    auto d = std::make_unique<RecordingDevice>();
    device = d.get();
    return d;
  });
  if (options) form->useOptions(*options);
  // Must exist before FormCreate() runs; the old folder comes back when the constructor ends.
  WorkingDirectory cwd(dataDir);
  started = form->FormCreate();
}

TestGame::~TestGame() {
  if (started) form->FormDestroy();
}

Point TestGame::panelCentre() {
  const Point o = host.clientOrigin();
  const Bounds p = host.bounds(Component::Panel1);
  return {o.x + p.left + p.width / 2, o.y + p.top + p.height / 2};
}

Size TestGame::arenaSize() {
  const Bounds p = host.bounds(Component::Panel1);
  return {p.width, p.height};
}

void TestGame::tick(uint32_t tickMs) {
  host.setTick(tickMs);
  form->Timer1Timer();
}

}  // namespace kestrane
