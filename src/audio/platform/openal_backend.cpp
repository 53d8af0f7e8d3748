#include "audio/platform/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/platform/wave_file.h"

namespace kestrane {

namespace {

// Voices sounding at once; a play beyond that takes over the voice that started longest ago.
constexpr size_t kMaxVoices = 32;
// A finite repeat count is played by queueing the wave again; more than this is cut short.
constexpr uint32_t kMaxQueuedPlays = 64;
// The speed of sound in metres per second; the distance factor is metres per game unit.
constexpr float kSpeedOfSound = 343.3f;
// Hundredths of a decibel per tenfold of amplitude, over 20 dB.
constexpr float kMillibelsPerDecade = 2000.0f;

// The platform's 3-D defaults, which the game never changes.
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 1e9f;

// The game's space is left-handed (x right, y up, z forward), OpenAL's right-handed with the
// listener looking down -z: negating z is the whole conversion.
void toOpenAl(const float (&in)[3], ALfloat (&out)[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = -in[2];
}

struct BufferParams {
  float position[3] = {0, 0, 0};
  float minDistance = kDefaultMinDistance;
  float maxDistance = kDefaultMaxDistance;
  uint32_t mode = DS3DMODE_NORMAL;
  int32_t coneOutsideVolume = 0;
};

struct ListenerParams {
  float position[3] = {0, 0, 0};
  float distanceFactor = 1.0f;
  float dopplerFactor = 1.0f;
  float rolloffFactor = 1.0f;
};

// A value as applied, and as it will be after the next commit.
template <typename T>
struct Deferred {
  T current;
  T pending;
  bool hasPending = false;
  const T& latest() const { return hasPending ? pending : current; }
  // The settings to change: the pending ones when deferred, else the current ones.
  T& edit(uint32_t apply) {
    if (apply != DS3D_DEFERRED) return current;
    if (!hasPending) {
      pending = current;
      hasPending = true;
    }
    return pending;
  }
  bool commit() {
    if (!hasPending) return false;
    current = pending;
    hasPending = false;
    return true;
  }
};

enum class Kind { Performance, Loader, Path, Buffer3D, Listener3D, Segment, SegmentState };

struct Object {
  Kind kind;
  int32_t refs = 1;
  // Segment.
  std::shared_ptr<const Pcm> pcm;
  uint32_t repeats = 0;
  std::map<AudioObject, ALuint> downloads;  // path -> buffer made for it
  // Path.
  uint32_t pathType = 0;
  AudioObject buffer3d = kNoAudioObject;  // the path holds one reference on it
  // Buffer3D.
  AudioObject path = kNoAudioObject;
  Deferred<BufferParams> buffer;
  // Segment state.
  size_t voice = 0;
  uint64_t serial = 0;
  AudioObject segment = kNoAudioObject;
};

struct Voice {
  ALuint source = 0;
  uint64_t serial = 0;  // which play owns the source now
  AudioObject path = kNoAudioObject;
  AudioObject segment = kNoAudioObject;
};

// The samples as the path plays them: one channel on a 3-D path, at most two elsewhere.
std::vector<int16_t> samplesForPath(const Pcm& pcm, bool mono, ALenum& format) {
  if (pcm.channels == 1 || (pcm.channels == 2 && !mono)) {
    format = pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return pcm.samples;
  }
  format = AL_FORMAT_MONO16;
  std::vector<int16_t> out(pcm.frames());
  for (size_t f = 0; f < out.size(); ++f) {
    int32_t sum = 0;
    for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[f * pcm.channels + c];
    out[f] = static_cast<int16_t>(sum / pcm.channels);
  }
  return out;
}

class OpenAlBackend final : public AudioBackend {
 public:
  explicit OpenAlBackend(const AssetFiles* files) : files_(files) {}
  ~OpenAlBackend() override { shutDown(); }

  void addRef(AudioObject object) override {
    if (Object* o = find(object)) ++o->refs;
  }

  void release(AudioObject object) override {
    Object* o = find(object);
    if (o == nullptr || --o->refs > 0) return;
    switch (o->kind) {
      case Kind::Segment:
        stopVoices([&](const Voice& v) { return v.segment == object; });
        for (auto& [path, buffer] : o->downloads) deleteBuffer(buffer);
        break;
      case Kind::Path: {
        stopVoices([&](const Voice& v) { return v.path == object; });
        for (auto& [id, other] : objects_) {
          auto it = other->downloads.find(object);
          if (it == other->downloads.end()) continue;
          deleteBuffer(it->second);
          other->downloads.erase(it);
        }
        if (defaultPath_ == object) defaultPath_ = kNoAudioObject;
        const AudioObject buffer = o->buffer3d;
        objects_.erase(object);
        release(buffer);
        return;
      }
      case Kind::Listener3D:
        listener_ = kNoAudioObject;
        break;
      case Kind::Performance:
        if (started_.erase(object) && started_.empty()) shutDown();
        break;
      default:
        break;
    }
    objects_.erase(object);
  }

  AudioObject createPerformance() override { return make(Kind::Performance); }
  AudioObject createLoader() override { return make(Kind::Loader); }

  int32_t initAudio(AudioObject performance, uint32_t, uint32_t, uint32_t) override {
    if (!find(performance, Kind::Performance)) return E_POINTER;
    if (!open()) return E_FAIL;
    started_.insert(performance);
    return S_OK;
  }

  int32_t closeDown(AudioObject performance) override {
    if (!find(performance, Kind::Performance)) return E_POINTER;
    if (started_.erase(performance) && started_.empty()) shutDown();
    return S_OK;
  }

  AudioObject createStandardAudioPath(AudioObject performance, uint32_t type, uint32_t,
                                      bool) override {
    if (!find(performance, Kind::Performance)) return kNoAudioObject;
    const AudioObject path = make(Kind::Path);
    objects_[path]->pathType = type;
    if (type == DMUS_APATH_DYNAMIC_3D) {
      const AudioObject buffer = make(Kind::Buffer3D);
      objects_[buffer]->path = path;
      objects_[path]->buffer3d = buffer;
    }
    return path;
  }

  int32_t setDefaultAudioPath(AudioObject performance, AudioObject path) override {
    if (!find(performance, Kind::Performance)) return E_POINTER;
    defaultPath_ = find(path, Kind::Path) ? path : kNoAudioObject;
    return S_OK;
  }

  AudioObject getObjectInPath(AudioObject path, uint32_t, uint32_t stage, uint32_t,
                              AudioInterface wanted, uint32_t) override {
    Object* p = find(path, Kind::Path);
    if (p == nullptr) return kNoAudioObject;
    if (wanted == AudioInterface::Buffer3D) {
      if (stage != DMUS_PATH_BUFFER || p->buffer3d == kNoAudioObject) return kNoAudioObject;
      addRef(p->buffer3d);
      return p->buffer3d;
    }
    if (stage != DMUS_PATH_PRIMARY_BUFFER) return kNoAudioObject;
    if (listener_ == kNoAudioObject) {
      listener_ = make(Kind::Listener3D);
    } else {
      addRef(listener_);
    }
    return listener_;
  }

  AudioObject loadSegment(AudioObject loader, const std::string& fileName) override {
    if (!find(loader, Kind::Loader) || !device_) return kNoAudioObject;
    std::string why;
    std::shared_ptr<Pcm> pcm;
    if (!files_) {
      pcm = readWaveFile(fileName, why);
    } else if (const std::optional<std::string> bytes = files_->read(fileName)) {
      pcm = readWaveMemory(bytes->data(), bytes->size(), why);
    } else {
      why = "cannot open the file";
    }
    if (!pcm) {
      std::fprintf(stderr, "Kestrane: cannot read the sound \"%s\" (%s); it stays silent.\n",
                   fileName.c_str(), why.c_str());
      return kNoAudioObject;
    }
    const AudioObject segment = make(Kind::Segment);
    objects_[segment]->pcm = std::move(pcm);
    return segment;
  }

  int32_t download(AudioObject segment, AudioObject path) override {
    Object* s = find(segment, Kind::Segment);
    const AudioObject target = resolvePath(path);
    Object* p = find(target, Kind::Path);
    if (s == nullptr || p == nullptr) return E_POINTER;
    if (!context_ || s->downloads.count(target)) return context_ ? S_OK : E_FAIL;
    if (s->pcm->frames() == 0) return E_FAIL;
    ALenum format = AL_FORMAT_MONO16;
    const std::vector<int16_t> samples =
        samplesForPath(*s->pcm, p->pathType == DMUS_APATH_DYNAMIC_3D, format);
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return E_FAIL;
    alBufferData(buffer, format, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(int16_t)), s->pcm->rate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return E_FAIL;
    }
    s->downloads[target] = buffer;
    return S_OK;
  }

  int32_t unload(AudioObject segment, AudioObject path) override {
    Object* s = find(segment, Kind::Segment);
    if (s == nullptr) return E_POINTER;
    const AudioObject target = resolvePath(path);
    auto it = s->downloads.find(target);
    if (it == s->downloads.end()) return S_FALSE;
    stopVoices([&](const Voice& v) { return v.segment == segment && v.path == target; });
    deleteBuffer(it->second);
    s->downloads.erase(it);
    return S_OK;
  }

  int32_t setRepeats(AudioObject segment, uint32_t repeats) override {
    Object* s = find(segment, Kind::Segment);
    if (s == nullptr) return E_POINTER;
    s->repeats = repeats;
    return S_OK;
  }

  int32_t playSegmentEx(AudioObject performance, AudioObject segment, uint32_t, int64_t,
                        AudioObject* segmentState, AudioObject path) override {
    if (segmentState) *segmentState = kNoAudioObject;
    const AudioObject target = resolvePath(path);
    Object* s = find(segment, Kind::Segment);
    if (!find(performance, Kind::Performance) || s == nullptr || !find(target, Kind::Path)) {
      return E_POINTER;
    }
    auto download = s->downloads.find(target);
    if (!context_ || download == s->downloads.end()) return E_FAIL;
    const size_t index = takeVoice();
    if (index >= voices_.size()) return E_FAIL;
    Voice& voice = voices_[index];
    voice.serial = ++serial_;
    voice.path = target;
    voice.segment = segment;
    const ALuint source = voice.source;
    if (s->repeats == DMUS_SEG_REPEAT_INFINITE || s->repeats == 0) {
      alSourcei(source, AL_BUFFER, static_cast<ALint>(download->second));
      alSourcei(source, AL_LOOPING, s->repeats == 0 ? AL_FALSE : AL_TRUE);
    } else {
      const std::vector<ALuint> queue(std::min(s->repeats + 1, kMaxQueuedPlays), download->second);
      alSourcei(source, AL_LOOPING, AL_FALSE);
      alSourceQueueBuffers(source, static_cast<ALsizei>(queue.size()), queue.data());
    }
    placeVoice(voice);
    alSourcePlay(source);
    if (segmentState) {
      const AudioObject state = make(Kind::SegmentState);
      Object* st = objects_[state].get();
      st->voice = index;
      st->serial = voice.serial;
      st->segment = segment;
      *segmentState = state;
    }
    return S_OK;
  }

  int32_t isPlaying(AudioObject performance, AudioObject segment,
                    AudioObject segmentState) override {
    const Object* st = find(segmentState, Kind::SegmentState);
    if (!find(performance, Kind::Performance) || st == nullptr || st->segment != segment ||
        !context_ || st->voice >= voices_.size() || voices_[st->voice].serial != st->serial) {
      return S_FALSE;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(voices_[st->voice].source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? S_OK : S_FALSE;
  }

  float getMinDistance(AudioObject buffer) override {
    const Object* b = find(buffer, Kind::Buffer3D);
    return b ? b->buffer.latest().minDistance : 0.0f;
  }
  int32_t setMinDistance(AudioObject buffer, float value, uint32_t apply) override {
    return setBuffer(buffer, apply, [&](BufferParams& p) { p.minDistance = value; });
  }
  float getMaxDistance(AudioObject buffer) override {
    const Object* b = find(buffer, Kind::Buffer3D);
    return b ? b->buffer.latest().maxDistance : 0.0f;
  }
  int32_t setMaxDistance(AudioObject buffer, float value, uint32_t apply) override {
    return setBuffer(buffer, apply, [&](BufferParams& p) { p.maxDistance = value; });
  }
  uint32_t getMode(AudioObject buffer) override {
    const Object* b = find(buffer, Kind::Buffer3D);
    return b ? b->buffer.latest().mode : DS3DMODE_NORMAL;
  }
  int32_t setMode(AudioObject buffer, uint32_t mode, uint32_t apply) override {
    if (mode > DS3DMODE_DISABLE) return E_FAIL;
    return setBuffer(buffer, apply, [&](BufferParams& p) { p.mode = mode; });
  }
  int32_t getConeOutsideVolume(AudioObject buffer) override {
    const Object* b = find(buffer, Kind::Buffer3D);
    return b ? b->buffer.latest().coneOutsideVolume : 0;
  }
  int32_t setConeOutsideVolume(AudioObject buffer, int32_t volume, uint32_t apply) override {
    return setBuffer(buffer, apply, [&](BufferParams& p) { p.coneOutsideVolume = volume; });
  }
  int32_t setBufferPosition(AudioObject buffer, float x, float y, float z,
                            uint32_t apply) override {
    return setBuffer(buffer, apply, [&](BufferParams& p) {
      p.position[0] = x;
      p.position[1] = y;
      p.position[2] = z;
    });
  }

  float getDistanceFactor(AudioObject listener) override {
    return find(listener, Kind::Listener3D) ? listenerParams_.latest().distanceFactor : 0.0f;
  }
  int32_t setDistanceFactor(AudioObject listener, float value, uint32_t apply) override {
    return setListener(listener, apply, [&](ListenerParams& p) { p.distanceFactor = value; });
  }
  float getDopplerFactor(AudioObject listener) override {
    return find(listener, Kind::Listener3D) ? listenerParams_.latest().dopplerFactor : 0.0f;
  }
  int32_t setDopplerFactor(AudioObject listener, float value, uint32_t apply) override {
    return setListener(listener, apply, [&](ListenerParams& p) { p.dopplerFactor = value; });
  }
  float getRolloffFactor(AudioObject listener) override {
    return find(listener, Kind::Listener3D) ? listenerParams_.latest().rolloffFactor : 0.0f;
  }
  int32_t setRolloffFactor(AudioObject listener, float value, uint32_t apply) override {
    return setListener(listener, apply, [&](ListenerParams& p) { p.rolloffFactor = value; });
  }
  int32_t setListenerPosition(AudioObject listener, float x, float y, float z,
                              uint32_t apply) override {
    return setListener(listener, apply, [&](ListenerParams& p) {
      p.position[0] = x;
      p.position[1] = y;
      p.position[2] = z;
    });
  }

  int32_t commitDeferredSettings(AudioObject listener) override {
    if (!find(listener, Kind::Listener3D)) return E_POINTER;
    std::set<AudioObject> moved;
    for (auto& [id, o] : objects_) {
      if (o->kind == Kind::Buffer3D && o->buffer.commit()) moved.insert(o->path);
    }
    const float rolloff = listenerParams_.current.rolloffFactor;
    const bool listenerChanged = listenerParams_.commit();
    // The roll-off is set on each voice; the rest of the listener lives in OpenAL's listener.
    const bool rolloffChanged = listenerParams_.current.rolloffFactor != rolloff;
    if (!context_) return S_OK;
    // Everything the commit changes reaches the mixer in one step.
    if (deferUpdates_) deferUpdates_();
    if (listenerChanged) applyListener();
    for (Voice& v : voices_) {
      if (rolloffChanged || moved.count(v.path)) placeVoice(v);
    }
    if (processUpdates_) processUpdates_();
    return S_OK;
  }

 private:
  AudioObject make(Kind kind) {
    const AudioObject id = next_++;
    auto o = std::make_unique<Object>();
    o->kind = kind;
    objects_[id] = std::move(o);
    return id;
  }

  Object* find(AudioObject object) {
    auto it = objects_.find(object);
    return it == objects_.end() ? nullptr : it->second.get();
  }
  Object* find(AudioObject object, Kind kind) {
    Object* o = find(object);
    return o != nullptr && o->kind == kind ? o : nullptr;
  }

  AudioObject resolvePath(AudioObject path) const {
    return path != kNoAudioObject ? path : defaultPath_;
  }

  template <typename Change>
  int32_t setBuffer(AudioObject buffer, uint32_t apply, Change change) {
    Object* b = find(buffer, Kind::Buffer3D);
    if (b == nullptr) return E_POINTER;
    change(b->buffer.edit(apply));
    if (apply != DS3D_DEFERRED && context_) {
      for (Voice& v : voices_)
        if (v.path == b->path) placeVoice(v);
    }
    return S_OK;
  }

  template <typename Change>
  int32_t setListener(AudioObject listener, uint32_t apply, Change change) {
    if (!find(listener, Kind::Listener3D)) return E_POINTER;
    const float rolloff = listenerParams_.current.rolloffFactor;
    change(listenerParams_.edit(apply));
    if (apply != DS3D_DEFERRED && context_) {
      applyListener();
      if (listenerParams_.current.rolloffFactor != rolloff) {
        for (Voice& v : voices_) placeVoice(v);
      }
    }
    return S_OK;
  }

  // Opens the output once; says once that there is no sound if it cannot.
  bool open() {
    if (context_) return true;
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
      if (device_ != nullptr) alcCloseDevice(device_);
      device_ = nullptr;
      failed_ = true;
      std::fprintf(stderr, "Kestrane: no sound (the audio output could not be opened).\n");
      return false;
    }
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      deferUpdates_ =
          reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
      processUpdates_ =
          reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    applyListener();
    return true;
  }

  void shutDown() {
    if (!context_) return;
    for (Voice& v : voices_) {
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      alDeleteSources(1, &v.source);
    }
    voices_.clear();
    for (auto& [id, o] : objects_) {
      for (auto& [path, buffer] : o->downloads) alDeleteBuffers(1, &buffer);
      o->downloads.clear();
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
    context_ = nullptr;
    device_ = nullptr;
    deferUpdates_ = nullptr;
    processUpdates_ = nullptr;
  }

  void deleteBuffer(ALuint buffer) {
    if (context_) alDeleteBuffers(1, &buffer);
  }

  template <typename Pred>
  void stopVoices(Pred pred) {
    if (!context_) return;
    for (Voice& v : voices_) {
      if (!pred(v)) continue;
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      v.path = kNoAudioObject;
      v.segment = kNoAudioObject;
      ++v.serial;  // any state of the stopped play now reads as ended
    }
  }

  // A voice for a new play: an idle one, a new one while the pool is not full, else the one
  // that started longest ago.
  size_t takeVoice() {
    size_t oldest = voices_.size();
    for (size_t i = 0; i < voices_.size(); ++i) {
      ALint state = AL_STOPPED;
      alGetSourcei(voices_[i].source, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING && state != AL_PAUSED) return reset(i);
      if (oldest == voices_.size() || voices_[i].serial < voices_[oldest].serial) oldest = i;
    }
    if (voices_.size() < kMaxVoices) {
      alGetError();
      ALuint source = 0;
      alGenSources(1, &source);
      if (alGetError() == AL_NO_ERROR) {
        voices_.push_back(Voice{source});
        return voices_.size() - 1;
      }
    }
    return oldest < voices_.size() ? reset(oldest) : voices_.size();
  }

  size_t reset(size_t index) {
    alSourceStop(voices_[index].source);
    alSourcei(voices_[index].source, AL_BUFFER, 0);
    return index;
  }

  void applyListener() {
    const ListenerParams& l = listenerParams_.current;
    ALfloat p[3];
    toOpenAl(l.position, p);
    alListenerfv(AL_POSITION, p);
    alDopplerFactor(l.dopplerFactor >= 0 ? l.dopplerFactor : 0);
    if (l.distanceFactor > 0) alSpeedOfSound(kSpeedOfSound / l.distanceFactor);
  }

  // Puts a voice where its path's 3-D buffer says, as last committed.
  void placeVoice(const Voice& v) {
    const ALuint s = v.source;
    const Object* path = find(v.path, Kind::Path);
    const Object* buffer = path ? find(path->buffer3d, Kind::Buffer3D) : nullptr;
    if (buffer == nullptr) {
      // A path with no 3-D buffer plays as it is, at the listener.
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(s, AL_POSITION, 0, 0, 0);
      return;
    }
    const BufferParams& b = buffer->buffer.current;
    ALfloat p[3] = {0, 0, 0};
    if (b.mode != DS3DMODE_DISABLE) toOpenAl(b.position, p);
    alSourcei(s, AL_SOURCE_RELATIVE, b.mode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    alSourcefv(s, AL_POSITION, p);
    alSourcef(s, AL_REFERENCE_DISTANCE, b.minDistance);
    alSourcef(s, AL_MAX_DISTANCE, b.maxDistance);
    alSourcef(s, AL_ROLLOFF_FACTOR,
              b.mode == DS3DMODE_DISABLE ? 0.0f : listenerParams_.current.rolloffFactor);
    alSourcef(
        s, AL_CONE_OUTER_GAIN,
        std::clamp(std::pow(10.0f, static_cast<float>(b.coneOutsideVolume) / kMillibelsPerDecade),
                   0.0f, 1.0f));
  }

  std::map<AudioObject, std::unique_ptr<Object>> objects_;
  AudioObject next_ = 1;
  AudioObject listener_ = kNoAudioObject;
  AudioObject defaultPath_ = kNoAudioObject;
  Deferred<ListenerParams> listenerParams_;
  std::set<AudioObject> started_;
  std::vector<Voice> voices_;
  uint64_t serial_ = 0;
  const AssetFiles* files_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool failed_ = false;
  LPALDEFERUPDATESSOFT deferUpdates_ = nullptr;
  LPALPROCESSUPDATESSOFT processUpdates_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> createOpenAlBackend(const AssetFiles* files) {
  return std::make_unique<OpenAlBackend>(files);
}

}  // namespace kestrane
