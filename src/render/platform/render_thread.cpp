#include "render/platform/render_thread.h"

#include <chrono>

namespace kestrane {

RenderThread::RenderThread(std::unique_ptr<GlDevice> device)
    : device_(std::move(device)),
      width_(device_->width()),
      height_(device_->height()),
      resources_(makeDeferredResources()),
      home_(QThread::currentThread()),
      thread_(*this) {
  thread_.setObjectName("render");
  device_->moveContextToThread(&thread_);
  thread_.start();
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
  while (mailbox_.take(frame)) {
    const Clock::time_point start = Clock::now();
    if (const uint64_t size = pendingSize_.exchange(0))
      device_->resize(static_cast<int32_t>(size >> 32), static_cast<int32_t>(size & 0xffffffffu));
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
