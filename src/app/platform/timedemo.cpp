#include "app/platform/timedemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "app/platform/game_shell.h"
#include "render/platform/render_thread.h"

namespace kestrane {

namespace {
// Only a guard against a drawing side that has stopped: a frame takes milliseconds.
constexpr int kFrameWaitLimitMs = 60000;
}  // namespace

TimedemoResult runTimedemo(GameShell& shell, const Demo& demo) {
  TimedemoResult result;
  TForm1& form = shell.form();
  RenderThread* renderer = shell.renderer();
  // The frame clock would add ticks of its own between ours.
  shell.window().attach(nullptr);
  uint64_t ticks = 0;
  form.demos().afterTick = [&] { ++ticks; };
  form.demos().onEnded = [&](const std::string& problem) { result.problem = problem; };
  std::string error;
  if (!form.demos().play(demo, false, error)) {
    result.problem = error;
    return result;
  }
  // Each tick drawn once, as it comes, so that the figure compares with a game that blends none.
  if (renderer) renderer->setFramePace(kTickFramePace);
  const uint64_t drawnBefore = renderer ? renderer->framesDrawn() : 0;
  const uint64_t droppedBefore = renderer ? renderer->framesDropped() : 0;
  QElapsedTimer total;
  total.start();
  while (form.demos().playing()) {
    QElapsedTimer frame;
    frame.start();
    form.Timer1Timer();
    // Each tick presents one frame; the next tick waits until it is on the screen, so none is
    // replaced unseen.
    if (renderer && !renderer->waitForFramesDrawn(drawnBefore + ticks, kFrameWaitLimitMs)) {
      result.problem = "the drawing side stopped";
      form.demos().stop();
      break;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    result.slowestFrameMs = std::max(result.slowestFrameMs, frame.nsecsElapsed() / 1e6);
  }
  result.seconds = total.nsecsElapsed() / 1e9;
  result.frames = ticks;
  result.framesDropped = renderer ? renderer->framesDropped() - droppedBefore : 0;
  if (renderer) renderer->setFramePace(form.options().framePace);
  form.demos().afterTick = nullptr;
  form.demos().onEnded = nullptr;
  shell.window().attach(&form);
  return result;
}

std::string timedemoLine(const TimedemoResult& r) {
  char line[160];
  std::snprintf(line, sizeof line, "timedemo: %llu frames, %.2f s, %.1f fps, slowest frame %.1f ms",
                static_cast<unsigned long long>(r.frames), r.seconds,
                r.seconds > 0 ? static_cast<double>(r.frames) / r.seconds : 0.0, r.slowestFrameMs);
  return line;
}

}  // namespace kestrane
