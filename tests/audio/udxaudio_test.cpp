// The sound classes against a recording backend: which platform calls they make, in which
// order, and that a missing platform leaves every operation a harmless no-op.
#include "audio/udxaudio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "support/recording_audio_backend.h"

namespace kestrane {
namespace {

using Calls = std::vector<std::string>;
using Kind = RecordingAudioBackend::Kind;

// A 3-D collection with its start-up calls already made: performance 1, loader 2, 3-D path 3.
struct Sound3D {
  RecordingAudioBackend audio;
  std::unique_ptr<TSound3DCollection> collection =
      std::make_unique<TSound3DCollection>(audio, &TSound3DItem::Create);
};

TEST(SoundCollection, StartsThePerformanceAndAThreeDDefaultPath) {
  Sound3D s;
  EXPECT_EQ(s.audio.calls, (Calls{
                               "createPerformance -> 1",
                               "createLoader -> 2",
                               "initAudio 1 pathType=1 channels=64 flags=0x3f",
                               "createStandardAudioPath 1 type=6 channels=64 activate=1 -> 3",
                               "setDefaultAudioPath 1 3",
                           }));
}

TEST(SoundCollection, ListenerIsMadeByTheFirstReadOnly) {
  Sound3D s;
  s.audio.clearRecords();
  TSound3DListener* first = s.collection->Listener();
  EXPECT_EQ(s.audio.calls,
            (Calls{"getObjectInPath 3 channel=0x0 stage=0x8000 buffer=0 Listener3D index=0 -> 4"}));
  s.audio.clearRecords();
  EXPECT_EQ(s.collection->Listener(), first);
  EXPECT_TRUE(s.audio.calls.empty());
}

TEST(SoundCollection, ThreeDItemGetsItsOwnPathAndACountedBuffer) {
  Sound3D s;
  s.audio.clearRecords();
  auto* item = dynamic_cast<TSound3DItem*>(s.collection->Add());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(s.audio.calls,
            (Calls{
                "createStandardAudioPath 1 type=6 channels=64 activate=1 -> 4",
                "getObjectInPath 4 channel=0xfffffffb stage=0x6000 buffer=0 Buffer3D index=0 -> 5",
                "addRef 5",
            }));
  // One reference in the item, one in its parameter object.
  EXPECT_EQ(s.audio.references(5), 2);
}

TEST(SoundCollection, PlainItemPlaysOnASharedStereoPath) {
  RecordingAudioBackend audio;
  {
    TSoundCollection collection(audio, &TSoundItem::Create);
    audio.clearRecords();
    auto* item = dynamic_cast<TSoundItem*>(collection.Add());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dynamic_cast<TSound3DItem*>(item), nullptr);
    EXPECT_EQ(audio.calls, (Calls{"createStandardAudioPath 1 type=1 channels=64 activate=1 -> 3"}));
    item->Load("tone.wav");
    item->Play();
    ASSERT_EQ(audio.plays.size(), 1u);
    EXPECT_EQ(audio.plays[0].path, 3u);
  }
  EXPECT_EQ(audio.liveReferences(), 0);
}

TEST(SoundItem, LoadDownloadsToTheItemsPathWithTheRepeatsOfLooped) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  EXPECT_EQ(s.audio.callsStartingWith("loadSegment"), (Calls{"loadSegment 2 shot.wav -> 6"}));
  EXPECT_EQ(s.audio.callsStartingWith("download"), (Calls{"download 6 4"}));
  EXPECT_EQ(s.audio.callsStartingWith("setRepeats"), (Calls{"setRepeats 6 4294967295"}));
  EXPECT_TRUE(item->Looped());
  item->SetLooped(false);
  EXPECT_EQ(s.audio.callsStartingWith("setRepeats").back(), "setRepeats 6 0");
}

TEST(SoundItem, LoopedBeforeLoadOnlyStoresTheFlag) {
  Sound3D s;
  auto* item = dynamic_cast<TSound3DItem*>(s.collection->Add());
  s.audio.clearRecords();
  item->SetLooped(true);
  EXPECT_TRUE(item->Looped());
  EXPECT_TRUE(s.audio.calls.empty());
  item->Load("step.wav");
  EXPECT_EQ(s.audio.callsStartingWith("setRepeats"), (Calls{"setRepeats 6 4294967295"}));
}

