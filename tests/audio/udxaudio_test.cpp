// The sound classes on the sound system's objects and a recording backend: which objects they
// make and hold, what reaches the platform and when, and that a missing platform leaves every
// operation a harmless no-op.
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
using Kind = AudioKind;

// A 3-D collection with its start-up made: performance 1, loader 2, 3-D path 3 with its buffer 4.
// Each 3-D item then makes its path and buffer, and its segment when it loads.
struct Sound3D {
  RecordingAudioBackend audio;
  std::unique_ptr<TSound3DCollection> collection =
      std::make_unique<TSound3DCollection>(audio, &TSound3DItem::Create);
  // Kept so that the objects can be looked at after the collection is gone.
  std::shared_ptr<AudioObjects> objects = collection->Objects();
};

TEST(SoundCollection, StartsThePerformanceAndAThreeDDefaultPath) {
  Sound3D s;
  EXPECT_TRUE(s.objects->isA(1, Kind::Performance));
  EXPECT_TRUE(s.objects->isA(2, Kind::Loader));
  EXPECT_TRUE(s.objects->isA(3, Kind::Path));
  EXPECT_EQ(s.objects->pathType(3), DMUS_APATH_DYNAMIC_3D);
  EXPECT_TRUE(s.objects->isA(4, Kind::Buffer3D));
  EXPECT_EQ(s.objects->defaultPath(), 3u);
  EXPECT_FALSE(s.objects->isA(5, Kind::Listener3D));
  // Starting the performance opens the output with the listener where it stands by default.
  EXPECT_EQ(s.audio.calls, (Calls{"openOutput", "commit listener at 0 0 0 sound=343.3"}));
}

TEST(SoundCollection, ListenerIsMadeByTheFirstReadOnly) {
  Sound3D s;
  s.audio.clearRecords();
  TSound3DListener* first = s.collection->Listener();
  EXPECT_TRUE(s.objects->isA(5, Kind::Listener3D));
  EXPECT_EQ(s.objects->references(5), 1);
  EXPECT_EQ(s.collection->Listener(), first);
  EXPECT_EQ(s.objects->references(5), 1);
  EXPECT_FALSE(s.objects->isA(6, Kind::Listener3D));
  EXPECT_TRUE(s.audio.calls.empty());
}

TEST(SoundCollection, ThreeDItemGetsItsOwnPathAndACountedBuffer) {
  Sound3D s;
  s.audio.clearRecords();
  auto* item = dynamic_cast<TSound3DItem*>(s.collection->Add());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(s.objects->pathType(5), DMUS_APATH_DYNAMIC_3D);
  EXPECT_TRUE(s.objects->isA(6, Kind::Buffer3D));
  // One reference held by its path, one in the item, one in its parameter object.
  EXPECT_EQ(s.objects->references(6), 3);
  EXPECT_TRUE(s.audio.calls.empty());
}

TEST(SoundCollection, PlainItemPlaysOnASharedStereoPath) {
  RecordingAudioBackend audio;
  std::shared_ptr<AudioObjects> objects;
  {
    TSoundCollection collection(audio, &TSoundItem::Create);
    objects = collection.Objects();
    audio.clearRecords();
    auto* item = dynamic_cast<TSoundItem*>(collection.Add());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dynamic_cast<TSound3DItem*>(item), nullptr);
    EXPECT_EQ(objects->pathType(3), DMUS_APATH_SHARED_STEREOPLUSREVERB);
    EXPECT_FALSE(objects->isA(4, Kind::Buffer3D));
    EXPECT_TRUE(audio.calls.empty());
    item->Load("tone.wav");
    item->Play();
    EXPECT_EQ(audio.calls,
              (Calls{"readWave tone.wav", "createBuffer tone.wav channels=1 -> 1",
                     "createVoice -> 2", "playVoice 2 tone.wav repeats=0 at the listener"}));
    ASSERT_EQ(audio.plays.size(), 1u);
    EXPECT_FALSE(audio.plays[0].threeD);
  }
  EXPECT_EQ(objects->liveReferences(), 0);
  EXPECT_EQ(audio.liveHandles(), 0);
}

