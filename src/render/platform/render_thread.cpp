#include "render/platform/render_thread.h"

#include <QPlatformSurfaceEvent>
#include <chrono>

#include "render/platform/drawing_priority.h"
#include "render/platform/gl_window.h"

namespace kestrane {

namespace {
// The game's tick: the time a frame has if every tick is to reach the screen.
constexpr double kTickMs = 30;
}  // namespace

RenderThread::RenderThread(std::unique_ptr<GlDevice> device)
    : device_(std::move(device)),
      window_(device_->window()),
      resources_(makeDeferredResources()),
      home_(QThread::currentThread()),
      thread_(*this),
      scaleController_(kTickMs),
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

std::unique_ptr<GraphicsDevice> RenderThread::makeRecorder() {
  return std::make_unique<FrameRecorder>(
      [this](RecordedFrame&& frame) { mailbox_.post(std::move(frame)); }, resources_);
}

void RenderThread::drawLoop() {
  using Clock = std::chrono::steady_clock;
  RecordedFrame frame;
  for (;;) {
    const bool taken = mailbox_.take(frame);
    const bool drawable =
        handOver_.follow([&] { device_->releaseSurface(); }, [&] { device_->takeSurface(); });
    if (!taken) {
      if (mailbox_.closed()) break;
      continue;
    }
    if (!drawable) {
      frame = RecordedFrame{};  // there is no surface to show it on
      continue;
    }
    followView();
    const int32_t choice = scaleChoice_;
    device_->setRenderScale(choice == kAutoRenderScale ? scaleController_.percent() : choice);
    device_->setTimeShowing(choice == kAutoRenderScale);
    scaleDrawn_ = device_->renderScale();
    const Clock::time_point start = Clock::now();
    replayFrame(frame, *resources_, *device_);
    if (capture_) {
      ImageData pixels = device_->readPixels();
      std::lock_guard<std::mutex> lock(captureMutex_);
      lastPresented_ = std::move(pixels);
    }
    device_->present();
    // The frame's hold on the stand-ins goes now, not when the next one comes.
    frame = RecordedFrame{};
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (choice == kAutoRenderScale) scaleController_.frameDrawn(took, device_->lastShowMs());
    {
      std::lock_guard<std::mutex> lock(drawnMutex_);
      ++drawn_;
      drawMsTotal_ += took;
    }
    drawnChanged_.notify_all();
  }
  freeDroppedResources(*resources_);
  device_->moveContextToThread(home_);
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
  scaleController_ = RenderScaleController(kTickMs);  // a new size is judged afresh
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

void RenderThread::setCaptureOnPresent(bool on) {
  capture_ = on;
}

ImageData RenderThread::lastPresentedFrame() const {
  std::lock_guard<std::mutex> lock(captureMutex_);
  return lastPresented_;
}

}  // namespace kestrane