TEST(SoundItem, WritingTheCurrentLoopedValueMakesNoCall) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "slap.wav");
  s.audio.clearRecords();
  item->SetLooped(true);
  EXPECT_TRUE(s.audio.calls.empty());
  item->SetLooped(false);
  item->SetLooped(false);
  EXPECT_EQ(s.audio.calls, (Calls{"setRepeats 6 0"}));
}

TEST(SoundItem, PlayIsASecondarySegmentOnTheItemsPath) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  s.audio.clearRecords();
  EXPECT_EQ(item->Play(), S_OK);
  EXPECT_EQ(s.audio.calls, (Calls{"playSegmentEx 1 6 flags=0x80 start=0 path=4 -> 7"}));
}

TEST(SoundItem, IsPlayingFollowsTheLatestPlay) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  item->SetLooped(false);
  s.audio.clearRecords();
  // Before any play nothing is asked of the platform.
  EXPECT_FALSE(item->IsPlaying());
  EXPECT_TRUE(s.audio.calls.empty());

  item->Play();
  item->Play();
  ASSERT_EQ(s.audio.plays.size(), 2u);  // two voices, overlapping
  EXPECT_TRUE(item->IsPlaying());
  EXPECT_EQ(s.audio.calls.back(), "isPlaying 1 6 8 -> 0");  // asks about the second play
  // The first play's state was given back when the second replaced it.
  EXPECT_EQ(s.audio.references(7), 0);

  s.audio.endAllPlays();
  EXPECT_FALSE(item->IsPlaying());
}

TEST(SoundItem, PlayReturningNoStateLeavesTheItemSilent) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  item->Play();
  ASSERT_TRUE(item->IsPlaying());
  s.audio.playReturnsNoState = true;
  item->Play();
  EXPECT_FALSE(item->IsPlaying());
  EXPECT_EQ(s.audio.references(7), 0);
}

TEST(SoundItem, ReloadingGivesBackTheOldSegment) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  item->Load("slap.wav");
  EXPECT_EQ(s.audio.references(6), 0);
  item->Play();
  EXPECT_EQ(s.audio.playedFiles(), (Calls{"slap.wav"}));
}

TEST(ThreeDParams, SettersDeferAndTheCommitAppliesThemTogether) {
  Sound3D s;
  TSound3DListener* listener = s.collection->Listener();     // object 4
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // path 5, buffer 6
  s.audio.clearRecords();
  item->BufferParam()->SetPosition({1.5f, 2, -3});
  listener->ListenerParam()->SetPosition({4, 5, 6});
  item->Play();
  listener->CommitDeferredSettings();
  item->Play();
  EXPECT_EQ(s.audio.calls,
            (Calls{
                "setBufferPosition 6 1.5 2 -3 deferred", "setListenerPosition 4 4 5 6 deferred",
                "playSegmentEx 1 7 flags=0x80 start=0 path=5 -> 8", "commitDeferredSettings 4",
                "playSegmentEx 1 7 flags=0x80 start=0 path=5 -> 9",
                "release 8",  // the previous play's state, after the new play
            }));
  ASSERT_EQ(s.audio.plays.size(), 2u);
  EXPECT_FALSE(s.audio.plays[0].positioned);  // nothing heard before the commit
  EXPECT_TRUE(s.audio.plays[1].positioned);
  EXPECT_EQ(s.audio.plays[1].position.x, 1.5f);
  EXPECT_EQ(s.audio.plays[1].position.z, -3.0f);
  EXPECT_EQ(s.audio.plays[1].listener.y, 5.0f);
}

TEST(ThreeDParams, EveryPropertyGoesToItsOwnCall) {
  Sound3D s;
  TListener3DParam* lp = s.collection->Listener()->ListenerParam();         // listener 4
  TBuffer3DParam* bp = addSound(*s.collection, "shot.wav")->BufferParam();  // buffer 6
  s.audio.clearRecords();
  bp->SetMinDistance(2);
  bp->SetMaxDistance(50);
  bp->SetConeOutsideVolume(-600);
  lp->SetDistanceFactor(0.5f);
  lp->SetDopplerFactor(2);
  lp->SetRollOffFactor(3);
  EXPECT_EQ(bp->MinDistance(), 1.0f);
  EXPECT_EQ(bp->MaxDistance(), 1e9f);
  EXPECT_EQ(bp->ConeOutsideVolume(), 0);
  EXPECT_EQ(lp->DistanceFactor(), 1.0f);
  EXPECT_EQ(lp->DopplerFactor(), 1.0f);
  EXPECT_EQ(lp->RollOffFactor(), 1.0f);
  EXPECT_EQ(s.audio.calls, (Calls{
                               "setMinDistance 6 2 deferred",
                               "setMaxDistance 6 50 deferred",
                               "setConeOutsideVolume 6 -600 deferred",
                               "setDistanceFactor 4 0.5 deferred",
                               "setDopplerFactor 4 2 deferred",
                               "setRolloffFactor 4 3 deferred",
                               "getMinDistance 6",
                               "getMaxDistance 6",
                               "getConeOutsideVolume 6",
                               "getDistanceFactor 4",
                               "getDopplerFactor 4",
                               "getRolloffFactor 4",
                           }));
}