// One channel on a 3-D path, at most two elsewhere.
TEST(SoundCollection, AStereoWaveIsMixedDownOnlyForAThreeDPath) {
  RecordingAudioBackend audio;
  audio.waveChannels = 2;
  {
    TSoundCollection plain(audio, &TSoundItem::Create);
    dynamic_cast<TSoundItem*>(plain.Add())->Load("music.wav");
    TSound3DCollection spatial(audio, &TSound3DItem::Create);
    addSound(spatial, "music.wav");
  }
  EXPECT_EQ(
      audio.callsStartingWith("createBuffer"),
      (Calls{"createBuffer music.wav channels=2 -> 1", "createBuffer music.wav channels=1 -> 2"}));
}

TEST(SoundItem, LoadMakesABufferForTheItemsPathWithTheRepeatsOfLooped) {
  Sound3D s;
  s.audio.clearRecords();
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // path 5, buffer 6, segment 7
  EXPECT_TRUE(s.objects->isA(7, Kind::Segment));
  EXPECT_EQ(s.audio.calls, (Calls{"readWave shot.wav", "createBuffer shot.wav channels=1 -> 1"}));
  EXPECT_TRUE(item->Looped());
  item->Play();
  item->SetLooped(false);
  item->Play();
  ASSERT_EQ(s.audio.plays.size(), 2u);
  EXPECT_EQ(s.audio.plays[0].repeats, DMUS_SEG_REPEAT_INFINITE);
  EXPECT_EQ(s.audio.plays[1].repeats, 0u);
}

TEST(SoundItem, LoopedBeforeLoadOnlyStoresTheFlag) {
  Sound3D s;
  auto* item = dynamic_cast<TSound3DItem*>(s.collection->Add());
  s.audio.clearRecords();
  item->SetLooped(true);
  EXPECT_TRUE(item->Looped());
  EXPECT_TRUE(s.audio.calls.empty());
  item->Load("step.wav");
  item->Play();
  ASSERT_EQ(s.audio.plays.size(), 1u);
  EXPECT_EQ(s.audio.plays[0].repeats, DMUS_SEG_REPEAT_INFINITE);
}

TEST(SoundItem, WritingLoopedReachesThePlatformOnlyWithTheNextPlay) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "slap.wav");
  s.audio.clearRecords();
  item->SetLooped(true);
  item->SetLooped(false);
  item->SetLooped(false);
  EXPECT_TRUE(s.audio.calls.empty());
  EXPECT_FALSE(item->Looped());
  item->Play();
  ASSERT_EQ(s.audio.plays.size(), 1u);
  EXPECT_EQ(s.audio.plays[0].repeats, 0u);
}

TEST(SoundItem, EachPlayIsAVoiceOfItsOwnOnTheItemsThreeDPath) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // buffer handle 1
  item->SetLooped(false);
  s.audio.clearRecords();
  EXPECT_EQ(item->Play(), S_OK);
  EXPECT_EQ(item->Play(), S_OK);  // the first still sounds: a second voice mixes with it
  EXPECT_EQ(s.audio.calls, (Calls{
                               "createVoice -> 2",
                               "playVoice 2 shot.wav repeats=0 at 0 0 0 unplaced",
                               "isVoicePlaying 2 -> yes",
                               "createVoice -> 3",
                               "playVoice 3 shot.wav repeats=0 at 0 0 0 unplaced",
                           }));
  ASSERT_EQ(s.audio.plays.size(), 2u);
  EXPECT_TRUE(s.audio.plays[0].threeD);
  EXPECT_EQ(s.audio.plays[0].channels, 1);
}

TEST(SoundItem, IsPlayingFollowsTheLatestPlay) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // segment 7
  item->SetLooped(false);
  s.audio.clearRecords();
  // Before any play nothing is asked of the platform.
  EXPECT_FALSE(item->IsPlaying());
  EXPECT_TRUE(s.audio.calls.empty());

  item->Play();                         // state 8, voice 2
  item->Play();                         // state 9, voice 3
  ASSERT_EQ(s.audio.plays.size(), 2u);  // two voices, overlapping
  EXPECT_TRUE(item->IsPlaying());
  EXPECT_EQ(s.audio.calls.back(), "isVoicePlaying 3 -> yes");  // asks about the second play
  // The first play's state was given back when the second replaced it.
  EXPECT_EQ(s.objects->references(8), 0);
  EXPECT_EQ(s.objects->references(9), 1);

  s.audio.endAllPlays();
  EXPECT_FALSE(item->IsPlaying());
}

