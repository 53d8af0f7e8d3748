// The audio backend port: the little the sound classes need from the platform. The object model
// the sound classes work on (performance, loader, segments, audio paths, 3-D buffers, the
// listener, their reference counts and the deferred 3-D settings) lives in the audio module; it
// reaches the platform only through these calls: open and close the output, read a wave's
// samples, make a playable buffer of them, and start, place and stop voices.
//
// Positions are the game's own (left-handed: x right, y up, z forward); a backend converts them
// to its own space. A handle a backend hands out is never 0; 0 means it could not make one, and
// every call given 0 or an unknown handle does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d3dmath.h"

namespace kestrane {

using AudioHandle = uint32_t;
inline constexpr AudioHandle kNoAudioHandle = 0;

// A wave as 16-bit samples.
struct Pcm {
  std::vector<int16_t> samples;  // interleaved
  int channels = 0;
  int rate = 0;
  std::string name;  // the file it was read from, for messages and logs
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Where and how a voice sounds.
struct VoicePlacement {
  // False: the voice plays as it is, at the listener; the fields below do not apply.
  bool threeD = false;
  Vector3 position;
  // Whether a commit ever placed the voice's 3-D source (until then it sits at the origin).
  bool placed = false;
  // True: `position` is relative to the listener.
  bool relative = false;
  float referenceDistance = 1.0f;
  float maxDistance = 1e9f;
  float rolloff = 1.0f;
  // The gain outside the cone, 0..1.
  float coneOuterGain = 1.0f;
};

struct ListenerPlacement {
  Vector3 position;
  float dopplerFactor = 1.0f;
  // Game units per second; 0 leaves the platform's own.
  float speedOfSound = 0.0f;
};

struct VoiceUpdate {
  AudioHandle voice = kNoAudioHandle;
  VoicePlacement placement;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Opens the output (false when there is none); every successful open is matched by one close.
  virtual bool openOutput() = 0;
  virtual void closeOutput() = 0;

  // A wave file's samples, or null when it cannot be read (the backend says why).
  virtual std::shared_ptr<const Pcm> readWave(const std::string& fileName) = 0;
  // A playable copy of one- or two-channel samples.
  virtual AudioHandle createBuffer(const Pcm& samples) = 0;
  virtual void destroyBuffer(AudioHandle buffer) = 0;

  // A voice plays one buffer at a time.
  virtual AudioHandle createVoice() = 0;
  virtual void destroyVoice(AudioHandle voice) = 0;
  // Starts `buffer` on the voice, placed as given. `repeats` more times after the first;
  // kRepeatForever loops until stopped.
  virtual void playVoice(AudioHandle voice, AudioHandle buffer, uint32_t repeats,
                         const VoicePlacement& at) = 0;
  // Stops the voice and lets go of its buffer.
  virtual void stopVoice(AudioHandle voice) = 0;
  virtual bool isVoicePlaying(AudioHandle voice) = 0;

  // Applies, in one step, a new listener (if given) and new places for voices.
  virtual void commit(const ListenerPlacement* listener,
                      const std::vector<VoiceUpdate>& voices) = 0;

  // The master volume, 0 to 1, over every voice; the player's option. Without one, sounds play
  // as they are written.
  virtual void setMasterGain(float /*gain*/) {}

  static constexpr uint32_t kRepeatForever = 0xFFFFFFFF;
};

// Silence: there is no output, so every operation of the sound classes is a no-op.
class NullAudioBackend : public AudioBackend {
 public:
  bool openOutput() override { return false; }
  void closeOutput() override {}
  std::shared_ptr<const Pcm> readWave(const std::string&) override { return nullptr; }
  AudioHandle createBuffer(const Pcm&) override { return kNoAudioHandle; }
  void destroyBuffer(AudioHandle) override {}
  AudioHandle createVoice() override { return kNoAudioHandle; }
  void destroyVoice(AudioHandle) override {}
  void playVoice(AudioHandle, AudioHandle, uint32_t, const VoicePlacement&) override {}
  void stopVoice(AudioHandle) override {}
  bool isVoicePlaying(AudioHandle) override { return false; }
  void commit(const ListenerPlacement*, const std::vector<VoiceUpdate>&) override {}
};

}  // namespace kestrane
