// The audio backend port: what the sound classes ask of the platform. It is shaped after the
// sound system the game was designed around: a performance that plays segments (loaded wave
// files) on audio paths, each 3-D path ending in a 3-D buffer, and one listener on the primary
// buffer. 3-D settings may be deferred and then applied together by one commit.
//
// Platform objects are opaque, reference-counted handles. Every object a backend hands out
// (created, looked up in a path, or a segment state returned by a play) comes with one reference
// that the caller gives back with `release`; `addRef` takes another. A failed creation hands out
// kNoAudioObject, and any operation on kNoAudioObject or on an unknown handle does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace kestrane {

using AudioObject = uint32_t;
inline constexpr AudioObject kNoAudioObject = 0;

// Result codes, as the sound system reports them.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;  // a query answered "no" (for isPlaying: silent)
inline constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003u);
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

// Standard audio path types.
inline constexpr uint32_t DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
inline constexpr uint32_t DMUS_APATH_DYNAMIC_3D = 6;
// Performance start-up: every audio feature.
inline constexpr uint32_t DMUS_AUDIOF_ALL = 0x3F;
// Play flags: a secondary segment mixes with whatever else sounds.
inline constexpr uint32_t DMUS_SEGF_SECONDARY = 0x80;
inline constexpr uint32_t DMUS_SEG_REPEAT_INFINITE = 0xFFFFFFFF;
// Where in a path an object is looked up.
inline constexpr uint32_t DMUS_PCHANNEL_ALL = 0xFFFFFFFB;
inline constexpr uint32_t DMUS_PATH_BUFFER = 0x6000;
inline constexpr uint32_t DMUS_PATH_PRIMARY_BUFFER = 0x8000;
// When a 3-D setting takes effect: at once, or at the listener's next commit.
inline constexpr uint32_t DS3D_IMMEDIATE = 0;
inline constexpr uint32_t DS3D_DEFERRED = 1;
// 3-D processing modes of a buffer.
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
inline constexpr uint32_t DS3DMODE_DISABLE = 2;

// What `getObjectInPath` is asked for.
enum class AudioInterface { Buffer3D, Listener3D };

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // References.
  virtual void addRef(AudioObject object) = 0;
  virtual void release(AudioObject object) = 0;

  // The performance (start-up opens the output, close-down closes it) and the wave loader.
  virtual AudioObject createPerformance() = 0;
  virtual AudioObject createLoader() = 0;
  virtual int32_t initAudio(AudioObject performance, uint32_t defaultPathType, uint32_t channels,
                            uint32_t flags) = 0;
  virtual int32_t closeDown(AudioObject performance) = 0;

  // Audio paths and what is in them.
  virtual AudioObject createStandardAudioPath(AudioObject performance, uint32_t type,
                                              uint32_t channels, bool activate) = 0;
  virtual int32_t setDefaultAudioPath(AudioObject performance, AudioObject path) = 0;
  virtual AudioObject getObjectInPath(AudioObject path, uint32_t channel, uint32_t stage,
                                      uint32_t buffer, AudioInterface wanted, uint32_t index) = 0;

  // Segments. A play on path kNoAudioObject uses the default path. When the play starts a voice,
  // `segmentState` receives a new state object (else kNoAudioObject). `isPlaying` answers S_OK
  // while that play still sounds and S_FALSE after.
  virtual AudioObject loadSegment(AudioObject loader, const std::string& fileName) = 0;
  virtual int32_t download(AudioObject segment, AudioObject path) = 0;
  virtual int32_t unload(AudioObject segment, AudioObject path) = 0;
  virtual int32_t setRepeats(AudioObject segment, uint32_t repeats) = 0;
  virtual int32_t playSegmentEx(AudioObject performance, AudioObject segment, uint32_t flags,
                                int64_t startTime, AudioObject* segmentState, AudioObject path) = 0;
  virtual int32_t isPlaying(AudioObject performance, AudioObject segment,
                            AudioObject segmentState) = 0;

  // A 3-D buffer. Positions are the game's own (left-handed: x right, y up, z forward).
  virtual float getMinDistance(AudioObject buffer) = 0;
  virtual int32_t setMinDistance(AudioObject buffer, float value, uint32_t apply) = 0;
  virtual float getMaxDistance(AudioObject buffer) = 0;
  virtual int32_t setMaxDistance(AudioObject buffer, float value, uint32_t apply) = 0;
  virtual uint32_t getMode(AudioObject buffer) = 0;
  virtual int32_t setMode(AudioObject buffer, uint32_t mode, uint32_t apply) = 0;
  virtual int32_t getConeOutsideVolume(AudioObject buffer) = 0;
  virtual int32_t setConeOutsideVolume(AudioObject buffer, int32_t volume, uint32_t apply) = 0;
  virtual int32_t setBufferPosition(AudioObject buffer, float x, float y, float z,
                                    uint32_t apply) = 0;

  // The listener.
  virtual float getDistanceFactor(AudioObject listener) = 0;
  virtual int32_t setDistanceFactor(AudioObject listener, float value, uint32_t apply) = 0;
  virtual float getDopplerFactor(AudioObject listener) = 0;
  virtual int32_t setDopplerFactor(AudioObject listener, float value, uint32_t apply) = 0;
  virtual float getRolloffFactor(AudioObject listener) = 0;
  virtual int32_t setRolloffFactor(AudioObject listener, float value, uint32_t apply) = 0;
  virtual int32_t setListenerPosition(AudioObject listener, float x, float y, float z,
                                      uint32_t apply) = 0;
  // Applies every deferred change of the listener and of all 3-D buffers at once.
  virtual int32_t commitDeferredSettings(AudioObject listener) = 0;
};

