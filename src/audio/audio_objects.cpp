/*
 * Keeps a table of reference-counted sound objects and turns plays on them into voices and buffers
 * of the platform backend. The working order is to start a performance, which opens the output,
 * then load a segment, download it to a path and play it there. Plays share one pool of voices,
 * and a serial number ties each segment state to its own play. 3-D settings gather as pending
 * copies until the listener's commit makes them current and sends them on. When the last started
 * performance stops, voices and downloaded buffers are destroyed, while the objects and their
 * loaded samples remain.
 */
#include "audio/audio_objects.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrane {

namespace {

// Voices sounding at once; a play beyond that takes over the voice that started longest ago.
constexpr size_t kMaxVoices = 32;
// The speed of sound in metres per second; the distance factor is metres per game unit.
constexpr float kSpeedOfSound = 343.3f;
// Hundredths of a decibel per tenfold of amplitude, over 20 dB.
constexpr float kMillibelsPerDecade = 2000.0f;
constexpr int kStereo = 2;

// The samples as a path plays them: one channel on a 3-D path, at most two elsewhere. Null when
// the wave fits as it is.
std::shared_ptr<const Pcm> downmixFor(const Pcm& pcm, bool mono) {
  // Mono fits every path and stereo fits a path that is not 3-D. Anything else is reduced to one
  // channel, so a four-channel wave becomes mono even on a stereo path.
  if (pcm.channels == 1 || (pcm.channels == kStereo && !mono)) return nullptr;
  auto out = std::make_shared<Pcm>();
  out->channels = 1;
  out->rate = pcm.rate;
  out->name = pcm.name;
  out->samples.resize(pcm.frames());
  for (size_t f = 0; f < out->samples.size(); ++f) {
    // The sum is 32-bit because adding 16-bit samples can leave their range, while the average
    // fits again. Samples 300, -100 and 101 add up to 301 and give 100, as the division drops the
    // fraction.
    int32_t sum = 0;
    for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[f * pcm.channels + c];
    out->samples[f] = static_cast<int16_t>(sum / pcm.channels);
  }
  return out;
}

}  // namespace

// Copies the current value on the first edit after a commit; later edits continue on that same
// copy, so changes to different fields add up. Fetch the reference again after each commit: a
// write through an old one does not set hasPending and is overwritten by the next edit.
template <typename T>
T& AudioObjects::Deferred<T>::edit() {
  if (!hasPending) {
    pending = current;
    hasPending = true;
  }
  return pending;
}

// Returns true whenever edit was called since the last commit, even if the values ended up the
// same.
template <typename T>
bool AudioObjects::Deferred<T>::commit() {
  if (!hasPending) return false;
  current = pending;
  hasPending = false;
  return true;
}

// Closes the output if a performance was left running. The backend is held by reference, so it
// must outlive this object.
AudioObjects::~AudioObjects() {
  if (outputOpen()) closeOutput();
}

// ---- Objects and references ----

AudioObject AudioObjects::make(AudioKind kind) {
  // Handles count up from 1 and are not handed out again after a release, so a stale handle finds
  // nothing rather than a newer object. The new object starts with one reference, which belongs to
  // whoever asked for it.
  const AudioObject id = next_++;
  auto o = std::make_unique<Object>();
  o->kind = kind;
  objects_[id] = std::move(o);
  return id;
}

AudioObjects::Object* AudioObjects::find(AudioObject object) {
  auto it = objects_.find(object);
  return it == objects_.end() ? nullptr : it->second.get();
}

const AudioObjects::Object* AudioObjects::find(AudioObject object) const {
  auto it = objects_.find(object);
  return it == objects_.end() ? nullptr : it->second.get();
}

// The kind check makes a handle of the wrong kind behave like an unknown one, which is how the
// public calls validate their arguments.
AudioObjects::Object* AudioObjects::find(AudioObject object, AudioKind kind) {
  Object* o = find(object);
  return o != nullptr && o->kind == kind ? o : nullptr;
}

const AudioObjects::Object* AudioObjects::find(AudioObject object, AudioKind kind) const {
  const Object* o = find(object);
  return o != nullptr && o->kind == kind ? o : nullptr;
}