TEST(ThreeDParams, ModeMapsBothWays) {
  struct Case {
    T3DMode mode;
    uint32_t platform;
  };
  for (const Case c : {Case{md3DNormal, 0}, Case{md3DHeadRelative, 1}, Case{md3DDisabled, 2}}) {
    SCOPED_TRACE(c.platform);
    Sound3D s;
    TBuffer3DParam* bp = addSound(*s.collection, "shot.wav")->BufferParam();
    s.audio.clearRecords();
    bp->SetMode(c.mode);
    EXPECT_EQ(s.audio.calls, (Calls{"setMode 5 " + std::to_string(c.platform) + " deferred"}));
    s.audio.reportedMode = c.platform;
    EXPECT_EQ(bp->Mode(), c.mode);
  }
}

TEST(ThreeDParams, AModeOutsideTheKnownOnesReadsAsNormal) {
  Sound3D s;
  TBuffer3DParam* bp = addSound(*s.collection, "shot.wav")->BufferParam();
  s.audio.reportedMode = 7;
  EXPECT_EQ(bp->Mode(), md3DNormal);
}

TEST(SoundCollection, DestructionOrder) {
  Sound3D s;
  s.collection->Listener();                               // 4
  addSound(*s.collection, "shot.wav")->SetLooped(false);  // path 5, buffer 6, segment 7
  addSound(*s.collection, "slap.wav")->SetLooped(false);  // path 8, buffer 9, segment 10
  s.collection->Add();                                    // path 11, buffer 12, no segment
  s.audio.clearRecords();
  s.collection.reset();
  EXPECT_EQ(s.audio.calls, (Calls{
                               // the 3-D path, then the listener
                               "release 3",
                               "release 4",
                               // the items, the last first; one never loaded: no unload
                               "release 12",
                               "release 12",
                               "release 11",
                               "release 9",
                               "release 9",
                               "unload 10 8",
                               "release 10",
                               "release 8",
                               "release 6",
                               "release 6",
                               "unload 7 5",
                               "release 7",
                               "release 5",
                               // the loader, then the performance
                               "release 2",
                               "closeDown 1",
                               "release 1",
                           }));
  EXPECT_EQ(s.audio.liveReferences(), 0);
}

TEST(SoundCollection, ItemsAreDestroyedWithTheCollectionAndCanLeaveIt) {
  Sound3D s;
  TCollectionItem* a = s.collection->Add();
  s.collection->Add();
  EXPECT_EQ(s.collection->Count(), 2);
  delete a;
  EXPECT_EQ(s.collection->Count(), 1);
  s.collection.reset();
  EXPECT_EQ(s.audio.liveReferences(), 0);
}

// Whatever the platform failed to make, every operation the game uses stays a harmless no-op.
TEST(SoundFailures, EveryOperationIsHarmlessWhateverFailed) {
  const std::vector<std::vector<Kind>> failures = {
      {Kind::Performance},
      {Kind::Loader},
      {Kind::Path},
      {Kind::Buffer3D},
      {Kind::Listener3D},
      {Kind::Segment},
      {Kind::SegmentState},
      {Kind::Performance, Kind::Loader, Kind::Path, Kind::Buffer3D, Kind::Listener3D, Kind::Segment,
       Kind::SegmentState},
  };
  for (const auto& failing : failures) {
    SCOPED_TRACE(static_cast<int>(failing.front()));
    RecordingAudioBackend audio;
    audio.failCreating.insert(failing.begin(), failing.end());
    {
      TSound3DCollection collection(audio, &TSound3DItem::Create);
      TSound3DListener* listener = collection.Listener();
      ASSERT_NE(listener, nullptr);
      TSound3DItem* item = addSound(collection, "shot.wav");
      ASSERT_NE(item, nullptr);
      ASSERT_NE(item->BufferParam(), nullptr);
      item->SetLooped(false);
      item->BufferParam()->SetPosition({1, 2, 3});
      item->BufferParam()->SetMode(md3DDisabled);
      EXPECT_EQ(item->BufferParam()->Mode(), md3DNormal);
      listener->ListenerParam()->SetPosition({4, 5, 6});
      listener->CommitDeferredSettings();
      item->Play();
      item->Play();
      const bool sounds = item->IsPlaying();
      EXPECT_EQ(sounds, audio.plays.size() == 2);
    }
    EXPECT_EQ(audio.liveReferences(), 0);
  }
}