// Silence: nothing can be created, so every operation of the sound classes is a no-op.
class NullAudioBackend : public AudioBackend {
 public:
  void addRef(AudioObject) override {}
  void release(AudioObject) override {}
  AudioObject createPerformance() override { return kNoAudioObject; }
  AudioObject createLoader() override { return kNoAudioObject; }
  int32_t initAudio(AudioObject, uint32_t, uint32_t, uint32_t) override { return E_FAIL; }
  int32_t closeDown(AudioObject) override { return E_FAIL; }
  AudioObject createStandardAudioPath(AudioObject, uint32_t, uint32_t, bool) override {
    return kNoAudioObject;
  }
  int32_t setDefaultAudioPath(AudioObject, AudioObject) override { return E_FAIL; }
  AudioObject getObjectInPath(AudioObject, uint32_t, uint32_t, uint32_t, AudioInterface,
                              uint32_t) override {
    return kNoAudioObject;
  }
  AudioObject loadSegment(AudioObject, const std::string&) override { return kNoAudioObject; }
  int32_t download(AudioObject, AudioObject) override { return E_FAIL; }
  int32_t unload(AudioObject, AudioObject) override { return E_FAIL; }
  int32_t setRepeats(AudioObject, uint32_t) override { return E_FAIL; }
  int32_t playSegmentEx(AudioObject, AudioObject, uint32_t, int64_t, AudioObject* segmentState,
                        AudioObject) override {
    if (segmentState) *segmentState = kNoAudioObject;
    return E_FAIL;
  }
  int32_t isPlaying(AudioObject, AudioObject, AudioObject) override { return S_FALSE; }
  float getMinDistance(AudioObject) override { return 0; }
  int32_t setMinDistance(AudioObject, float, uint32_t) override { return E_FAIL; }
  float getMaxDistance(AudioObject) override { return 0; }
  int32_t setMaxDistance(AudioObject, float, uint32_t) override { return E_FAIL; }
  uint32_t getMode(AudioObject) override { return DS3DMODE_NORMAL; }
  int32_t setMode(AudioObject, uint32_t, uint32_t) override { return E_FAIL; }
  int32_t getConeOutsideVolume(AudioObject) override { return 0; }
  int32_t setConeOutsideVolume(AudioObject, int32_t, uint32_t) override { return E_FAIL; }
  int32_t setBufferPosition(AudioObject, float, float, float, uint32_t) override { return E_FAIL; }
  float getDistanceFactor(AudioObject) override { return 0; }
  int32_t setDistanceFactor(AudioObject, float, uint32_t) override { return E_FAIL; }
  float getDopplerFactor(AudioObject) override { return 0; }
  int32_t setDopplerFactor(AudioObject, float, uint32_t) override { return E_FAIL; }
  float getRolloffFactor(AudioObject) override { return 0; }
  int32_t setRolloffFactor(AudioObject, float, uint32_t) override { return E_FAIL; }
  int32_t setListenerPosition(AudioObject, float, float, float, uint32_t) override {
    return E_FAIL;
  }
  int32_t commitDeferredSettings(AudioObject) override { return E_FAIL; }
};

}  // namespace kestrane