TEST(SoundItem, PlayReturningNoStateLeavesTheItemSilent) {
  Sound3D s;
  s.audio.missingFiles.insert("gone.wav");
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // segment 7
  item->Play();                                              // state 8
  ASSERT_TRUE(item->IsPlaying());
  item->Load("gone.wav");
  EXPECT_EQ(item->Play(), E_POINTER);
  EXPECT_FALSE(item->IsPlaying());
  EXPECT_EQ(s.objects->references(8), 0);
}

TEST(SoundItem, ReloadingGivesBackTheOldSegment) {
  Sound3D s;
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // segment 7, buffer handle 1
  s.audio.clearRecords();
  item->Load("slap.wav");
  EXPECT_EQ(s.objects->references(7), 0);
  EXPECT_EQ(s.audio.calls, (Calls{"destroyBuffer 1", "readWave slap.wav",
                                  "createBuffer slap.wav channels=1 -> 2"}));
  item->Play();
  EXPECT_EQ(s.audio.playedFiles(), (Calls{"slap.wav"}));
}

// A play beyond the voices there are takes over the one that started longest ago.
TEST(SoundItem, ThePlayAfterThirtyTwoSoundingOnesTakesOverTheOldest) {
  Sound3D s;
  TSound3DItem* first = addSound(*s.collection, "step.wav");
  TSound3DItem* other = addSound(*s.collection, "shot.wav");
  first->Play();
  for (int i = 0; i < 31; ++i) other->Play();
  ASSERT_TRUE(first->IsPlaying());
  EXPECT_EQ(s.audio.callsStartingWith("createVoice").size(), 32u);
  s.audio.clearRecords();
  other->Play();
  EXPECT_TRUE(s.audio.callsStartingWith("createVoice").empty());
  const Calls stops = s.audio.callsStartingWith("stopVoice");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], "stopVoice " + std::to_string(s.audio.plays.back().voice));
  EXPECT_FALSE(first->IsPlaying());
  EXPECT_TRUE(other->IsPlaying());
}

TEST(ThreeDParams, SettersDeferAndTheCommitAppliesThemTogether) {
  Sound3D s;
  TSound3DListener* listener = s.collection->Listener();     // object 5
  TSound3DItem* item = addSound(*s.collection, "shot.wav");  // buffer handle 1
  s.audio.clearRecords();
  item->BufferParam()->SetPosition({1.5f, 2, -3});
  listener->ListenerParam()->SetPosition({4, 5, 6});
  item->Play();
  listener->CommitDeferredSettings();
  item->Play();
  EXPECT_EQ(s.audio.calls,
            (Calls{
                // nothing is heard before the commit
                "createVoice -> 2",
                "playVoice 2 shot.wav repeats=4294967295 at 0 0 0 unplaced",
                // one step: the listener and the voice already sounding from the moved buffer
                "commit listener at 4 5 6 sound=343.3; voice 2 at 1.5 2 -3",
                "isVoicePlaying 2 -> yes",
                "createVoice -> 3",
                "playVoice 3 shot.wav repeats=4294967295 at 1.5 2 -3",
            }));
  ASSERT_EQ(s.audio.plays.size(), 2u);
  EXPECT_FALSE(s.audio.plays[0].positioned);
  EXPECT_TRUE(s.audio.plays[1].positioned);
  EXPECT_EQ(s.audio.plays[1].position.x, 1.5f);
  EXPECT_EQ(s.audio.plays[1].position.z, -3.0f);
  EXPECT_EQ(s.audio.plays[1].listener.y, 5.0f);
  // The previous play's state is given back after the new play.
  EXPECT_EQ(s.objects->references(9), 0);
  EXPECT_EQ(s.objects->references(10), 1);
}

TEST(ThreeDParams, ACommitMovesOnlyTheVoicesOfMovedBuffers) {
  Sound3D s;
  TSound3DListener* listener = s.collection->Listener();
  TSound3DItem* shot = addSound(*s.collection, "shot.wav");  // buffer handle 1
  TSound3DItem* slap = addSound(*s.collection, "slap.wav");  // buffer handle 2
  shot->Play();                                              // voice 3
  slap->Play();                                              // voice 4
  s.audio.clearRecords();
  slap->BufferParam()->SetPosition({-1, 0, 2});
  listener->CommitDeferredSettings();
  listener->CommitDeferredSettings();
  EXPECT_EQ(s.audio.calls, (Calls{"commit; voice 4 at -1 0 2", "commit"}));
}

