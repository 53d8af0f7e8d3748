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
      width_(device_->width()),
      height_(device_->height()),
      resources_(makeDeferredResources()),
      home_(QThread::currentThread()),
      thread_(*this),
      scaleController_(kTickMs) {
  thread_.setObjectName("render");
  if (GlWindow* window = device_->window()) window->installEventFilter(&surfaceWatch_);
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
    const bool drawable = followSurface();
    if (!taken) {
      if (mailbox_.closed()) break;
      continue;
    }
    if (!drawable) {
      frame = RecordedFrame{};  // there is no surface to show it on
      continue;
    }
    if (const uint64_t size = pendingSize_.exchange(0)) {
      device_->resize(static_cast<int32_t>(size >> 32), static_cast<int32_t>(size & 0xffffffffu));
      scaleController_ = RenderScaleController(kTickMs);  // a new size is judged afresh
    }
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
  if (event->type() == QEvent::PlatformSurface) {
    if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
        QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
      owner_.surfaceAboutToGo();
    else
      owner_.surfaceCreated();
  }
  return false;
}

void RenderThread::surfaceAboutToGo() {
  if (stopped_) return;  // the device has gone already
  std::unique_lock<std::mutex> lock(surfaceMutex_);
  surfaceWanted_ = false;
  mailbox_.wake();
  surfaceChanged_.wait(lock, [&] { return !onSurface_; });
}

void RenderThread::surfaceCreated() {
  if (stopped_) return;
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    surfaceWanted_ = true;
  }
  mailbox_.wake();
}

bool RenderThread::followSurface() {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  if (onSurface_ != surfaceWanted_) {
    if (surfaceWanted_)
      device_->takeSurface();
    else
      device_->releaseSurface();
    onSurface_ = surfaceWanted_;
    surfaceChanged_.notify_all();
  }
  return onSurface_;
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
  pendingSize_ =
      static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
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
