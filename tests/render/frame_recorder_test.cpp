// A frame recorded by the tick and replayed on the drawing side must draw exactly what drawing
// directly would have drawn, keep every state change even when frames are dropped, and never let
// frames pile up.
#include "render/frame_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "app/form.h"
#include "support/game_fixture.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

RecordedFrame frameWithClear(uint32_t color) {
  RecordedFrame f;
  f.commands.push_back(RecordedFrame::Clear{{}, kClearTarget, color, 1.0f, 0});
  return f;
}

uint32_t clearColor(const RecordedFrame& f) {
  return std::get<RecordedFrame::Clear>(f.commands.at(0)).color;
}

// The same game as TestGame, but its device is a recorder whose every frame is replayed at once
// on a recording device.
struct RecordedGame {
  RecordedGame() : loading(world, KESTRANE_DATA_DIR), host(1024, 768) {
    world.audio = &audio;
    form = std::make_unique<TForm1>(world, host, host, [this](int32_t, int32_t) {
      auto recorder = std::make_unique<FrameRecorder>(
          [this](RecordedFrame&& frame) { pending.push_back(std::move(frame)); });
      this->recorder = recorder.get();
      return recorder;
    });
    started = form->FormCreate();
  }
  ~RecordedGame() {
    if (started) form->FormDestroy();
  }
  // Replays what was presented since the last call; with `onlyNewest`, the frames before the
  // newest are dropped unseen.
  void replay(bool onlyNewest = false) {
    if (onlyNewest && pending.size() > 1) pending.erase(pending.begin(), pending.end() - 1);
    for (const RecordedFrame& f : pending) {
      replayFrame(f, recorder->resources(), target);
      target.present();
    }
    pending.clear();
  }
  void tick(uint32_t ms) {
    host.setTick(ms);
    form->Timer1Timer();
  }

  RecordingAudioBackend audio;
  World world;
  TestLoading loading;
  ScriptedHost host;
  std::unique_ptr<TForm1> form;
  FrameRecorder* recorder = nullptr;
  std::vector<RecordedFrame> pending;
  RecordingDevice target;
  bool started = false;
};

TEST(FrameRecorder, AReplayedMeatTickDrawsWhatTheDirectDeviceDraws) {
  TestGame direct;
  RecordedGame recorded;
  ASSERT_TRUE(direct.started);
  ASSERT_TRUE(recorded.started);
  for (TForm1* form : {direct.form.get(), recorded.form.get()}) {
    form->Button3Click();
    form->Panel1Click();
  }
  recorded.replay();
  direct.device->clearRecords();
  recorded.target.clearRecords();
  for (uint32_t ms : {30u, 60u, 90u}) {
    direct.tick(ms);
    recorded.tick(ms);
  }
  recorded.replay();
  ASSERT_GT(direct.device->draws.size(), 100u);
  ASSERT_EQ(direct.device->draws.size(), recorded.target.draws.size());
  for (size_t i = 0; i < direct.device->draws.size(); ++i) {
    const auto& a = direct.device->draws[i];
    const auto& b = recorded.target.draws[i];
    EXPECT_EQ(a.subset, b.subset) << i;
    EXPECT_EQ(0, std::memcmp(&a.world, &b.world, sizeof(Matrix))) << i;
    EXPECT_EQ(0, std::memcmp(&a.material, &b.material, sizeof(Material))) << i;
    EXPECT_EQ(a.lighting, b.lighting) << i;
    EXPECT_EQ(a.alphaBlend, b.alphaBlend) << i;
    EXPECT_EQ(a.textureId == 0, b.textureId == 0) << i;
  }
  // The state each draw is made in is the device's whole state, so compare what is left too.
  for (auto state : {TransformState::World, TransformState::View, TransformState::Projection})
    EXPECT_EQ(0, std::memcmp(&direct.device->transforms[state], &recorded.target.transforms[state],
                             sizeof(Matrix)));
  EXPECT_EQ(direct.device->renderStates, recorded.target.renderStates);
  EXPECT_EQ(direct.device->samplerStates, recorded.target.samplerStates);
  EXPECT_EQ(direct.device->lightsEnabled, recorded.target.lightsEnabled);
  EXPECT_EQ(direct.device->callsStartingWith("clear"), recorded.target.callsStartingWith("clear"));
  // Each mesh and texture is made once on the real device, however many frames use it.
  EXPECT_LE(recorded.target.meshesCreated, direct.device->meshesCreated);
  EXPECT_LE(recorded.target.texturesCreated, direct.device->texturesCreated);
}

TEST(FrameRecorder, AFrameDroppedUnseenTakesNoStateChangeWithIt) {
  RecordedGame recorded;
  ASSERT_TRUE(recorded.started);
  recorded.form->Button3Click();
  recorded.form->Panel1Click();
  // Start-up set the projection and switched lighting off in the first frame; only the newest of
  // several frames is ever drawn.
  for (uint32_t ms : {30u, 60u, 90u}) recorded.tick(ms);
  ASSERT_GE(recorded.pending.size(), 3u);
  recorded.replay(/*onlyNewest=*/true);

  TestGame direct;
  direct.form->Button3Click();
  direct.form->Panel1Click();
  for (uint32_t ms : {30u, 60u, 90u}) direct.tick(ms);
  EXPECT_EQ(0,
            std::memcmp(&direct.device->transforms[TransformState::Projection],
                        &recorded.target.transforms[TransformState::Projection], sizeof(Matrix)));
  EXPECT_EQ(direct.device->renderStates, recorded.target.renderStates);
  EXPECT_EQ(direct.device->samplerStates, recorded.target.samplerStates);
}

