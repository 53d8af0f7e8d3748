// The split between the tick and the picture. The tick draws on a FrameRecorder, which keeps each
// call with copies of everything it names (matrices, lights, materials, states) and hands the
// finished frame over at present. Whoever owns the real device replays the newest frame on it,
// on a thread of its own, so the tick never waits for the rasteriser.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "base/device.h"

namespace kestrane {

// Resources the tick creates before the real device has made them. Each stands for one real
// resource, made from its data on the replaying side the first time a frame uses it. A real
// resource is freed on the replaying side too (its graveyard), since that is where the real
// device's context lives.
class DeferredResources;

struct RecordedFrame {
  struct SetTransform {
    TransformState state;
    Matrix m;
    DrawnThing thing;  // named for world transforms the game names, else empty
  };
  struct SetRenderState {
    RenderState state;
    uint32_t value;
  };
  struct SetSamplerState {
    uint32_t stage;
    SamplerState state;
    uint32_t value;
  };
  struct SetLight {
    uint32_t index;
    Light light;
  };
  struct LightEnable {
    uint32_t index;
    bool enable;
  };
  struct SetMaterial {
    Material material;
  };
  struct SetTexture {
    uint32_t stage;
    TexturePtr texture;  // a deferred texture, or empty
  };
  struct Clear {
    ClearRect rect;
    uint32_t flags, color;
    float z;
    uint32_t stencil;
  };
  struct BeginScene {};
  struct EndScene {};
  struct DrawSubset {
    MeshPtr mesh;  // a deferred mesh, kept alive while the frame is
    uint32_t subset;
  };
  using Command = std::variant<SetTransform, SetRenderState, SetSamplerState, SetLight, LightEnable,
                               SetMaterial, SetTexture, Clear, BeginScene, EndScene, DrawSubset>;

  std::vector<Command> commands;
  uint64_t number = 0;  // counts the presents, from 1
  // When the tick presented it, and how its view was turned by the look (when it said).
  std::chrono::steady_clock::time_point presentedAt{};
  std::optional<CameraLook> look;
};

// Plays a frame's calls on `target`, making the real resources the frame needs first. The present
// is left to the caller. `resources` must be the recorder's, and `target` the same device every
// time.
void replayFrame(const RecordedFrame& frame, DeferredResources& resources, GraphicsDevice& target);

// Frees, on the calling thread, every real resource whose stand-in has gone. The replaying side
// calls it with the real device's context current; also once when it stops.
void freeDroppedResources(DeferredResources& resources);

// A fresh set of stand-ins' real resources, shared by a recorder and whoever replays its frames.
std::shared_ptr<DeferredResources> makeDeferredResources();

class FrameRecorder : public GraphicsDevice {
 public:
  // `onPresent` receives each finished frame, on the thread that presents.
  explicit FrameRecorder(std::function<void(RecordedFrame&&)> onPresent,
                         std::shared_ptr<DeferredResources> resources = makeDeferredResources());
  ~FrameRecorder() override;

  void setTransform(TransformState state, const Matrix& m) override;
  void setRenderState(RenderState state, uint32_t value) override;
  void setSamplerState(uint32_t stage, SamplerState state, uint32_t value) override;
  void setLight(uint32_t index, const Light& light) override;
  void lightEnable(uint32_t index, bool enable) override;
  void setMaterial(const Material& material) override;
  void setTexture(uint32_t stage, const TexturePtr& texture) override;
  void clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) override;
  void beginScene() override;
  void endScene() override;
  void present() override;
  void drawSubset(const Mesh& mesh, uint32_t subset) override;
  void nameNextWorld(const DrawnThing& thing) override { nextWorld_ = thing; }
  void setLook(const CameraLook& look) override { frame_.look = look; }
  MeshPtr createMesh(const MeshData& data) override;
  TexturePtr createTexture(const ImageData& image) override;

  DeferredResources& resources() { return *resources_; }

 private:
  struct StickyState;
  std::function<void(RecordedFrame&&)> onPresent_;
  std::shared_ptr<DeferredResources> resources_;
  std::unique_ptr<StickyState> sticky_;
  RecordedFrame frame_;
  DrawnThing nextWorld_;
  uint64_t presents_ = 0;
};

// One frame waiting between the tick and the drawing side. A frame posted while another still
// waits replaces it (the newest picture wins, and the queue never grows); that frame is counted
// as dropped.
class FrameMailbox {
 public:
  void post(RecordedFrame&& frame);
  // Waits for a frame, a wake() or close(); false when woken or closed with no frame waiting.
  bool take(RecordedFrame& out);
  // As take(), but waits no later than `deadline`.
  bool takeUntil(RecordedFrame& out, std::chrono::steady_clock::time_point deadline);
  // Takes a waiting frame if there is one, without waiting.
  bool tryTake(RecordedFrame& out);
  // Makes the taker's current or next wait return at once, frame or not, so that it can look at
  // what else has changed.
  void wake();
  // Wakes the taker for good.
  void close();
  bool closed() const;

  uint64_t posted() const;
  uint64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  RecordedFrame waiting_;
  bool full_ = false;
  bool woken_ = false;
  bool closed_ = false;
  uint64_t posted_ = 0, dropped_ = 0;
};

}  // namespace kestrane