TEST(SoundFailures, NullBackendIsSilent) {
  NullAudioBackend silence;
  TSound3DCollection collection(silence, &TSound3DItem::Create);
  TSound3DItem* item = addSound(collection, "shot.wav");
  item->BufferParam()->SetPosition({1, 2, 3});
  collection.Listener()->ListenerParam()->SetPosition({1, 2, 3});
  collection.Listener()->CommitDeferredSettings();
  EXPECT_EQ(item->Play(), E_POINTER);
  EXPECT_FALSE(item->IsPlaying());
}

TEST(SoundFailures, AMissingWavePlaysNothingAndTheOthersStillPlay) {
  Sound3D s;
  s.audio.missingFiles.insert("slap.wav");
  TSound3DItem* slap = addSound(*s.collection, "slap.wav");
  TSound3DItem* shot = addSound(*s.collection, "shot.wav");
  EXPECT_TRUE(s.audio.callsStartingWith("download 0").empty());
  slap->Play();
  shot->Play();
  EXPECT_FALSE(slap->IsPlaying());
  EXPECT_TRUE(shot->IsPlaying());
  EXPECT_EQ(s.audio.playedFiles(), (Calls{"shot.wav"}));
}

// The game's start-up of its sounds.
TEST(GameSounds, CreateSoundsLoadsTheFourWavesEachPlayingOnce) {
  World world;
  RecordingAudioBackend audio;
  world.audio = &audio;
  createSounds(world);
  ASSERT_NE(world.soundCollection, nullptr);
  EXPECT_EQ(world.soundListener, world.soundCollection->Listener());
  EXPECT_EQ(audio.callsStartingWith("loadSegment"),
            (Calls{"loadSegment 2 shot.wav -> 7", "loadSegment 2 slap.wav -> 10",
                   "loadSegment 2 step.wav -> 13", "loadSegment 2 get.wav -> 16"}));
  // Listener first (4), then each item: path, buffer, segment.
  EXPECT_EQ(audio.callsStartingWith("getObjectInPath 3"),
            (Calls{"getObjectInPath 3 channel=0x0 stage=0x8000 buffer=0 Listener3D index=0 -> 4"}));
  EXPECT_EQ(audio.callsStartingWith("setRepeats"),
            (Calls{"setRepeats 7 4294967295", "setRepeats 7 0", "setRepeats 10 4294967295",
                   "setRepeats 10 0", "setRepeats 13 4294967295", "setRepeats 13 0",
                   "setRepeats 16 4294967295", "setRepeats 16 0"}));
  for (TSound3DItem* item : {world.shotSound, world.slapSound, world.stepSound, world.hitSound}) {
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Looped());
  }
  // The game's way of playing a shot: buffer and listener placed, one commit, then the play.
  world.shotSound->BufferParam()->SetPosition({-3, 0, 4});
  world.soundListener->ListenerParam()->SetPosition({1, 0, 0});
  world.soundListener->CommitDeferredSettings();
  world.shotSound->Play();
  world.hitSound->Play();
  ASSERT_EQ(audio.plays.size(), 2u);
  EXPECT_EQ(audio.plays[0].file, "shot.wav");
  EXPECT_EQ(audio.plays[0].repeats, 0u);
  EXPECT_EQ(audio.plays[0].position.x, -3.0f);
  EXPECT_EQ(audio.plays[0].listener.x, 1.0f);
  EXPECT_EQ(audio.plays[1].file, "get.wav");
  EXPECT_FALSE(audio.plays[1].positioned);
  world.soundCollection.reset();
  EXPECT_EQ(audio.liveReferences(), 0);
}

TEST(GameSounds, WithoutABackendTheSoundsExistAndStaySilent) {
  World world;
  createSounds(world);
  ASSERT_NE(world.shotSound, nullptr);
  world.shotSound->Play();
  EXPECT_FALSE(world.shotSound->IsPlaying());
}

}  // namespace
}  // namespace kestrane
