// The drawing side of the frame: a thread of its own that owns the OpenGL device, replays the
// newest frame the tick recorded and swaps it onto the screen. The tick hands its frame over and
// goes back to the event loop at once, so sockets, input and timers are served while the
// software rasteriser draws.
//
// The window's native surface belongs to the window's thread (see surface_hand_over.h): until a
// new one is made, frames are taken and not drawn. The window's size and whether it shows change on
// that thread too (F11), so the drawing side never asks the window: the window's thread tells it,
// with each resize and each change.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "render/frame_blend.h"
#include "render/frame_recorder.h"
#include "render/platform/gl_device.h"
#include "render/render_scale.h"
#include "render/surface_hand_over.h"

namespace kestrane {

class RenderThread {
 public:
  // Takes the device made on this thread (the window's) and starts drawing on a thread of its
  // own. The device's context moves there until stop().
  explicit RenderThread(std::unique_ptr<GlDevice> device);
  // Stops, if not yet stopped.
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // The device the game draws on: each present hands its frame to this thread. `lookIsLive`,
  // asked at each present on the presenting thread, says whether the pointer's turns since that
  // frame will be told (lookTurned): the player is looking around, not a demo.
  std::unique_ptr<GraphicsDevice> makeRecorder(std::function<bool()> lookIsLive = {});

  // The look's turn by the pointer's motion since the latest frame presented, as the next tick
  // will take it; on the presenting thread. Ignored while the look is not live.
  void lookTurned(const LookTurn& turn);

  // How many pictures a second: kTickFramePace draws each tick once, as it comes (the default);
  // the other paces blend the last two ticks at the display's time, never more often than the
  // screen refreshes (kScreenFramePace: as often as it does).
  void setFramePace(int32_t pace) { pace_ = pace; }
  // The screen's refresh rate, from the window's thread; 0 when it is not known.
  void setScreenRefresh(double hz) { refreshHz_ = hz; }

  // Draws what is waiting, joins the thread, then frees the real resources and the device on this
  // thread, in that order.
  void stop();

  // Frames drawn and presented, and frames that a newer one replaced before they were drawn.
  uint64_t framesDrawn() const { return drawn_; }
  // Frames the tick has presented.
  uint64_t framesPosted() const { return mailbox_.posted(); }
  // The newest picture on the screen: the frame it was drawn from, the look's turn since that
  // frame it was drawn with, and when it was presented.
  struct Shown {
    uint64_t frame = 0;
    LookTurn turn;
    std::chrono::steady_clock::time_point at{};
  };
  Shown lastShown() const;
  // Frames drawn whose camera or things stood elsewhere than in the frame drawn before.
  uint64_t framesDistinct() const { return distinct_; }
  uint64_t framesDropped() const { return mailbox_.dropped(); }
  // The mean time this thread took to replay a frame and hand it to the screen.
  double meanDrawMs() const;
  // Waits (at most `timeoutMs`) until `count` frames have been drawn; false on time-out.
  bool waitForFramesDrawn(uint64_t count, int timeoutMs) const;
  // Waits (at most `timeoutMs`) until the frame numbered `number` (counted from 1 as presented)
  // or a later one has been shown as it was recorded, at its own time; false on time-out.
  bool waitForFrameShown(uint64_t number, int timeoutMs) const;

  // Keeps a copy of every picture as it is presented (costly: for tests and screenshots only),
  // and hands out the newest one.
  void setCaptureOnPresent(bool on);
  ImageData lastPresentedFrame() const;
  // A picture kept, what it showed, when its drawing began (the time it shows), and its place
  // among all the pictures drawn (from 1).
  struct Presented {
    ImageData pixels;
    Shown shown;
    std::chrono::steady_clock::time_point begun{};
    uint64_t drawn = 0;
  };
  // The pictures kept since the last call, oldest first: the newest kKeptPictures at most.
  static constexpr size_t kKeptPictures = 32;
  std::vector<Presented> takePresented();

  // Automatic (kAutoRenderScale) or a fixed percentage; takes effect from the next frame.
  void setRenderScale(int32_t choice) { scaleChoice_ = choice; }
  // The scale the latest frame was drawn at.
  int32_t renderScale() const { return scaleDrawn_; }
  // The window was resized: the frames drawn from the next one on are this big. On the window's
  // thread.
  void resize(int32_t width, int32_t height);

 private:
  class Thread : public QThread {
   public:
    explicit Thread(RenderThread& owner) : owner_(owner) {}

   protected:
    void run() override;

   private:
    RenderThread& owner_;
  };
  void drawLoop();
  // Replays `frame` and shows it, counting and timing it. `ownTime` says it is a recorded frame
  // as it was recorded, `turn` the look's turn it was drawn with. Returns the milliseconds it
  // took.
  double draw(const RecordedFrame& frame, bool ownTime, const LookTurn& turn = {});
  // The look's turn to draw `newer` with: none unless the look is live.
  std::optional<LookTurn> lookFor(const RecordedFrame& newer);
  // The time between pictures the pace asks for, and what the automatic scale aims a frame at.
  std::chrono::duration<double, std::milli> picturePeriod() const;
  double scaleBudgetMs() const;

  // Hears of the device window's native surface as it comes and goes, on the window's thread.
  class SurfaceWatch : public QObject {
   public:
    explicit SurfaceWatch(RenderThread& owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    RenderThread& owner_;
  };

  // What the window's thread tells the drawing side: the frames' size (the arena's) and the
  // window's own state, read there.
  struct View {
    int32_t width = 0, height = 0;
    WindowState window;
  };
  // On the window's thread: the window's state may have changed.
  void windowChanged();
  // On the drawing thread, before a frame: takes up the newest view told, if it is new.
  void followView();

  std::unique_ptr<GlDevice> device_;
  QPointer<GlWindow> window_;  // asked on the window's thread only
  std::shared_ptr<DeferredResources> resources_;
  FrameMailbox mailbox_;
  QThread* home_;  // the thread the device came from and goes back to
  Thread thread_;
  std::atomic<uint64_t> drawn_{0}, distinct_{0};
  uint64_t shownAsRecorded_ = 0;        // under drawnMutex_
  Shown shown_;                         // under drawnMutex_
  std::vector<Matrix> lastTransforms_;  // the drawing thread's: what the last picture placed
  mutable std::mutex drawnMutex_;
  mutable std::condition_variable drawnChanged_;
  double drawMsTotal_ = 0;  // under drawnMutex_
  std::atomic<bool> capture_{false};
  mutable std::mutex captureMutex_;
  ImageData lastPresented_;          // under captureMutex_
  std::deque<Presented> presented_;  // under captureMutex_
  bool stopped_ = false;
  std::atomic<int32_t> scaleChoice_{kAutoRenderScale};
  std::atomic<int32_t> scaleDrawn_{kFullRenderScale};
  std::atomic<int32_t> pace_{kTickFramePace};
  std::atomic<double> refreshHz_{0};
  RenderScaleController scaleController_;  // the drawing thread's own
  SurfaceHandOver handOver_;
  std::mutex viewMutex_;
  View view_;             // the newest told, under viewMutex_
  bool viewTold_ = true;  // and not yet taken up by the drawing thread, under viewMutex_
  SurfaceWatch surfaceWatch_{*this};
  // The look since the frame `frame` was presented, and the turn told since the frame before
  // when this one came.
  struct Look {
    uint64_t frame = 0;
    bool live = false;
    LookTurn turn;
    LookTurn turnBefore;
  };
  std::mutex lookMutex_;
  Look look_;
  std::function<bool()> lookIsLive_;  // the presenting thread's
};

}  // namespace kestrane
