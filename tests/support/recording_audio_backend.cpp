#include "support/recording_audio_backend.h"

#include <sstream>

namespace kestrane {

namespace {

std::string hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

const char* when(uint32_t apply) {
  return apply == DS3D_DEFERRED ? "deferred" : "immediate";
}

}  // namespace

AudioObject RecordingAudioBackend::make(Kind kind, const std::string& call) {
  if (failCreating.count(kind)) {
    log(call + " -> 0");
    return kNoAudioObject;
  }
  const AudioObject id = next_++;
  Object o;
  o.kind = kind;
  objects_[id] = o;
  log(call + " -> " + std::to_string(id));
  return id;
}

RecordingAudioBackend::Object* RecordingAudioBackend::find(AudioObject object, Kind kind) {
  auto it = objects_.find(object);
  if (it == objects_.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

void RecordingAudioBackend::endAllPlays() {
  for (auto& [id, o] : objects_)
    if (o.kind == Kind::SegmentState) o.sounding = false;
  for (auto& p : plays) p.ended = true;
}

std::vector<std::string> RecordingAudioBackend::playedFiles() const {
  std::vector<std::string> out;
  for (const auto& p : plays) out.push_back(p.file);
  return out;
}

int32_t RecordingAudioBackend::playCount(const std::string& file) const {
  int32_t n = 0;
  for (const auto& p : plays) n += p.file == file ? 1 : 0;
  return n;
}

int32_t RecordingAudioBackend::liveReferences() const {
  int32_t n = 0;
  for (const auto& [id, o] : objects_) n += o.refs;
  return n;
}

int32_t RecordingAudioBackend::references(AudioObject object) const {
  auto it = objects_.find(object);
  return it == objects_.end() ? 0 : it->second.refs;
}

std::vector<std::string> RecordingAudioBackend::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

void RecordingAudioBackend::clearRecords() {
  calls.clear();
  plays.clear();
}

void RecordingAudioBackend::addRef(AudioObject object) {
  log("addRef " + std::to_string(object));
  auto it = objects_.find(object);
  if (it != objects_.end()) ++it->second.refs;
}

void RecordingAudioBackend::release(AudioObject object) {
  auto it = objects_.find(object);
  if (it == objects_.end()) {
    log("release " + std::to_string(object) + " (no such object)");
    return;
  }
  log("release " + std::to_string(object));
  if (--it->second.refs > 0) return;
  if (it->second.kind == Kind::Listener3D) listener_ = kNoAudioObject;
  if (it->second.kind == Kind::Buffer3D) {
    if (Object* path = find(it->second.path, Kind::Path)) path->buffer = kNoAudioObject;
  }
  if (it->first == defaultPath_) defaultPath_ = kNoAudioObject;
  objects_.erase(it);
}

AudioObject RecordingAudioBackend::createPerformance() {
  return make(Kind::Performance, "createPerformance");
}

AudioObject RecordingAudioBackend::createLoader() {
  return make(Kind::Loader, "createLoader");
}

int32_t RecordingAudioBackend::initAudio(AudioObject performance, uint32_t defaultPathType,
                                         uint32_t channels, uint32_t flags) {
  log("initAudio " + std::to_string(performance) + " pathType=" + std::to_string(defaultPathType) +
      " channels=" + std::to_string(channels) + " flags=" + hex(flags));
  return find(performance, Kind::Performance) ? S_OK : E_POINTER;
}

int32_t RecordingAudioBackend::closeDown(AudioObject performance) {
  log("closeDown " + std::to_string(performance));
  return find(performance, Kind::Performance) ? S_OK : E_POINTER;
}

AudioObject RecordingAudioBackend::createStandardAudioPath(AudioObject performance, uint32_t type,
                                                           uint32_t channels, bool activate) {
  const std::string call =
      "createStandardAudioPath " + std::to_string(performance) + " type=" + std::to_string(type) +
      " channels=" + std::to_string(channels) + " activate=" + (activate ? "1" : "0");
  if (!find(performance, Kind::Performance)) {
    log(call + " -> 0");
    return kNoAudioObject;
  }
  const AudioObject path = make(Kind::Path, call);
  if (path != kNoAudioObject) objects_[path].pathType = type;
  return path;
}

int32_t RecordingAudioBackend::setDefaultAudioPath(AudioObject performance, AudioObject path) {
  log("setDefaultAudioPath " + std::to_string(performance) + " " + std::to_string(path));
  defaultPath_ = find(path, Kind::Path) ? path : kNoAudioObject;
  return S_OK;
}

AudioObject RecordingAudioBackend::getObjectInPath(AudioObject path, uint32_t channel,
                                                   uint32_t stage, uint32_t buffer,
                                                   AudioInterface wanted, uint32_t index) {
  const bool wantsBuffer = wanted == AudioInterface::Buffer3D;
  const std::string call = "getObjectInPath " + std::to_string(path) + " channel=" + hex(channel) +
                           " stage=" + hex(stage) + " buffer=" + std::to_string(buffer) + " " +
                           (wantsBuffer ? "Buffer3D" : "Listener3D") +
                           " index=" + std::to_string(index);
  Object* p = find(path, Kind::Path);
  const bool found = p != nullptr && (wantsBuffer ? stage == DMUS_PATH_BUFFER &&
                                                        p->pathType == DMUS_APATH_DYNAMIC_3D
                                                  : stage == DMUS_PATH_PRIMARY_BUFFER);
  if (!found) {
    log(call + " -> 0");
    return kNoAudioObject;
  }
  AudioObject& existing = wantsBuffer ? p->buffer : listener_;
  if (existing != kNoAudioObject) {
    ++objects_[existing].refs;
    log(call + " -> " + std::to_string(existing));
    return existing;
  }
  const AudioObject made = make(wantsBuffer ? Kind::Buffer3D : Kind::Listener3D, call);
  if (made != kNoAudioObject) {
    objects_[made].path = path;
    existing = made;  // map nodes stay put, so `existing` still refers into the path
  }
  return made;
}

AudioObject RecordingAudioBackend::loadSegment(AudioObject loader, const std::string& fileName) {
  const std::string call = "loadSegment " + std::to_string(loader) + " " + fileName;
  if (!find(loader, Kind::Loader) || missingFiles.count(fileName)) {
    log(call + " -> 0");
    return kNoAudioObject;
  }
  const AudioObject segment = make(Kind::Segment, call);
  if (segment != kNoAudioObject) objects_[segment].file = fileName;
  return segment;
}

int32_t RecordingAudioBackend::download(AudioObject segment, AudioObject path) {
  log("download " + std::to_string(segment) + " " + std::to_string(path));
  return find(segment, Kind::Segment) ? S_OK : E_POINTER;
}

int32_t RecordingAudioBackend::unload(AudioObject segment, AudioObject path) {
  log("unload " + std::to_string(segment) + " " + std::to_string(path));
  return find(segment, Kind::Segment) ? S_OK : E_POINTER;
}

int32_t RecordingAudioBackend::setRepeats(AudioObject segment, uint32_t repeats) {
  log("setRepeats " + std::to_string(segment) + " " + std::to_string(repeats));
  Object* s = find(segment, Kind::Segment);
  if (!s) return E_POINTER;
  s->repeats = repeats;
  return S_OK;
}

int32_t RecordingAudioBackend::playSegmentEx(AudioObject performance, AudioObject segment,
                                             uint32_t flags, int64_t startTime,
                                             AudioObject* segmentState, AudioObject path) {
  const std::string call = "playSegmentEx " + std::to_string(performance) + " " +
                           std::to_string(segment) + " flags=" + hex(flags) +
                           " start=" + std::to_string(startTime) + " path=" + std::to_string(path);
  if (segmentState) *segmentState = kNoAudioObject;
  const AudioObject target = path != kNoAudioObject ? path : defaultPath_;
  Object* s = find(segment, Kind::Segment);
  if (!find(performance, Kind::Performance) || !s || !find(target, Kind::Path)) {
    log(call + " -> 0");
    return E_POINTER;
  }
  if (playReturnsNoState || !segmentState) {
    log(call + " -> 0");
    return E_FAIL;
  }
  Play play;
  play.file = s->file;
  play.segment = segment;
  play.path = target;
  play.repeats = s->repeats;
  if (const Object* b = find(objects_[target].buffer, Kind::Buffer3D)) {
    play.position = b->position;
    play.positioned = b->positioned;
  }
  if (const Object* l = find(listener_, Kind::Listener3D)) play.listener = l->position;
  const AudioObject state = make(Kind::SegmentState, call);
  if (state == kNoAudioObject) return E_FAIL;
  objects_[state].sounding = true;
  objects_[state].segment = segment;
  play.state = state;
  plays.push_back(play);
  *segmentState = state;
  return S_OK;
}

int32_t RecordingAudioBackend::isPlaying(AudioObject performance, AudioObject segment,
                                         AudioObject segmentState) {
  const Object* st = find(segmentState, Kind::SegmentState);
  const bool sounding =
      find(performance, Kind::Performance) && st && st->sounding && st->segment == segment;
  log("isPlaying " + std::to_string(performance) + " " + std::to_string(segment) + " " +
      std::to_string(segmentState) + " -> " + (sounding ? "0" : "1"));
  return sounding ? S_OK : S_FALSE;
}

// The recording answers the platform's defaults for the getters; the game sets none of them.

float RecordingAudioBackend::getMinDistance(AudioObject buffer) {
  log("getMinDistance " + std::to_string(buffer));
  return 1.0f;
}

int32_t RecordingAudioBackend::setMinDistance(AudioObject buffer, float value, uint32_t apply) {
  log("setMinDistance " + std::to_string(buffer) + " " + num(value) + " " + when(apply));
  return S_OK;
}

float RecordingAudioBackend::getMaxDistance(AudioObject buffer) {
  log("getMaxDistance " + std::to_string(buffer));
  return 1e9f;
}

int32_t RecordingAudioBackend::setMaxDistance(AudioObject buffer, float value, uint32_t apply) {
  log("setMaxDistance " + std::to_string(buffer) + " " + num(value) + " " + when(apply));
  return S_OK;
}

uint32_t RecordingAudioBackend::getMode(AudioObject buffer) {
  log("getMode " + std::to_string(buffer));
  return reportedMode;
}

int32_t RecordingAudioBackend::setMode(AudioObject buffer, uint32_t mode, uint32_t apply) {
  log("setMode " + std::to_string(buffer) + " " + std::to_string(mode) + " " + when(apply));
  return S_OK;
}

int32_t RecordingAudioBackend::getConeOutsideVolume(AudioObject buffer) {
  log("getConeOutsideVolume " + std::to_string(buffer));
  return 0;
}

int32_t RecordingAudioBackend::setConeOutsideVolume(AudioObject buffer, int32_t volume,
                                                    uint32_t apply) {
  log("setConeOutsideVolume " + std::to_string(buffer) + " " + std::to_string(volume) + " " +
      when(apply));
  return S_OK;
}

void RecordingAudioBackend::setPosition(Object& o, float x, float y, float z, uint32_t apply) {
  if (apply == DS3D_DEFERRED) {
    o.pendingPosition = {x, y, z};
    o.pending = true;
  } else {
    o.position = {x, y, z};
    o.positioned = true;
  }
}

int32_t RecordingAudioBackend::setBufferPosition(AudioObject buffer, float x, float y, float z,
                                                 uint32_t apply) {
  log("setBufferPosition " + std::to_string(buffer) + " " + num(x) + " " + num(y) + " " + num(z) +
      " " + when(apply));
  Object* b = find(buffer, Kind::Buffer3D);
  if (!b) return E_POINTER;
  setPosition(*b, x, y, z, apply);
  return S_OK;
}

float RecordingAudioBackend::getDistanceFactor(AudioObject listener) {
  log("getDistanceFactor " + std::to_string(listener));
  return 1.0f;
}

int32_t RecordingAudioBackend::setDistanceFactor(AudioObject listener, float value,
                                                 uint32_t apply) {
  log("setDistanceFactor " + std::to_string(listener) + " " + num(value) + " " + when(apply));
  return S_OK;
}

float RecordingAudioBackend::getDopplerFactor(AudioObject listener) {
  log("getDopplerFactor " + std::to_string(listener));
  return 1.0f;
}

int32_t RecordingAudioBackend::setDopplerFactor(AudioObject listener, float value, uint32_t apply) {
  log("setDopplerFactor " + std::to_string(listener) + " " + num(value) + " " + when(apply));
  return S_OK;
}

float RecordingAudioBackend::getRolloffFactor(AudioObject listener) {
  log("getRolloffFactor " + std::to_string(listener));
  return 1.0f;
}

int32_t RecordingAudioBackend::setRolloffFactor(AudioObject listener, float value, uint32_t apply) {
  log("setRolloffFactor " + std::to_string(listener) + " " + num(value) + " " + when(apply));
  return S_OK;
}

int32_t RecordingAudioBackend::setListenerPosition(AudioObject listener, float x, float y, float z,
                                                   uint32_t apply) {
  log("setListenerPosition " + std::to_string(listener) + " " + num(x) + " " + num(y) + " " +
      num(z) + " " + when(apply));
  Object* l = find(listener, Kind::Listener3D);
  if (!l) return E_POINTER;
  setPosition(*l, x, y, z, apply);
  return S_OK;
}

int32_t RecordingAudioBackend::commitDeferredSettings(AudioObject listener) {
  log("commitDeferredSettings " + std::to_string(listener));
  if (!find(listener, Kind::Listener3D)) return E_POINTER;
  for (auto& [id, o] : objects_) {
    if (o.pending) {
      o.position = o.pendingPosition;
      o.positioned = true;
      o.pending = false;
    }
  }
  return S_OK;
}

}  // namespace kestrane
