// The audio backend port: what the sound classes ask of the platform.
// (Skeleton: the sound engine defines the operations.)
#pragma once

namespace kestrane {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
};

}  // namespace kestrane

namespace kestrane {

// Silence: every operation does nothing (used when no audio device is available).
class NullAudioBackend : public AudioBackend {};

}  // namespace kestrane
