#include "render/platform/render_thread.h"

#include <QPlatformSurfaceEvent>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "render/platform/drawing_priority.h"
#include "render/platform/gl_window.h"

namespace kestrane {

namespace {
// The game's tick: the time a frame has if every tick is to reach the screen.
constexpr double kTickMs = 30;
// How long before the next tick is due the pictures between ticks leave the cores to it.
constexpr double kTickRoomMs = 1;
}  // namespace

RenderThread::RenderThread(std::unique_ptr<GlDevice> device)
    : device_(std::move(device)),
      window_(device_->window()),
      resources_(makeDeferredResources()),
      home_(QThread::currentThread()),
      thread_(*this),
      scaleController_(scaleBudgetMs()),
      handOver_([this] { mailbox_.wake(); }) {
  thread_.setObjectName("render");
  view_.width = device_->width();
  view_.height = device_->height();
  if (window_) {
    view_.window = window_->state();
    window_->installEventFilter(&surfaceWatch_);
    QObject::connect(window_, &GlWindow::stateChanged, &surfaceWatch_, [this] { windowChanged(); });
  }
  device_->moveContextToThread(&thread_);
  thread_.start();
}

void RenderThread::Thread::run() {
  // Whatever the driver starts from here on (threads it makes lazily) yields too.
  yieldToTheGame();
  owner_.drawLoop();
}

RenderThread::~RenderThread() {
  stop();
}

std::unique_ptr<GraphicsDevice> RenderThread::makeRecorder(std::function<bool()> lookIsLive) {
  lookIsLive_ = std::move(lookIsLive);
  return std::make_unique<FrameRecorder>(
      [this](RecordedFrame&& frame) {
        {
          // The tick has just taken the pointer's motion: the turn since starts from nothing.
          std::lock_guard<std::mutex> lock(lookMutex_);
          look_ = Look{frame.number, lookIsLive_ && lookIsLive_(), LookTurn{}, look_.turn};
        }
        mailbox_.post(std::move(frame));
      },
      resources_);
}

void RenderThread::lookTurned(const LookTurn& turn) {
  {
    std::lock_guard<std::mutex> lock(lookMutex_);
    if (!look_.live) return;
    look_.turn = turn;
  }
  if (pace_ != kTickFramePace) mailbox_.wake();
}

std::optional<LookTurn> RenderThread::lookFor(const RecordedFrame& newer) {
  std::lock_guard<std::mutex> lock(lookMutex_);
  if (!look_.live) return std::nullopt;
  if (look_.frame == newer.number) return look_.turn;
  // The next frame is on its way: until it is taken, this one is seen turned as far as the
  // pointer had turned it when the tick took the motion, not turned back to where it began.
  if (look_.frame == newer.number + 1) return look_.turnBefore;
  return LookTurn{};
}

std::chrono::duration<double, std::milli> RenderThread::picturePeriod() const {
  // A screen that does not say is taken for the commonest one.
  constexpr double kDefaultRefreshHz = 60;
  const double refresh = refreshHz_ > 0 ? refreshHz_.load() : kDefaultRefreshHz;
  const int32_t pace = pace_;
  const double perSecond = pace == kScreenFramePace ? refresh : std::min<double>(pace, refresh);
  return std::chrono::duration<double, std::milli>(1000.0 / perSecond);
}

double RenderThread::scaleBudgetMs() const {
  return pace_ == kTickFramePace ? kTickMs : kTickMs / kBlendedPicturesPerTick;
}

void RenderThread::drawLoop() {
  using Clock = std::chrono::steady_clock;
  // The last two frames the tick presented, the newer one last; and the picture drawn last.
  RecordedFrame older, newer;
  struct Picture {
    uint64_t frame = 0;
    double share = -1;
    std::optional<LookTurn> turn;
  } shown;
  Clock::time_point nextPicture{};
  double lastTookMs = 0;  // what the last picture took to draw and show
  // Set while the next picture waits for the next tick's frame, at most until then.
  std::optional<Clock::time_point> heldUntil;
  int32_t budgetPace = pace_;
  const auto shareAt = [&](Clock::time_point t) {
    if (older.number == 0) return 1.0;
    const double ms = std::chrono::duration<double, std::milli>(t - newer.presentedAt).count();
    return std::clamp(ms / kTickMs, 0.0, 1.0);
  };
  const auto inClock = [](double ms) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(ms));
  };
  const auto sameTurn = [](const std::optional<LookTurn>& a, const std::optional<LookTurn>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->yawDegrees == b->yawDegrees && a->pitchDegrees == b->pitchDegrees));
  };
  for (;;) {
    const int32_t pace = pace_;
    const bool blending = pace != kTickFramePace;
    if (budgetPace != pace) {
      // The automatic scale judges afresh what a frame may cost.
      budgetPace = pace;
      scaleController_ = RenderScaleController(scaleBudgetMs());
    }
    // Blending, there is something new to show until the newer frame's own time is on the
    // screen with the newest turn; then nothing until a frame or a turn comes.
    const bool wanted =
        blending && newer.number != 0 &&
        (shown.frame != newer.number || shown.share < 1 || !sameTurn(shown.turn, lookFor(newer)));
    RecordedFrame taken;
    bool got;
    if (!wanted)
      got = mailbox_.take(taken);
    else if (heldUntil)
      got = mailbox_.takeUntil(taken, *heldUntil);
    else if (Clock::now() < nextPicture)
      got = mailbox_.takeUntil(taken, nextPicture);
    else
      got = mailbox_.tryTake(taken);
    const bool drawable =
        handOver_.follow([&] { device_->releaseSurface(); }, [&] { device_->takeSurface(); });
    if (!got && mailbox_.closed()) break;
    if (got) {
      older = std::move(newer);
      newer = std::move(taken);
      heldUntil.reset();
    }
    if (!drawable) {
      older = newer = RecordedFrame{};  // there is no surface to show them on
      continue;
    }
    if (!blending) {
      older = RecordedFrame{};
      if (got) draw(newer, true);
      // The frame's hold on the stand-ins goes now, not when the next one comes.
      newer = RecordedFrame{};
      continue;
    }
    const Clock::time_point now = Clock::now();
    // Stopping, what waits is drawn at once.
    if (newer.number == 0 || (now < nextPicture && !mailbox_.closed())) continue;
    if (heldUntil && now < *heldUntil && !mailbox_.closed()) continue;
    heldUntil.reset();  // no tick came: the ticks have stopped
    const std::optional<LookTurn> turn = lookFor(newer);
    const Picture next{newer.number, shareAt(now), turn};
    if (shown.frame == next.frame && shown.share >= 1 && sameTurn(shown.turn, turn)) continue;
    // The tick stays first: a picture between two ticks that would still be drawing when the
    // next tick is due (the rasteriser's threads would take the cores the tick needs) waits
    // for that tick's frame instead. The first picture of a frame starts as the tick ends.
    const Clock::time_point nextTick = newer.presentedAt + inClock(kTickMs - kTickRoomMs);
    if (shown.frame == newer.number && !mailbox_.closed() && now + inClock(lastTookMs) > nextTick &&
        now < nextTick + inClock(kTickMs)) {
      heldUntil = nextTick + inClock(kTickMs);
      continue;
    }
    nextPicture = nextPictureDue(nextPicture, now,
                                 std::chrono::duration_cast<Clock::duration>(picturePeriod()));
    const bool ownTime =
        next.share >= 1 && (!turn || (turn->yawDegrees == 0 && turn->pitchDegrees == 0));
    lastTookMs = draw(older.number != 0 ? blendFrames(older, newer, next.share, turn) : newer,
                      ownTime, turn.value_or(LookTurn{}));
    shown = next;
  }
  freeDroppedResources(*resources_);
  device_->moveContextToThread(home_);
}

