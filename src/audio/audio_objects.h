// The sound system the sound classes were designed around, kept here once for every platform: a
// performance that plays segments (loaded wave files) on audio paths, each 3-D path ending in a
// 3-D buffer, and one listener on the primary buffer. 3-D settings are deferred and applied
// together by the listener's commit. The platform only opens the output, reads waves, and starts,
// places and stops voices (the AudioBackend port).
//
// Objects are opaque, reference-counted handles. Every object handed out (created, looked up in
// a path, or a segment state returned by a play) comes with one reference that the caller gives
// back with `release`; `addRef` takes another. A failed creation hands out kNoAudioObject, and
// any operation on kNoAudioObject or on an unknown handle does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/audio_backend.h"
#include "base/d3dmath.h"

namespace kestrane {

using AudioObject = uint32_t;
inline constexpr AudioObject kNoAudioObject = 0;

// Result codes, as the sound system reports them.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;  // a query answered "no" (for isPlaying: silent)
inline constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003u);
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

// Standard audio path types: a stereo path, or a 3-D path with a mono 3-D buffer.
inline constexpr uint32_t DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
inline constexpr uint32_t DMUS_APATH_DYNAMIC_3D = 6;
inline constexpr uint32_t DMUS_SEG_REPEAT_INFINITE = AudioBackend::kRepeatForever;
// Where in a path an object is looked up.
inline constexpr uint32_t DMUS_PATH_BUFFER = 0x6000;
inline constexpr uint32_t DMUS_PATH_PRIMARY_BUFFER = 0x8000;
// 3-D processing modes of a buffer.
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
inline constexpr uint32_t DS3DMODE_DISABLE = 2;

// What `getObjectInPath` is asked for.
enum class AudioInterface { Buffer3D, Listener3D };

enum class AudioKind { Performance, Loader, Path, Buffer3D, Listener3D, Segment, SegmentState };

// The settings of a 3-D buffer; the platform's defaults, which the game never changes.
struct Buffer3DSettings {
  Vector3 position;
  bool positioned = false;  // whether a position was ever set
  float minDistance = 1.0f;
  float maxDistance = 1e9f;
  uint32_t mode = DS3DMODE_NORMAL;
  int32_t coneOutsideVolume = 0;  // hundredths of a decibel
};

struct Listener3DSettings {
  Vector3 position;
  float distanceFactor = 1.0f;  // metres per game unit
  float dopplerFactor = 1.0f;
  float rolloffFactor = 1.0f;
};

class AudioObjects {
 public:
  explicit AudioObjects(AudioBackend& backend) : backend_(backend) {}
  // Stops and frees whatever is still there.
  ~AudioObjects();
  AudioObjects(const AudioObjects&) = delete;
  AudioObjects& operator=(const AudioObjects&) = delete;

  void addRef(AudioObject object);
  void release(AudioObject object);

  // The performance (starting it opens the output, closing it down closes it) and the loader.
  AudioObject createPerformance() { return make(AudioKind::Performance); }
  AudioObject createLoader() { return make(AudioKind::Loader); }
  int32_t initAudio(AudioObject performance);
  int32_t closeDown(AudioObject performance);

  // Audio paths and what is in them.
  AudioObject createStandardAudioPath(AudioObject performance, uint32_t type);
  int32_t setDefaultAudioPath(AudioObject performance, AudioObject path);
  AudioObject getObjectInPath(AudioObject path, uint32_t stage, AudioInterface wanted);

  // Segments. A play on path kNoAudioObject uses the default path. When the play starts a voice,
  // `segmentState` receives a new state object (else kNoAudioObject). `isPlaying` answers S_OK
  // while that play still sounds and S_FALSE after.
  AudioObject loadSegment(AudioObject loader, const std::string& fileName);
  int32_t download(AudioObject segment, AudioObject path);
  int32_t unload(AudioObject segment, AudioObject path);
  int32_t setRepeats(AudioObject segment, uint32_t repeats);
  int32_t playSegmentEx(AudioObject performance, AudioObject segment, AudioObject* segmentState,
                        AudioObject path);
  int32_t isPlaying(AudioObject performance, AudioObject segment, AudioObject segmentState);

  // 3-D settings as they will be after the next commit (null for a handle of another kind).
  // Writing through `defer...` is heard only after `commitDeferredSettings`.
  const Buffer3DSettings* bufferSettings(AudioObject buffer) const;
  Buffer3DSettings* deferBufferSettings(AudioObject buffer);
  const Listener3DSettings* listenerSettings(AudioObject listener) const;
  Listener3DSettings* deferListenerSettings(AudioObject listener);
  // Applies every deferred change of the listener and of all 3-D buffers at once.
  int32_t commitDeferredSettings(AudioObject listener);

  // For inspection: the kind of a live object, its references, and all references held.
  bool isA(AudioObject object, AudioKind kind) const { return find(object, kind) != nullptr; }
  int32_t references(AudioObject object) const;
  int32_t liveReferences() const;
  uint32_t pathType(AudioObject path) const;
  AudioObject defaultPath() const { return defaultPath_; }

 private:
  // A value as applied, and as it will be after the next commit.
  template <typename T>
  struct Deferred {
    T current;
    T pending;
    bool hasPending = false;
    const T& latest() const { return hasPending ? pending : current; }
    T& edit();
    bool commit();
  };

  struct Object {
    AudioKind kind;
    int32_t refs = 1;
    // Performance.
    bool started = false;
    // Segment.
    std::shared_ptr<const Pcm> pcm;
    uint32_t repeats = 0;
    std::map<AudioObject, AudioHandle> downloads;  // path -> the platform buffer made for it
    // Path.
    uint32_t pathType = 0;
    AudioObject buffer3d = kNoAudioObject;  // the path holds one reference on it
    // Buffer3D.
    AudioObject path = kNoAudioObject;
    Deferred<Buffer3DSettings> buffer;
    // Segment state.
    size_t voice = 0;
    uint64_t serial = 0;
    AudioObject segment = kNoAudioObject;
  };

  struct Voice {
    AudioHandle handle = kNoAudioHandle;
    uint64_t serial = 0;  // which play owns the voice now
    AudioObject path = kNoAudioObject;
    AudioObject segment = kNoAudioObject;
  };

  AudioObject make(AudioKind kind);
  Object* find(AudioObject object);
  const Object* find(AudioObject object) const;
  Object* find(AudioObject object, AudioKind kind);
  const Object* find(AudioObject object, AudioKind kind) const;
  AudioObject resolvePath(AudioObject path) const {
    return path != kNoAudioObject ? path : defaultPath_;
  }
  bool outputOpen() const { return startedPerformances_ > 0; }
  void stopPerformance(Object& performance);
  void closeOutput();
  void destroyBuffer(AudioHandle buffer);
  template <typename Pred>
  void stopVoices(Pred pred);
  size_t takeVoice();
  VoicePlacement placementOf(const Voice& voice) const;
  ListenerPlacement listenerPlacement() const;

  AudioBackend& backend_;
  std::map<AudioObject, std::unique_ptr<Object>> objects_;
  AudioObject next_ = 1;
  AudioObject listener_ = kNoAudioObject;
  AudioObject defaultPath_ = kNoAudioObject;
  Deferred<Listener3DSettings> listenerSettings_;
  int32_t startedPerformances_ = 0;
  std::vector<Voice> voices_;
  uint64_t serial_ = 0;
};

}  // namespace kestrane