TEST(FrameRecorder, ARealResourceIsMadeOnFirstUseAndFreedOnTheDrawingSideAfterItsStandInGoes) {
  std::vector<RecordedFrame> frames;
  FrameRecorder recorder([&](RecordedFrame&& f) { frames.push_back(std::move(f)); });
  RecordingDevice target;
  ImageData image;
  image.width = image.height = 1;
  image.rgba = {1, 2, 3, 4};
  TexturePtr texture = recorder.createTexture(image);
  EXPECT_EQ(target.texturesCreated, 0);
  recorder.setTexture(0, texture);
  recorder.present();
  replayFrame(frames.at(0), recorder.resources(), target);
  ASSERT_EQ(target.texturesCreated, 1);
  std::weak_ptr<Texture> real = target.boundTexture;
  ASSERT_FALSE(real.expired());
  // Unbound and dropped by the tick: once no frame names it any more, the drawing side frees the
  // real one.
  recorder.setTexture(0, nullptr);
  recorder.present();
  texture.reset();
  replayFrame(frames.at(1), recorder.resources(), target);
  EXPECT_EQ(target.boundTexture, nullptr);
  frames.clear();
  EXPECT_FALSE(real.expired());  // the stand-in is gone, the real one waits for the drawing side
  freeDroppedResources(recorder.resources());
  EXPECT_TRUE(real.expired());
  EXPECT_EQ(target.texturesCreated, 1);
}

TEST(FrameRecorder, AMeshTheRealDeviceCannotMakeDrawsNothing) {
  struct Refusing : RecordingDevice {
    MeshPtr createMesh(const MeshData&) override { return nullptr; }
  } target;
  std::vector<RecordedFrame> frames;
  FrameRecorder recorder([&](RecordedFrame&& f) { frames.push_back(std::move(f)); });
  MeshData data;
  data.subsets.resize(2);
  MeshPtr mesh = recorder.createMesh(data);
  EXPECT_EQ(mesh->subsetCount(), 2u);
  recorder.drawSubset(*mesh, 1);
  recorder.present();
  replayFrame(frames.at(0), recorder.resources(), target);
  EXPECT_EQ(target.drawCount, 0);
}

TEST(FrameMailbox, TheNewestFrameReplacesTheOneWaitingAndIsCountedAsDropped) {
  FrameMailbox box;
  box.post(frameWithClear(1));
  box.post(frameWithClear(2));
  box.post(frameWithClear(3));
  RecordedFrame got;
  ASSERT_TRUE(box.tryTake(got));
  EXPECT_EQ(clearColor(got), 3u);
  EXPECT_FALSE(box.tryTake(got));
  EXPECT_EQ(box.posted(), 3u);
  EXPECT_EQ(box.dropped(), 2u);
}

TEST(FrameMailbox, CloseWakesAWaitingTakerWithNothing) {
  FrameMailbox box;
  bool result = true;
  std::thread taker([&] {
    RecordedFrame f;
    result = box.take(f);
  });
  box.close();
  taker.join();
  EXPECT_FALSE(result);
  box.post(frameWithClear(1));  // after close: ignored
  RecordedFrame f;
  EXPECT_FALSE(box.tryTake(f));
}

TEST(FrameMailbox, AWakeAnswersTheTakerOnceWithWhateverWaits) {
  FrameMailbox box;
  // A taker already waiting is woken with nothing, and the box stays open.
  bool result = true;
  std::thread taker([&] {
    RecordedFrame f;
    result = box.take(f);
  });
  box.wake();
  taker.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(box.closed());
  // A wake that comes first answers the next take at once; a frame waiting is still handed over.
  RecordedFrame f;
  box.wake();
  EXPECT_FALSE(box.take(f));
  box.post(frameWithClear(7));
  box.wake();
  ASSERT_TRUE(box.take(f));
  EXPECT_EQ(clearColor(f), 7u);
  // Closed for good: nothing more.
  box.close();
  EXPECT_FALSE(box.take(f));
  EXPECT_TRUE(box.closed());
}

TEST(FrameMailbox, ATakerOnAnotherThreadEndsOnTheNewestFrameInOrder) {
  FrameMailbox box;
  std::atomic<uint64_t> taken{0};
  std::atomic<uint32_t> last{0};
  std::atomic<bool> inOrder{true};
  std::thread taker([&] {
    RecordedFrame f;
    while (box.take(f)) {
      const uint32_t c = clearColor(f);
      if (c <= last) inOrder = false;
      last = c;
      ++taken;
    }
  });
  constexpr uint32_t kFrames = 200;
  for (uint32_t c = 1; c <= kFrames; ++c) box.post(frameWithClear(c));
  while (taken + box.dropped() != kFrames) std::this_thread::yield();
  box.close();
  taker.join();
  EXPECT_EQ(last, kFrames);
  EXPECT_TRUE(inOrder);
}

}  // namespace
}  // namespace kestrane