void AudioObjects::addRef(AudioObject object) {
  if (Object* o = find(object)) ++o->refs;
}

// Drops one reference and, at zero, undoes what the object's kind holds before erasing it. Voices
// are stopped before their buffers are destroyed, because the platform may still be playing from
// them.
void AudioObjects::release(AudioObject object) {
  Object* o = find(object);
  if (o == nullptr || --o->refs > 0) return;
  switch (o->kind) {
    case AudioKind::Segment:
      stopVoices([&](const Voice& v) { return v.segment == object; });
      for (auto& [path, buffer] : o->downloads) destroyBuffer(buffer);
      break;
    case AudioKind::Path: {
      stopVoices([&](const Voice& v) { return v.path == object; });
      // Segments own the buffers made for this path, so each one's entry is removed here.
      // Otherwise they would stay allocated under a path handle that no longer exists.
      for (auto& [id, other] : objects_) {
        auto it = other->downloads.find(object);
        if (it == other->downloads.end()) continue;
        destroyBuffer(it->second);
        other->downloads.erase(it);
      }
      if (defaultPath_ == object) defaultPath_ = kNoAudioObject;
      // The 3-D buffer's handle is copied out first, since erasing the path destroys the object
      // that o points to. Releasing it drops just the path's own reference, so a caller who looked
      // the buffer up keeps it alive.
      const AudioObject buffer = o->buffer3d;
      objects_.erase(object);
      release(buffer);
      return;
    }
    case AudioKind::Listener3D:
      // Only the handle goes. The settings live in listenerSettings_, so a listener looked up
      // later continues with the same values.
      listener_ = kNoAudioObject;
      break;
    case AudioKind::Performance:
      stopPerformance(*o);
      break;
    default:
      break;
  }
  objects_.erase(object);
}

int32_t AudioObjects::references(AudioObject object) const {
  const Object* o = find(object);
  return o != nullptr ? o->refs : 0;
}

// Includes the references objects hold on each other: a new 3-D path counts as two, one for the
// path and one for its buffer.
int32_t AudioObjects::liveReferences() const {
  int32_t n = 0;
  for (const auto& [id, o] : objects_) n += o->refs;
  return n;
}

uint32_t AudioObjects::pathType(AudioObject path) const {
  const Object* p = find(path, AudioKind::Path);
  return p != nullptr ? p->pathType : 0;
}

// ---- The performance and the output ----

int32_t AudioObjects::initAudio(AudioObject performance) {
  Object* p = find(performance, AudioKind::Performance);
  if (p == nullptr) return E_POINTER;
  // Starting twice succeeds without counting twice, so one closeDown is enough for each
  // performance.
  if (p->started) return S_OK;
  if (!outputOpen()) {
    if (!backend_.openOutput()) return E_FAIL;
    // A newly opened output knows nothing of earlier commits, so the current listener settings are
    // sent at once. Pending ones still wait for their commit.
    const ListenerPlacement listener = listenerPlacement();
    backend_.commit(&listener, {});
  }
  p->started = true;
  ++startedPerformances_;
  return S_OK;
}

int32_t AudioObjects::closeDown(AudioObject performance) {
  Object* p = find(performance, AudioKind::Performance);
  if (p == nullptr) return E_POINTER;
  stopPerformance(*p);
  return S_OK;
}

// The started flag makes this harmless to repeat: closeDown followed by the final release lowers
// the count once.
void AudioObjects::stopPerformance(Object& performance) {
  if (!performance.started) return;
  performance.started = false;
  if (--startedPerformances_ == 0) closeOutput();
}

// The last performance stopped: every voice and every platform buffer goes with the output.
void AudioObjects::closeOutput() {
  // Voices go before buffers, since a buffer may still be attached to a voice. Clearing the
  // downloads means a segment must be downloaded again after the output reopens, though its
  // samples need no reloading.
  for (Voice& v : voices_) backend_.destroyVoice(v.handle);
  voices_.clear();
  for (auto& [id, o] : objects_) {
    for (auto& [path, buffer] : o->downloads) backend_.destroyBuffer(buffer);
    o->downloads.clear();
  }
  startedPerformances_ = 0;
  backend_.closeOutput();
}