TEST(ThreeDParams, EveryPropertyIsDeferredAndReadsBackAsWritten) {
  Sound3D s;
  TSound3DListener* listener = s.collection->Listener();
  TListener3DParam* lp = listener->ListenerParam();
  TSound3DItem* item = addSound(*s.collection, "shot.wav");
  TBuffer3DParam* bp = item->BufferParam();
  item->SetLooped(false);
  // The platform's defaults first.
  EXPECT_EQ(bp->MinDistance(), 1.0f);
  EXPECT_EQ(bp->MaxDistance(), 1e9f);
  EXPECT_EQ(bp->ConeOutsideVolume(), 0);
  EXPECT_EQ(lp->DistanceFactor(), 1.0f);
  EXPECT_EQ(lp->DopplerFactor(), 1.0f);
  EXPECT_EQ(lp->RollOffFactor(), 1.0f);
  item->Play();  // voice 2
  s.audio.clearRecords();
  bp->SetMinDistance(2);
  bp->SetMaxDistance(50);
  bp->SetConeOutsideVolume(-600);
  lp->SetDistanceFactor(0.5f);
  lp->SetDopplerFactor(2);
  lp->SetRollOffFactor(3);
  EXPECT_EQ(bp->MinDistance(), 2.0f);
  EXPECT_EQ(bp->MaxDistance(), 50.0f);
  EXPECT_EQ(bp->ConeOutsideVolume(), -600);
  EXPECT_EQ(lp->DistanceFactor(), 0.5f);
  EXPECT_EQ(lp->DopplerFactor(), 2.0f);
  EXPECT_EQ(lp->RollOffFactor(), 3.0f);
  EXPECT_TRUE(s.audio.calls.empty());
  listener->CommitDeferredSettings();
  // -600 hundredths of a decibel is an amplitude of 10^-0.3; the sound covers twice the units
  // per second when a unit is half a metre.
  EXPECT_EQ(s.audio.calls,
            (Calls{"commit listener at 0 0 0 doppler=2 sound=686.6; voice 2 at 0 0 0 unplaced "
                   "min=2 max=50 rolloff=3 cone=0.501187"}));
}

TEST(ThreeDParams, ModeMapsBothWays) {
  struct Case {
    T3DMode mode;
    uint32_t platform;
    std::string heard;
  };
  for (const Case& c :
       {Case{md3DNormal, 0, "at 1 2 3"}, Case{md3DHeadRelative, 1, "at 1 2 3 relative"},
        Case{md3DDisabled, 2, "at 0 0 0 relative rolloff=0"}}) {
    SCOPED_TRACE(c.platform);
    Sound3D s;
    TSound3DListener* listener = s.collection->Listener();
    TSound3DItem* item = addSound(*s.collection, "shot.wav");  // buffer 7
    item->SetLooped(false);
    TBuffer3DParam* bp = item->BufferParam();
    bp->SetPosition({1, 2, 3});
    bp->SetMode(c.mode);
    EXPECT_EQ(s.objects->bufferSettings(7)->mode, c.platform);
    EXPECT_EQ(bp->Mode(), c.mode);
    listener->CommitDeferredSettings();
    s.audio.clearRecords();
    item->Play();
    EXPECT_EQ(s.audio.callsStartingWith("playVoice"),
              (Calls{"playVoice 2 shot.wav repeats=0 " + c.heard}));
    // And what the platform's value reads as.
    s.objects->deferBufferSettings(7)->mode = c.platform;
    EXPECT_EQ(bp->Mode(), c.mode);
  }
}

TEST(ThreeDParams, AModeOutsideTheKnownOnesReadsAsNormal) {
  Sound3D s;
  TBuffer3DParam* bp = addSound(*s.collection, "shot.wav")->BufferParam();  // buffer 6
  s.objects->deferBufferSettings(6)->mode = 7;
  EXPECT_EQ(bp->Mode(), md3DNormal);
}

TEST(SoundCollection, DestructionOrder) {
  Sound3D s;
  s.collection->Listener();                                  // 5
  TSound3DItem* shot = addSound(*s.collection, "shot.wav");  // buffer handle 1
  shot->SetLooped(false);
  addSound(*s.collection, "slap.wav")->SetLooped(false);  // buffer handle 2
  s.collection->Add();                                    // no segment
  shot->Play();                                           // voice 3
  s.audio.clearRecords();
  s.collection.reset();
  EXPECT_EQ(s.audio.calls, (Calls{
                               // the items, the last first; one never loaded: nothing to free
                               "destroyBuffer 2",
                               // the shot's voice stops when its segment leaves its path
                               "stopVoice 3",
                               "destroyBuffer 1",
                               // the performance closes down last, with the output
                               "destroyVoice 3",
                               "closeOutput",
                           }));
  EXPECT_EQ(s.objects->liveReferences(), 0);
  EXPECT_EQ(s.audio.liveHandles(), 0);
}