double RenderThread::draw(const RecordedFrame& frame, bool ownTime, const LookTurn& turn) {
  using Clock = std::chrono::steady_clock;
  followView();
  const int32_t choice = scaleChoice_;
  device_->setRenderScale(choice == kAutoRenderScale ? scaleController_.percent() : choice);
  device_->setTimeShowing(choice == kAutoRenderScale);
  scaleDrawn_ = device_->renderScale();
  const Clock::time_point start = Clock::now();
  replayFrame(frame, *resources_, *device_);
  const bool capture = capture_;
  ImageData pixels;
  if (capture) pixels = device_->readPixels();
  device_->present();
  const Clock::time_point end = Clock::now();
  const double took = std::chrono::duration<double, std::milli>(end - start).count();
  const Shown shown{frame.number, turn, end};
  if (capture) {
    std::lock_guard<std::mutex> lock(captureMutex_);
    presented_.push_back({pixels, shown, start, drawn_ + 1});
    if (presented_.size() > kKeptPictures) presented_.pop_front();
    lastPresented_ = std::move(pixels);
  }
  if (choice == kAutoRenderScale) scaleController_.frameDrawn(took, device_->lastShowMs());
  // A picture differs from the one before when anything in it stands elsewhere.
  std::vector<Matrix> transforms;
  for (const RecordedFrame::Command& c : frame.commands)
    if (const auto* t = std::get_if<RecordedFrame::SetTransform>(&c)) transforms.push_back(t->m);
  // (No memcmp of an empty list: its data may be null, which memcmp may not be given.)
  const bool moved = transforms.size() != lastTransforms_.size() ||
                     (!transforms.empty() && std::memcmp(transforms.data(), lastTransforms_.data(),
                                                         transforms.size() * sizeof(Matrix)) != 0);
  lastTransforms_ = std::move(transforms);
  {
    std::lock_guard<std::mutex> lock(drawnMutex_);
    ++drawn_;
    if (moved) ++distinct_;
    if (ownTime) shownAsRecorded_ = std::max(shownAsRecorded_, frame.number);
    shown_ = shown;
    drawMsTotal_ += took;
  }
  drawnChanged_.notify_all();
  return took;
}