void AudioObjects::destroyBuffer(AudioHandle buffer) {
  // With the output closed there is nothing to destroy, as closeOutput has already freed the
  // buffers.
  if (outputOpen()) backend_.destroyBuffer(buffer);
}

// ---- Paths ----

AudioObject AudioObjects::createStandardAudioPath(AudioObject performance, uint32_t type) {
  if (!find(performance, AudioKind::Performance)) return kNoAudioObject;
  const AudioObject path = make(AudioKind::Path);
  objects_[path]->pathType = type;
  if (type == DMUS_APATH_DYNAMIC_3D) {
    const AudioObject buffer = make(AudioKind::Buffer3D);
    // The buffer's link back to its path takes no reference. Counting it would make a cycle, and
    // neither object could reach zero.
    objects_[buffer]->path = path;
    objects_[path]->buffer3d = buffer;
  }
  return path;
}

int32_t AudioObjects::setDefaultAudioPath(AudioObject performance, AudioObject path) {
  if (!find(performance, AudioKind::Performance)) return E_POINTER;
  // A handle that is not a path clears the default, and the call still returns S_OK.
  defaultPath_ = find(path, AudioKind::Path) ? path : kNoAudioObject;
  return S_OK;
}

AudioObject AudioObjects::getObjectInPath(AudioObject path, uint32_t stage, AudioInterface wanted) {
  Object* p = find(path, AudioKind::Path);
  if (p == nullptr) return kNoAudioObject;
  if (wanted == AudioInterface::Buffer3D) {
    if (stage != DMUS_PATH_BUFFER || p->buffer3d == kNoAudioObject) return kNoAudioObject;
    addRef(p->buffer3d);
    return p->buffer3d;
  }
  if (stage != DMUS_PATH_PRIMARY_BUFFER) return kNoAudioObject;
  // All paths share one listener. The first lookup uses the reference that make created and later
  // ones add their own; listener_ itself holds none, so the listener disappears when its callers
  // have released it.
  if (listener_ == kNoAudioObject) {
    listener_ = make(AudioKind::Listener3D);
  } else {
    addRef(listener_);
  }
  return listener_;
}

// ---- Segments and plays ----

AudioObject AudioObjects::loadSegment(AudioObject loader, const std::string& fileName) {
  if (!find(loader, AudioKind::Loader) || !outputOpen()) return kNoAudioObject;
  std::shared_ptr<const Pcm> pcm = backend_.readWave(fileName);
  if (!pcm) return kNoAudioObject;
  const AudioObject segment = make(AudioKind::Segment);
  objects_[segment]->pcm = std::move(pcm);
  return segment;
}

int32_t AudioObjects::download(AudioObject segment, AudioObject path) {
  Object* s = find(segment, AudioKind::Segment);
  const AudioObject target = resolvePath(path);
  const Object* p = find(target, AudioKind::Path);
  if (s == nullptr || p == nullptr) return E_POINTER;
  if (!outputOpen()) return E_FAIL;
  // Each path gets its own buffer, because its type decides the channel count. A repeated download
  // keeps the existing buffer and succeeds.
  if (s->downloads.count(target)) return S_OK;
  if (s->pcm->frames() == 0) return E_FAIL;
  const std::shared_ptr<const Pcm> mixed =
      downmixFor(*s->pcm, p->pathType == DMUS_APATH_DYNAMIC_3D);
  const AudioHandle buffer = backend_.createBuffer(mixed ? *mixed : *s->pcm);
  if (buffer == kNoAudioHandle) return E_FAIL;
  s->downloads[target] = buffer;
  return S_OK;
}

int32_t AudioObjects::unload(AudioObject segment, AudioObject path) {
  Object* s = find(segment, AudioKind::Segment);
  if (s == nullptr) return E_POINTER;
  const AudioObject target = resolvePath(path);
  auto it = s->downloads.find(target);
  if (it == s->downloads.end()) return S_FALSE;
  // Just the plays of this segment on this path stop; the same segment goes on sounding elsewhere.
  // This must precede destroying the buffer those voices use.
  stopVoices([&](const Voice& v) { return v.segment == segment && v.path == target; });
  destroyBuffer(it->second);
  s->downloads.erase(it);
  return S_OK;
}