TEST(SoundCollection, ItemsAreDestroyedWithTheCollectionAndCanLeaveIt) {
  Sound3D s;
  TCollectionItem* a = s.collection->Add();
  s.collection->Add();
  EXPECT_EQ(s.collection->Count(), 2);
  delete a;
  EXPECT_EQ(s.collection->Count(), 1);
  s.collection.reset();
  EXPECT_EQ(s.objects->liveReferences(), 0);
  EXPECT_EQ(s.audio.liveHandles(), 0);
}

// Whatever the platform failed to make, every operation the game uses stays a harmless no-op.
TEST(SoundFailures, EveryOperationIsHarmlessWhateverFailed) {
  struct Failure {
    const char* name;
    bool output, wave, buffers, voices;
  };
  const Failure failures[] = {
      {"output", true, false, false, false},  {"wave", false, true, false, false},
      {"buffers", false, false, true, false}, {"voices", false, false, false, true},
      {"everything", true, true, true, true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    RecordingAudioBackend audio;
    audio.failOutput = f.output;
    if (f.wave) audio.missingFiles.insert("shot.wav");
    audio.failBuffers = f.buffers;
    audio.failVoices = f.voices;
    std::shared_ptr<AudioObjects> objects;
    {
      TSound3DCollection collection(audio, &TSound3DItem::Create);
      objects = collection.Objects();
      TSound3DListener* listener = collection.Listener();
      ASSERT_NE(listener, nullptr);
      TSound3DItem* item = addSound(collection, "shot.wav");
      ASSERT_NE(item, nullptr);
      ASSERT_NE(item->BufferParam(), nullptr);
      item->SetLooped(false);
      item->BufferParam()->SetPosition({1, 2, 3});
      item->BufferParam()->SetMode(md3DDisabled);
      listener->ListenerParam()->SetPosition({4, 5, 6});
      listener->CommitDeferredSettings();
      item->Play();
      item->Play();
      EXPECT_FALSE(item->IsPlaying());
      EXPECT_TRUE(audio.plays.empty());
    }
    EXPECT_EQ(objects->liveReferences(), 0);
    EXPECT_EQ(audio.liveHandles(), 0);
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
  EXPECT_TRUE(s.audio.callsStartingWith("createBuffer slap.wav").empty());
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
  std::shared_ptr<AudioObjects> objects = world.soundCollection->Objects();
  EXPECT_EQ(world.soundListener, world.soundCollection->Listener());
  // The listener first (5), then each item: path, buffer, segment.
  EXPECT_TRUE(objects->isA(5, Kind::Listener3D));
  for (AudioObject segment : {8u, 11u, 14u, 17u}) EXPECT_TRUE(objects->isA(segment, Kind::Segment));
  EXPECT_EQ(audio.callsStartingWith("readWave"), (Calls{"readWave shot.wav", "readWave slap.wav",
                                                        "readWave step.wav", "readWave get.wav"}));
  for (TSound3DItem* item : {world.shotSound, world.slapSound, world.stepSound, world.hitSound}) {
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Looped());
  }
  // The game's way of playing a shot: buffer and listener placed, one commit, then the play.
  world.shotSound->BufferParam()->SetPosition({-3, 0, 4});
  world.soundListener->ListenerParam()->SetPosition({1, 0, 0});
  world.soundListener->CommitDeferredSettings();
  world.shotSound->Play();
  world.slapSound->Play();
  world.stepSound->Play();
  world.hitSound->Play();
  ASSERT_EQ(audio.plays.size(), 4u);
  EXPECT_EQ(audio.playedFiles(), (Calls{"shot.wav", "slap.wav", "step.wav", "get.wav"}));
  for (const auto& play : audio.plays) EXPECT_EQ(play.repeats, 0u);  // each plays once
  EXPECT_EQ(audio.plays[0].position.x, -3.0f);
  EXPECT_EQ(audio.plays[0].listener.x, 1.0f);
  EXPECT_FALSE(audio.plays[3].positioned);
  world.soundCollection.reset();
  EXPECT_EQ(objects->liveReferences(), 0);
  EXPECT_EQ(audio.liveHandles(), 0);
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
