/*
 * Plays sound through OpenAL, with voices as sources and waves as buffers, both named by their
 * OpenAL ids. The first successful openOutput creates the device and context, and the matching
 * last closeOutput destroys them with everything still allocated. Sets of live ids guard the voice
 * and buffer calls, so an unknown or already destroyed handle is ignored. Starting a voice and
 * committing settings share one placement routine, so both convert coordinates alike.
 */
#include "audio/platform/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/platform/wave_file.h"
#include "base/log.h"

namespace kestrane {

namespace {

// A finite repeat count is played by queueing the wave again; more than this is cut short.
constexpr uint32_t kMaxQueuedPlays = 64;

// The game's space is left-handed (x right, y up, z forward), OpenAL's right-handed with the
// listener looking down -z: negating z is the whole conversion.
void toOpenAl(const Vector3& in, ALfloat (&out)[3]) {
  out[0] = in.x;
  out[1] = in.y;
  // A point 3 units ahead, (1, 2, 3), becomes (1, 2, -3).
  out[2] = -in.z;
}

class OpenAlBackend final : public AudioBackend {
 public:
  explicit OpenAlBackend(const AssetFiles* files) : files_(files) {}
  ~OpenAlBackend() override { shutDown(); }

  bool openOutput() override {
    // Opens are counted, and a failed one is not, so it needs no closeOutput.
    if (!context_ && !open()) return false;
    ++opens_;
    return true;
  }

  void setMasterGain(float gain) override {
    // Stored even without a context, so a volume chosen before the output opens is applied by
    // open().
    gain_ = gain;
    if (context_) alListenerf(AL_GAIN, gain_);
  }

  void closeOutput() override {
    if (opens_ > 0 && --opens_ == 0) shutDown();
  }

  std::shared_ptr<const Pcm> readWave(const std::string& fileName) override {
    std::string why;
    std::shared_ptr<const Pcm> pcm;
    // Without an asset source the name is read as a file on disk; with one, the bytes come from it
    // and are parsed in memory. Either way a failure is logged and returns null.
    if (!files_) {
      pcm = readWaveFile(fileName, why);
    } else if (const std::optional<std::string> bytes = files_->read(fileName)) {
      pcm = readWaveMemory(bytes->data(), bytes->size(), why);
    } else {
      why = "cannot open the file";
    }
    if (!pcm) {
      logLine("cannot read the sound \"" + fileName + "\" (" + why + "); it stays silent.");
    }
    return pcm;
  }

  AudioHandle createBuffer(const Pcm& pcm) override {
    if (!context_ || pcm.channels < 1 || pcm.channels > 2) return kNoAudioHandle;
    // Clears any error left by an earlier call, which would otherwise be taken for a failure of
    // this one.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return kNoAudioHandle;
    alBufferData(buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                 pcm.samples.data(), static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)),
                 pcm.rate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return kNoAudioHandle;
    }
    buffers_.insert(buffer);
    return buffer;
  }

  void destroyBuffer(AudioHandle buffer) override {
    // Erasing first makes a second destroy do nothing. The buffer must already be detached from
    // its voices, because OpenAL refuses to delete one in use.
    if (buffers_.erase(buffer)) alDeleteBuffers(1, &buffer);
  }

  AudioHandle createVoice() override {
    if (!context_) return kNoAudioHandle;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return kNoAudioHandle;
    sources_.insert(source);
    return source;
  }

  void destroyVoice(AudioHandle voice) override {
    if (!sources_.erase(voice)) return;
    stop(voice);
    alDeleteSources(1, &voice);
  }

  // Expects a stopped voice with no buffer attached, as stopVoice leaves it: OpenAL rejects a new
  // buffer on a playing source and queueing onto one that has a static buffer.
  void playVoice(AudioHandle voice, AudioHandle buffer, uint32_t repeats,
                 const VoicePlacement& at) override {
    if (!sources_.count(voice) || !buffers_.count(buffer)) return;
    if (repeats == kRepeatForever || repeats == 0) {
      alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
      alSourcei(voice, AL_LOOPING, repeats == 0 ? AL_FALSE : AL_TRUE);
    } else {
      // The first play comes on top of the repeats: 2 repeats queue the buffer three times, and
      // 100 are cut to 64 plays. Looping is off, or the whole queue would start over.
      const std::vector<ALuint> queue(std::min(repeats + 1, kMaxQueuedPlays), buffer);
      alSourcei(voice, AL_LOOPING, AL_FALSE);
      alSourceQueueBuffers(voice, static_cast<ALsizei>(queue.size()), queue.data());
    }
    // Placed before it starts, so the first samples are not heard from the voice's previous
    // position.
    place(voice, at);
    alSourcePlay(voice);
  }

