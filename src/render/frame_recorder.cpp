#include "render/frame_recorder.h"

#include <map>
#include <optional>
#include <utility>

namespace kestrane {

class DeferredResources {
 public:
  // A real resource whose stand-in has gone; freed by the replaying side.
  void bury(std::shared_ptr<void> real) {
    std::lock_guard<std::mutex> lock(mutex_);
    graveyard_.push_back(std::move(real));
  }
  void freeDropped() {
    std::vector<std::shared_ptr<void>> dead;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The swap keeps the lock short: a thread burying a resource never waits for the device to
      // free the others.
      dead.swap(graveyard_);
    }
    // `dead` goes here, outside the lock, on the thread that holds the real device.
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<void>> graveyard_;
};

namespace {

// The stand-in for a real resource: its data until the replaying side has made the real one.
// Only the replaying side touches the data and the real resource; the tick only reads what was
// fixed at creation.
template <typename Base, typename Data, typename Real>
class Deferred : public Base {
 public:
  Deferred(Data data, std::shared_ptr<DeferredResources> owner)
      : data_(std::move(data)), owner_(std::move(owner)) {}
  ~Deferred() override {
    if (real_) owner_->bury(std::move(real_));
  }

  // The real resource, made on first use; empty when the real device could not make it.
  template <typename Make>
  const Real& realize(Make make) {
    // A flag of its own, since an empty `real_` can also mean that creation failed. Testing the
    // pointer would try again at each use, with data already cleared.
    if (!made_) {
      real_ = make(data_);
      data_ = Data{};  // the real device keeps its own copy
      made_ = true;
    }
    return real_;
  }

 private:
  Data data_;
  std::shared_ptr<DeferredResources> owner_;
  Real real_;
  bool made_ = false;
};

using DeferredTexture = Deferred<Texture, ImageData, TexturePtr>;

// Drawing passes a plain reference, but the frame needs a share in the ownership;
// `shared_from_this` gives it one.
class DeferredMesh : public Deferred<Mesh, MeshData, MeshPtr>,
                     public std::enable_shared_from_this<DeferredMesh> {
 public:
  DeferredMesh(MeshData data, uint32_t subsets, std::shared_ptr<DeferredResources> owner)
      : Deferred(std::move(data), std::move(owner)), subsets_(subsets) {}
  uint32_t subsetCount() const override { return subsets_; }

 private:
  // Kept apart from the data, which the replaying side clears: the count stays right afterwards,
  // and the tick can read it without a lock.
  uint32_t subsets_;
};

// Every stand-in a frame names was made by a FrameRecorder, so the casts hold.
TexturePtr realTexture(const TexturePtr& texture, GraphicsDevice& target) {
  // An empty texture is passed on as empty, so that unbinding a stage is replayed too.
  if (!texture) return {};
  return static_cast<DeferredTexture&>(*texture).realize(
      [&](const ImageData& image) { return target.createTexture(image); });
}

const Mesh* realMesh(const MeshPtr& mesh, GraphicsDevice& target) {
  return static_cast<DeferredMesh&>(*mesh)
      .realize([&](const MeshData& data) { return target.createMesh(data); })
      .get();
}

// One overload for each command type; `std::visit` does not compile if a new command has none.
struct Replayer {
  GraphicsDevice& target;
  void operator()(const RecordedFrame::SetTransform& c) { target.setTransform(c.state, c.m); }
  void operator()(const RecordedFrame::SetRenderState& c) {
    target.setRenderState(c.state, c.value);
  }
  void operator()(const RecordedFrame::SetSamplerState& c) {
    target.setSamplerState(c.stage, c.state, c.value);
  }
  void operator()(const RecordedFrame::SetLight& c) { target.setLight(c.index, c.light); }
  void operator()(const RecordedFrame::LightEnable& c) { target.lightEnable(c.index, c.enable); }
  void operator()(const RecordedFrame::SetMaterial& c) { target.setMaterial(c.material); }
  void operator()(const RecordedFrame::SetTexture& c) {
    target.setTexture(c.stage, realTexture(c.texture, target));
  }
  void operator()(const RecordedFrame::Clear& c) {
    target.clear(c.rect, c.flags, c.color, c.z, c.stencil);
  }
  void operator()(const RecordedFrame::BeginScene&) { target.beginScene(); }
  void operator()(const RecordedFrame::EndScene&) { target.endScene(); }
  void operator()(const RecordedFrame::DrawSubset& c) {
    // A mesh the real device could not make draws nothing, as a null mesh would.
    if (const Mesh* mesh = realMesh(c.mesh, target)) target.drawSubset(*mesh, c.subset);
  }
};

}  // namespace

void replayFrame(const RecordedFrame& frame, DeferredResources& resources, GraphicsDevice& target) {
  resources.freeDropped();
  Replayer replayer{target};
  for (const RecordedFrame::Command& command : frame.commands) std::visit(replayer, command);
}

void freeDroppedResources(DeferredResources& resources) {
  resources.freeDropped();
}

// The device state the calls so far have left, so that every frame can start from it: a frame
// that is dropped unseen must not take a state change with it.
struct FrameRecorder::StickyState {
  // One entry per key, the latest value winning: a hundred world transforms in a frame leave one
  // to write at the start of the next.
  std::map<TransformState, Matrix> transforms;
  std::map<RenderState, uint32_t> renderStates;
  std::map<std::pair<uint32_t, SamplerState>, uint32_t> samplerStates;
  std::map<uint32_t, Light> lights;
  std::map<uint32_t, bool> lightsEnabled;
  std::optional<Material> material;
  // An empty texture is stored as well, so an unbound stage stays unbound. A bound one is kept
  // alive until its stage is set again.
  std::map<uint32_t, TexturePtr> textures;