bool RenderThread::SurfaceWatch::eventFilter(QObject*, QEvent* event) {
  // Once stopped, the device has gone and nothing draws.
  if (event->type() == QEvent::PlatformSurface && !owner_.stopped_) {
    if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
        QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
      owner_.handOver_.surfaceGoes();
    else
      owner_.handOver_.surfaceCame();
  }
  return false;
}

void RenderThread::stop() {
  if (stopped_) return;
  stopped_ = true;
  mailbox_.close();
  thread_.wait();
  // Back on the window's thread: what the game let go of since the last frame, then the device.
  freeDroppedResources(*resources_);
  device_.reset();
}

void RenderThread::resize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(viewMutex_);
  view_.width = width;
  view_.height = height;
  // The window has taken its new size by now: its state goes with the message.
  if (window_) view_.window = window_->state();
  viewTold_ = true;
}

void RenderThread::windowChanged() {
  std::lock_guard<std::mutex> lock(viewMutex_);
  view_.window = window_->state();
  viewTold_ = true;
}

void RenderThread::followView() {
  View view;
  {
    std::lock_guard<std::mutex> lock(viewMutex_);
    if (!viewTold_) return;
    viewTold_ = false;
    view = view_;
  }
  device_->setWindowState(view.window);
  if (view.width == device_->width() && view.height == device_->height()) return;
  device_->resize(view.width, view.height);
  scaleController_ = RenderScaleController(scaleBudgetMs());  // a new size is judged afresh
}

double RenderThread::meanDrawMs() const {
  std::lock_guard<std::mutex> lock(drawnMutex_);
  return drawn_ > 0 ? drawMsTotal_ / static_cast<double>(drawn_) : 0;
}

bool RenderThread::waitForFramesDrawn(uint64_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(drawnMutex_);
  return drawnChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return drawn_ >= count; });
}

RenderThread::Shown RenderThread::lastShown() const {
  std::lock_guard<std::mutex> lock(drawnMutex_);
  return shown_;
}

bool RenderThread::waitForFrameShown(uint64_t number, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(drawnMutex_);
  return drawnChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return shownAsRecorded_ >= number; });
}

void RenderThread::setCaptureOnPresent(bool on) {
  capture_ = on;
}

ImageData RenderThread::lastPresentedFrame() const {
  std::lock_guard<std::mutex> lock(captureMutex_);
  return lastPresented_;
}

std::vector<RenderThread::Presented> RenderThread::takePresented() {
  std::lock_guard<std::mutex> lock(captureMutex_);
  std::vector<Presented> taken(std::make_move_iterator(presented_.begin()),
                               std::make_move_iterator(presented_.end()));
  presented_.clear();
  return taken;
}

}  // namespace kestrane
