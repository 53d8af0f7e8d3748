// An audio backend that records every call and keeps the state a real one would have: counted
// objects, deferred and committed 3-D positions, and every play with where it was heard from.
// Game tests can ask "which sounds played, from where"; sound tests read the call log.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/audio_backend.h"
#include "base/d3dmath.h"

namespace kestrane {

class RecordingAudioBackend : public AudioBackend {
 public:
  enum class Kind { Performance, Loader, Path, Buffer3D, Listener3D, Segment, SegmentState };

  // One play that started a voice.
  struct Play {
    std::string file;  // the wave the segment was loaded from
    AudioObject segment = kNoAudioObject;
    AudioObject path = kNoAudioObject;  // the path it played on (the default one if none given)
    AudioObject state = kNoAudioObject;
    uint32_t repeats = 0;
    Vector3 position;         // the committed position of the path's 3-D buffer
    bool positioned = false;  // whether a position was ever committed for that buffer
    Vector3 listener;         // the committed listener position
    bool ended = false;
  };

  // Every call, one line each, e.g. "createStandardAudioPath 1 type=6 channels=64 activate=1
  // -> 3", "release 3". Objects are numbered from 1 in the order they are made.
  std::vector<std::string> calls;
  std::vector<Play> plays;

  // Failures to simulate. A failing creation hands out no object.
  std::set<Kind> failCreating;
  std::set<std::string> missingFiles;  // loadSegment of these names fails
  bool playReturnsNoState = false;
  uint32_t reportedMode = DS3DMODE_NORMAL;  // what getMode answers

  // Ends every play that is sounding (as if its wave had run out).
  void endAllPlays();
  // The files of every play, in order.
  std::vector<std::string> playedFiles() const;
  int32_t playCount(const std::string& file) const;
  // References still held on objects; 0 once everything has been released.
  int32_t liveReferences() const;
  int32_t references(AudioObject object) const;
  // Calls whose text starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  // Forgets the call log and the plays (the objects stay).
  void clearRecords();

  void addRef(AudioObject object) override;
  void release(AudioObject object) override;
  AudioObject createPerformance() override;
  AudioObject createLoader() override;
  int32_t initAudio(AudioObject performance, uint32_t defaultPathType, uint32_t channels,
                    uint32_t flags) override;
  int32_t closeDown(AudioObject performance) override;
  AudioObject createStandardAudioPath(AudioObject performance, uint32_t type, uint32_t channels,
                                      bool activate) override;
  int32_t setDefaultAudioPath(AudioObject performance, AudioObject path) override;
  AudioObject getObjectInPath(AudioObject path, uint32_t channel, uint32_t stage, uint32_t buffer,
                              AudioInterface wanted, uint32_t index) override;
  AudioObject loadSegment(AudioObject loader, const std::string& fileName) override;
  int32_t download(AudioObject segment, AudioObject path) override;
  int32_t unload(AudioObject segment, AudioObject path) override;
  int32_t setRepeats(AudioObject segment, uint32_t repeats) override;
  int32_t playSegmentEx(AudioObject performance, AudioObject segment, uint32_t flags,
                        int64_t startTime, AudioObject* segmentState, AudioObject path) override;
  int32_t isPlaying(AudioObject performance, AudioObject segment,
                    AudioObject segmentState) override;
  float getMinDistance(AudioObject buffer) override;
  int32_t setMinDistance(AudioObject buffer, float value, uint32_t apply) override;
  float getMaxDistance(AudioObject buffer) override;
  int32_t setMaxDistance(AudioObject buffer, float value, uint32_t apply) override;
  uint32_t getMode(AudioObject buffer) override;
  int32_t setMode(AudioObject buffer, uint32_t mode, uint32_t apply) override;
  int32_t getConeOutsideVolume(AudioObject buffer) override;
  int32_t setConeOutsideVolume(AudioObject buffer, int32_t volume, uint32_t apply) override;
  int32_t setBufferPosition(AudioObject buffer, float x, float y, float z, uint32_t apply) override;
  float getDistanceFactor(AudioObject listener) override;
  int32_t setDistanceFactor(AudioObject listener, float value, uint32_t apply) override;
  float getDopplerFactor(AudioObject listener) override;
  int32_t setDopplerFactor(AudioObject listener, float value, uint32_t apply) override;
  float getRolloffFactor(AudioObject listener) override;
  int32_t setRolloffFactor(AudioObject listener, float value, uint32_t apply) override;
  int32_t setListenerPosition(AudioObject listener, float x, float y, float z,
                              uint32_t apply) override;
  int32_t commitDeferredSettings(AudioObject listener) override;

 private:
  struct Object {
    Kind kind = Kind::Performance;
    int32_t refs = 1;
    std::string file;                      // segment: its wave
    uint32_t repeats = 0;                  // segment
    uint32_t pathType = 0;                 // path
    AudioObject buffer = kNoAudioObject;   // path: its 3-D buffer (3-D paths only)
    AudioObject path = kNoAudioObject;     // buffer: its path
    AudioObject segment = kNoAudioObject;  // segment state: what it plays
    bool sounding = false;                 // segment state
    // 3-D buffer or listener: committed and deferred position.
    Vector3 position;
    bool positioned = false;
    Vector3 pendingPosition;
    bool pending = false;
  };
  AudioObject make(Kind kind, const std::string& call);
  Object* find(AudioObject object, Kind kind);
  void log(const std::string& line) { calls.push_back(line); }
  void setPosition(Object& o, float x, float y, float z, uint32_t apply);

  std::map<AudioObject, Object> objects_;
  AudioObject next_ = 1;
  AudioObject listener_ = kNoAudioObject;
  AudioObject defaultPath_ = kNoAudioObject;
};

}  // namespace kestrane
