// An audio backend that records every call and keeps what a real one would: which voices sound,
// and every play with where it was heard from. Game tests can ask "which sounds played, from
// where"; sound tests read the call log.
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
  // One play that started a voice.
  struct Play {
    std::string file;  // the wave the buffer was made from
    AudioHandle voice = kNoAudioHandle;
    AudioHandle buffer = kNoAudioHandle;
    int channels = 0;     // of the buffer: one on a 3-D path
    bool threeD = false;  // false: played as it is, at the listener
    uint32_t repeats = 0;
    Vector3 position;         // where it was placed, as last committed
    bool positioned = false;  // whether a commit ever placed its 3-D source
    Vector3 listener;         // the committed listener position
    float gain = 1;           // the master gain when it started
    bool ended = false;
  };

  // Every call, one line each, e.g. "createVoice -> 1", "playVoice 1 shot.wav repeats=0 at 1 2 3".
  // Buffers and voices are numbered from 1 in the order they are made.
  std::vector<std::string> calls;
  std::vector<Play> plays;
  // Off: plays, stops, queries and commits write no line to `calls` (long runs stay fast); the
  // plays and the state are still kept.
  bool recording = true;

  // Failures to simulate. A failing creation hands out no handle.
  bool failOutput = false;
  std::set<std::string> missingFiles;  // readWave of these names fails
  int waveChannels = 1;                // of every wave read
  bool failBuffers = false;
  bool failVoices = false;

  // Ends every play that is sounding (as if its wave had run out).
  void endAllPlays();
  // The files of every play, in order.
  std::vector<std::string> playedFiles() const;
  int32_t playCount(const std::string& file) const;
  // Buffers and voices not yet destroyed, and outputs not yet closed; 0 once all are given back.
  int32_t liveHandles() const;
  // Where the listener stands as last committed.
  Vector3 committedListener() const { return listener_; }
  // How many commits have placed the listener.
  int32_t listenerCommits() const { return listenerCommits_; }
  // Calls whose text starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  // Forgets the call log and the plays (the buffers and voices stay).
  void clearRecords();

  bool openOutput() override;
  void closeOutput() override;
  std::shared_ptr<const Pcm> readWave(const std::string& fileName) override;
  AudioHandle createBuffer(const Pcm& samples) override;
  void destroyBuffer(AudioHandle buffer) override;
  AudioHandle createVoice() override;
  void destroyVoice(AudioHandle voice) override;
  void playVoice(AudioHandle voice, AudioHandle buffer, uint32_t repeats,
                 const VoicePlacement& at) override;
  void stopVoice(AudioHandle voice) override;
  bool isVoicePlaying(AudioHandle voice) override;
  void commit(const ListenerPlacement* listener, const std::vector<VoiceUpdate>& voices) override;
  void setMasterGain(float gain) override { gain_ = gain; }
  float masterGain() const { return gain_; }

 private:
  struct Buffer {
    std::string file;
    int channels = 0;
  };
  void log(const std::string& line) { calls.push_back(line); }

  int32_t opens_ = 0;
  int32_t listenerCommits_ = 0;
  AudioHandle next_ = 1;
  std::map<AudioHandle, Buffer> buffers_;
  std::map<AudioHandle, bool> voices_;  // voice -> sounding
  Vector3 listener_;
  float gain_ = 1;
};

}  // namespace kestrane