int32_t AudioObjects::setRepeats(AudioObject segment, uint32_t repeats) {
  Object* s = find(segment, AudioKind::Segment);
  if (s == nullptr) return E_POINTER;
  s->repeats = repeats;
  return S_OK;
}

int32_t AudioObjects::playSegmentEx(AudioObject performance, AudioObject segment,
                                    AudioObject* segmentState, AudioObject path) {
  if (segmentState) *segmentState = kNoAudioObject;
  const AudioObject target = resolvePath(path);
  const Object* s = find(segment, AudioKind::Segment);
  if (!find(performance, AudioKind::Performance) || s == nullptr ||
      !find(target, AudioKind::Path)) {
    return E_POINTER;
  }
  auto download = s->downloads.find(target);
  if (!outputOpen() || download == s->downloads.end()) return E_FAIL;
  // takeVoice may grow the vector, so the reference to the voice is taken only afterwards. An
  // index at or past the end means no voice could be had.
  const size_t index = takeVoice();
  if (index >= voices_.size()) return E_FAIL;
  Voice& voice = voices_[index];
  // The new serial ends any earlier play's claim on this voice: its state still names the same
  // index but no longer matches.
  voice.serial = ++serial_;
  voice.path = target;
  voice.segment = segment;
  backend_.playVoice(voice.handle, download->second, s->repeats, placementOf(voice));
  // The caller owns the state and must release it. Doing so does not stop the sound, and passing
  // null plays without creating a state.
  if (segmentState) {
    const AudioObject state = make(AudioKind::SegmentState);
    Object* st = objects_[state].get();
    st->voice = index;
    st->serial = voice.serial;
    st->segment = segment;
    *segmentState = state;
  }
  return S_OK;
}

int32_t AudioObjects::isPlaying(AudioObject performance, AudioObject segment,
                                AudioObject segmentState) {
  // The serial is compared before the backend is asked, since the voice may by now be sounding
  // another play. Serials keep rising when the output closes, so states from before a reopening do
  // not match new plays either.
  const Object* st = find(segmentState, AudioKind::SegmentState);
  if (!find(performance, AudioKind::Performance) || st == nullptr || st->segment != segment ||
      !outputOpen() || st->voice >= voices_.size() || voices_[st->voice].serial != st->serial) {
    return S_FALSE;
  }
  return backend_.isVoicePlaying(voices_[st->voice].handle) ? S_OK : S_FALSE;
}

template <typename Pred>
void AudioObjects::stopVoices(Pred pred) {
  for (Voice& v : voices_) {
    if (!pred(v)) continue;
    backend_.stopVoice(v.handle);
    v.path = kNoAudioObject;
    v.segment = kNoAudioObject;
    ++v.serial;  // any state of the stopped play now reads as ended
  }
}

// A voice for a new play: an idle one, a new one while the pool is not full, else the one that
// started longest ago.
size_t AudioObjects::takeVoice() {
  size_t oldest = voices_.size();
  for (size_t i = 0; i < voices_.size(); ++i) {
    if (!backend_.isVoicePlaying(voices_[i].handle)) {
      // Stopping even a silent voice detaches its old buffer, leaving the voice ready for the next
      // one.
      backend_.stopVoice(voices_[i].handle);
      return i;
    }
    // The lowest serial marks the earliest start. With 32 voices sounding under serials 7 to 38,
    // the one with 7 is taken.
    if (oldest == voices_.size() || voices_[i].serial < voices_[oldest].serial) oldest = i;
  }
  if (voices_.size() < kMaxVoices) {
    const AudioHandle handle = backend_.createVoice();
    if (handle != kNoAudioHandle) {
      voices_.push_back(Voice{handle});
      return voices_.size() - 1;
    }
  }
  // Also reached when the platform refuses a new voice before the pool is full. With no voices at
  // all, oldest equals the size, and playSegmentEx turns that into E_FAIL.
  if (oldest < voices_.size()) backend_.stopVoice(voices_[oldest].handle);
  return oldest;
}

// ---- 3-D settings ----