  void writeTo(std::vector<RecordedFrame::Command>& out) const {
    // Written without a name. Blending numbers the draws of a thing in order, so a leftover named
    // world would count as draw 0 and push the real first draw to 1, pairing it with the wrong
    // one.
    for (const auto& [state, m] : transforms)
      out.push_back(RecordedFrame::SetTransform{state, m, DrawnThing{}});
    for (const auto& [state, v] : renderStates)
      out.push_back(RecordedFrame::SetRenderState{state, v});
    for (const auto& [key, v] : samplerStates)
      out.push_back(RecordedFrame::SetSamplerState{key.first, key.second, v});
    for (const auto& [index, light] : lights) out.push_back(RecordedFrame::SetLight{index, light});
    for (const auto& [index, on] : lightsEnabled)
      out.push_back(RecordedFrame::LightEnable{index, on});
    if (material) out.push_back(RecordedFrame::SetMaterial{*material});
    for (const auto& [stage, texture] : textures)
      out.push_back(RecordedFrame::SetTexture{stage, texture});
  }
};

std::shared_ptr<DeferredResources> makeDeferredResources() {
  return std::make_shared<DeferredResources>();
}

FrameRecorder::FrameRecorder(std::function<void(RecordedFrame&&)> onPresent,
                             std::shared_ptr<DeferredResources> resources)
    : onPresent_(std::move(onPresent)),
      resources_(std::move(resources)),
      sticky_(std::make_unique<StickyState>()) {}

// Defined here because destroying the `unique_ptr` needs the complete `StickyState`.
FrameRecorder::~FrameRecorder() = default;

void FrameRecorder::setTransform(TransformState state, const Matrix& m) {
  sticky_->transforms[state] = m;
  DrawnThing thing;
  // The swap uses the name up: it goes to one world transform and the next has none. View and
  // projection calls in between leave it waiting.
  if (state == TransformState::World) std::swap(thing, nextWorld_);
  frame_.commands.push_back(RecordedFrame::SetTransform{state, m, thing});
}
void FrameRecorder::setRenderState(RenderState state, uint32_t value) {
  sticky_->renderStates[state] = value;
  frame_.commands.push_back(RecordedFrame::SetRenderState{state, value});
}
void FrameRecorder::setSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
  sticky_->samplerStates[{stage, state}] = value;
  frame_.commands.push_back(RecordedFrame::SetSamplerState{stage, state, value});
}
void FrameRecorder::setLight(uint32_t index, const Light& light) {
  sticky_->lights[index] = light;
  frame_.commands.push_back(RecordedFrame::SetLight{index, light});
}
void FrameRecorder::lightEnable(uint32_t index, bool enable) {
  sticky_->lightsEnabled[index] = enable;
  frame_.commands.push_back(RecordedFrame::LightEnable{index, enable});
}
void FrameRecorder::setMaterial(const Material& material) {
  sticky_->material = material;
  frame_.commands.push_back(RecordedFrame::SetMaterial{material});
}
void FrameRecorder::setTexture(uint32_t stage, const TexturePtr& texture) {
  sticky_->textures[stage] = texture;
  frame_.commands.push_back(RecordedFrame::SetTexture{stage, texture});
}
// Clears, scene marks and draws belong to one frame only, so they are not remembered for the next.
void FrameRecorder::clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) {
  frame_.commands.push_back(RecordedFrame::Clear{rect, flags, color, z, stencil});
}
void FrameRecorder::beginScene() {
  frame_.commands.push_back(RecordedFrame::BeginScene{});
}
void FrameRecorder::endScene() {
  frame_.commands.push_back(RecordedFrame::EndScene{});
}
void FrameRecorder::drawSubset(const Mesh& mesh, uint32_t subset) {
  // The frame holds the mesh, so a model dropped before the frame is drawn stays until then.
  auto& deferred = const_cast<DeferredMesh&>(static_cast<const DeferredMesh&>(mesh));
  // The mesh must come from `createMesh`: the cast is unchecked, and `shared_from_this` needs an
  // object already owned by a `shared_ptr`.
  frame_.commands.push_back(RecordedFrame::DrawSubset{deferred.shared_from_this(), subset});
}