  void stopVoice(AudioHandle voice) override {
    if (sources_.count(voice)) stop(voice);
  }

  bool isVoicePlaying(AudioHandle voice) override {
    if (!sources_.count(voice)) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  void commit(const ListenerPlacement* listener, const std::vector<VoiceUpdate>& voices) override {
    if (!context_) return;
    // Everything the commit changes reaches the mixer in one step.
    if (deferUpdates_) deferUpdates_();
    if (listener != nullptr) {
      ALfloat p[3];
      toOpenAl(listener->position, p);
      alListenerfv(AL_POSITION, p);
      alDopplerFactor(listener->dopplerFactor);
      if (listener->speedOfSound > 0) alSpeedOfSound(listener->speedOfSound);
    }
    for (const VoiceUpdate& v : voices) {
      // A voice destroyed since the update was built is skipped.
      if (sources_.count(v.voice)) place(v.voice, v.placement);
    }
    if (processUpdates_) processUpdates_();
  }

 private:
  // Opens the output; says once that there is no sound if it cannot.
  bool open() {
    // One failure is final for this object: later opens return at once, without trying the device
    // again or repeating the log line.
    if (failed_) return false;
    device_ = alcOpenDevice(nullptr);
    if (device_ != nullptr) {
      context_ = alcCreateContext(device_, nullptr);
      if (context_ != nullptr && alcMakeContextCurrent(context_) != ALC_TRUE) {
        alcDestroyContext(context_);
        context_ = nullptr;
      }
    }
    if (context_ == nullptr) {
      // The device may have opened although the context failed, so it is closed here. Both
      // pointers end up null, which the other methods read as no output.
      if (device_ != nullptr) alcCloseDevice(device_);
      device_ = nullptr;
      failed_ = true;
      logLine("no sound (the audio output could not be opened).");
      return false;
    }
    // A new context starts at full gain, so only a different volume needs sending.
    if (gain_ != kFullGain) alListenerf(AL_GAIN, gain_);
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      deferUpdates_ =
          reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
      processUpdates_ =
          reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    return true;
  }

  // Sources are deleted before the buffers they may hold, and the context is released from being
  // current before it is destroyed. The extension pointers are cleared because open() looks them
  // up again; the gain is kept for the next opening.
  void shutDown() {
    if (!context_) return;
    for (ALuint source : sources_) {
      stop(source);
      alDeleteSources(1, &source);
    }
    sources_.clear();
    for (ALuint buffer : buffers_) alDeleteBuffers(1, &buffer);
    buffers_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
    context_ = nullptr;
    device_ = nullptr;
    opens_ = 0;
    deferUpdates_ = nullptr;
    processUpdates_ = nullptr;
  }

  static void stop(ALuint source) {
    alSourceStop(source);
    // Buffer 0 detaches a single buffer and also empties a queue, so the source can next be used
    // either way. OpenAL allows this only once the source has stopped.
    alSourcei(source, AL_BUFFER, 0);
  }

  static void place(ALuint s, const VoicePlacement& at) {
    if (!at.threeD) {
      // Plays as it is, at the listener.
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(s, AL_POSITION, 0, 0, 0);
      return;
    }
    ALfloat p[3];
    toOpenAl(at.position, p);
    alSourcei(s, AL_SOURCE_RELATIVE, at.relative ? AL_TRUE : AL_FALSE);
    alSourcefv(s, AL_POSITION, p);
    alSourcef(s, AL_REFERENCE_DISTANCE, at.referenceDistance);
    alSourcef(s, AL_MAX_DISTANCE, at.maxDistance);
    alSourcef(s, AL_ROLLOFF_FACTOR, at.rolloff);
    alSourcef(s, AL_CONE_OUTER_GAIN, at.coneOuterGain);
  }

  std::set<ALuint> sources_;
  std::set<ALuint> buffers_;
  int opens_ = 0;
  const AssetFiles* files_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool failed_ = false;
  // The player's master volume; full unless the options say otherwise.
  static constexpr float kFullGain = 1.0f;
  float gain_ = kFullGain;
  LPALDEFERUPDATESSOFT deferUpdates_ = nullptr;
  LPALPROCESSUPDATESSOFT processUpdates_ = nullptr;
};

}  // namespace

// The asset source is kept as a plain pointer, so it must outlive the backend; null means reading
// from disk.
std::unique_ptr<AudioBackend> createOpenAlBackend(const AssetFiles* files) {
  return std::make_unique<OpenAlBackend>(files);
}

}  // namespace kestrane