const Buffer3DSettings* AudioObjects::bufferSettings(AudioObject buffer) const {
  const Object* b = find(buffer, AudioKind::Buffer3D);
  return b != nullptr ? &b->buffer.latest() : nullptr;
}

Buffer3DSettings* AudioObjects::deferBufferSettings(AudioObject buffer) {
  Object* b = find(buffer, AudioKind::Buffer3D);
  return b != nullptr ? &b->buffer.edit() : nullptr;
}

const Listener3DSettings* AudioObjects::listenerSettings(AudioObject listener) const {
  return find(listener, AudioKind::Listener3D) ? &listenerSettings_.latest() : nullptr;
}

Listener3DSettings* AudioObjects::deferListenerSettings(AudioObject listener) {
  return find(listener, AudioKind::Listener3D) ? &listenerSettings_.edit() : nullptr;
}

int32_t AudioObjects::commitDeferredSettings(AudioObject listener) {
  if (!find(listener, AudioKind::Listener3D)) return E_POINTER;
  // Holds the paths whose buffers had pending edits, so that just the voices on them are placed
  // again.
  std::set<AudioObject> moved;
  for (auto& [id, o] : objects_) {
    if (o->kind == AudioKind::Buffer3D && o->buffer.commit()) moved.insert(o->path);
  }
  // Read before the commit, which overwrites it.
  const float rolloff = listenerSettings_.current.rolloffFactor;
  const bool listenerChanged = listenerSettings_.commit();
  // The roll-off is set on each voice; the rest of the listener is the platform's listener.
  const bool rolloffChanged = listenerSettings_.current.rolloffFactor != rolloff;
  // The values are already current here. With no output there are no voices to move, and initAudio
  // sends the listener when it opens one.
  if (!outputOpen()) return S_OK;
  std::vector<VoiceUpdate> updates;
  for (const Voice& v : voices_) {
    if (rolloffChanged || moved.count(v.path)) updates.push_back({v.handle, placementOf(v)});
  }
  const ListenerPlacement placement = listenerPlacement();
  backend_.commit(listenerChanged ? &placement : nullptr, updates);
  return S_OK;
}

// Where a voice sounds: as its path's 3-D buffer says, as last committed.
VoicePlacement AudioObjects::placementOf(const Voice& voice) const {
  VoicePlacement at;
  const Object* path = find(voice.path, AudioKind::Path);
  const Object* buffer = path ? find(path->buffer3d, AudioKind::Buffer3D) : nullptr;
  if (buffer == nullptr) return at;  // a path with no 3-D buffer plays as it is
  const Buffer3DSettings& b = buffer->buffer.current;
  at.threeD = true;
  // The mode selects the frame: normal uses world coordinates, head-relative reads the position as
  // an offset from the listener. Disabled ignores the buffer's position, is relative as well, and
  // has zero roll-off, so distance does not weaken it.
  at.placed = b.positioned;
  if (b.mode != DS3DMODE_DISABLE) at.position = b.position;
  at.relative = b.mode != DS3DMODE_NORMAL;
  at.referenceDistance = b.minDistance;
  at.maxDistance = b.maxDistance;
  at.rolloff = b.mode == DS3DMODE_DISABLE ? 0.0f : listenerSettings_.current.rolloffFactor;
  // Converts hundredths of a decibel to a linear gain: 0 gives 1, -600 about 0.5 and -2000 gives
  // 0.1. The clamp keeps positive volumes from amplifying.
  at.coneOuterGain = std::clamp(
      std::pow(10.0f, static_cast<float>(b.coneOutsideVolume) / kMillibelsPerDecade), 0.0f, 1.0f);
  return at;
}

ListenerPlacement AudioObjects::listenerPlacement() const {
  const Listener3DSettings& l = listenerSettings_.current;
  ListenerPlacement at;
  at.position = l.position;
  at.dopplerFactor = l.dopplerFactor >= 0 ? l.dopplerFactor : 0;
  // Gives the speed in game units per second: at 0.5 metres per unit it is 686.6. A factor of zero
  // or less keeps the placement's default, avoiding a division by zero.
  if (l.distanceFactor > 0) at.speedOfSound = kSpeedOfSound / l.distanceFactor;
  return at;
}

}  // namespace kestrane