void FrameRecorder::present() {
  RecordedFrame done = std::move(frame_);
  done.number = ++presents_;
  done.presentedAt = std::chrono::steady_clock::now();
  // A fresh frame also drops the look, which must be set again for each frame that has one.
  frame_ = RecordedFrame{};
  // Done before the callback, so the recorder is already ready for the next frame's calls when the
  // callback runs.
  sticky_->writeTo(frame_.commands);
  if (onPresent_) onPresent_(std::move(done));
}

MeshPtr FrameRecorder::createMesh(const MeshData& data) {
  // Counted now, since the data will be gone once the real mesh is made.
  const auto subsets = static_cast<uint32_t>(data.subsets.size());
  return std::make_shared<DeferredMesh>(data, subsets, resources_);
}

TexturePtr FrameRecorder::createTexture(const ImageData& image) {
  return std::make_shared<DeferredTexture>(image, resources_);
}

void FrameMailbox::post(RecordedFrame&& frame) {
  RecordedFrame replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After closing, the frame is neither taken nor counted.
    if (closed_) return;
    if (full_) {
      ++dropped_;
      replaced = std::move(waiting_);
    }
    waiting_ = std::move(frame);
    full_ = true;
    // Replaced frames count here too: three posts with no take give 3 posted, 2 dropped and one
    // waiting.
    ++posted_;
  }
  ready_.notify_one();
  // `replaced` goes here, outside the lock.
}

bool FrameMailbox::take(RecordedFrame& out) {
  return takeUntil(out, std::chrono::steady_clock::time_point::max());
}

bool FrameMailbox::takeUntil(RecordedFrame& out, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Testing flags rather than relying on the signal covers spurious wakeups and a post or wake
  // that came before the wait.
  const auto ready = [&] { return full_ || woken_ || closed_; };
  // The greatest time point means no deadline. It gets a plain wait, as clock arithmetic on it
  // could overflow.
  if (deadline == std::chrono::steady_clock::time_point::max())
    ready_.wait(lock, ready);
  else
    ready_.wait_until(lock, deadline, ready);
  // One wait uses up the wake, even if it also returns a frame. `closed_` is never reset, so later
  // waits return at once.
  woken_ = false;
  // The frame decides the result, not the reason for waking: one posted before closing is still
  // handed over, and the next take gives false.
  if (!full_) return false;
  out = std::move(waiting_);
  waiting_ = RecordedFrame{};
  full_ = false;
  return true;
}

// Leaves `woken_` alone, so a pending wake still ends the next wait.
bool FrameMailbox::tryTake(RecordedFrame& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!full_) return false;
  out = std::move(waiting_);
  waiting_ = RecordedFrame{};
  full_ = false;
  return true;
}

void FrameMailbox::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so it cannot fall between the taker's test and its sleep and be missed.
    woken_ = true;
  }
  ready_.notify_all();
}

bool FrameMailbox::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void FrameMailbox::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A waiting frame is left in place for the taker to collect.
    closed_ = true;
  }
  ready_.notify_all();
}

uint64_t FrameMailbox::posted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

uint64_t FrameMailbox::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace kestrane
