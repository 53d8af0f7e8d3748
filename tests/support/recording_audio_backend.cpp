/*
 * Stands in for a sound device by keeping handle tables, a text log of calls and a list of plays,
 * all in memory. An output must be open before buffers or voices can be made, and playVoice needs
 * a live handle of each to record a play. The listener position from commit and the current master
 * gain are held as state and copied into each play as it starts. No clock runs here, so a voice
 * counts as sounding until it is stopped, destroyed or ended by endAllPlays.
 */
#include "support/recording_audio_backend.h"

#include <sstream>

namespace kestrane {

namespace {

// Stream formatting gives up to six significant digits without trailing zeros, so 1.0f logs as
// "1", where std::to_string would give "1.000000".
std::string num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string point(const Vector3& v) {
  return num(v.x) + " " + num(v.y) + " " + num(v.z);
}

// A placement, with only what differs from the platform's defaults spelled out.
std::string describe(const VoicePlacement& at) {
  // Position and distances are left out of the log for a voice that is not 3-D.
  if (!at.threeD) return "at the listener";
  // Comparing with a default-constructed placement keeps log lines short: if only maxDistance was
  // changed, to 50, the text is "at 1 2 3 max=50".
  const VoicePlacement defaults;
  std::string out = "at " + point(at.position);
  if (!at.placed) out += " unplaced";
  if (at.relative) out += " relative";
  if (at.referenceDistance != defaults.referenceDistance)
    out += " min=" + num(at.referenceDistance);
  if (at.maxDistance != defaults.maxDistance) out += " max=" + num(at.maxDistance);
  if (at.rolloff != defaults.rolloff) out += " rolloff=" + num(at.rolloff);
  if (at.coneOuterGain != defaults.coneOuterGain) out += " cone=" + num(at.coneOuterGain);
  return out;
}

}  // namespace

// Voices keep their handles and can be played again; plays whose voice was stopped earlier are
// marked ended too.
void RecordingAudioBackend::endAllPlays() {
  for (auto& [voice, sounding] : voices_) sounding = false;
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

int32_t RecordingAudioBackend::liveHandles() const {
  // Outputs are counted, not flagged: two opens, one buffer and one voice give 4.
  return opens_ + static_cast<int32_t>(buffers_.size() + voices_.size());
}

// This is a plain text match, so "playVoice 1" also finds "playVoice 12 ..."; end the prefix with
// a space to pick out one voice.
std::vector<std::string> RecordingAudioBackend::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// Handle numbering, the listener and its commit count carry on unchanged.
void RecordingAudioBackend::clearRecords() {
  calls.clear();
  plays.clear();
}

bool RecordingAudioBackend::openOutput() {
  log(failOutput ? "openOutput -> failed" : "openOutput");
  if (failOutput) return false;
  ++opens_;
  return true;
}

void RecordingAudioBackend::closeOutput() {
  log("closeOutput");
  // A surplus close is logged but cannot take the count below zero, which would skew liveHandles.
  if (opens_ > 0) --opens_;
}

std::shared_ptr<const Pcm> RecordingAudioBackend::readWave(const std::string& fileName) {
  if (missingFiles.count(fileName)) {
    log("readWave " + fileName + " -> missing");
    return nullptr;
  }
  log("readWave " + fileName);
  // A short silent wave stands in for the file.
  constexpr int kRate = 22050;
  constexpr size_t kFrames = 64;
  auto pcm = std::make_shared<Pcm>();
  pcm->channels = waveChannels;
  pcm->rate = kRate;
  // One sample per channel in each frame: two channels make 64 * 2 = 128 zeros.
  pcm->samples.assign(kFrames * static_cast<size_t>(waveChannels), 0);
  pcm->name = fileName;
  return pcm;
}

AudioHandle RecordingAudioBackend::createBuffer(const Pcm& samples) {
  const std::string call =
      "createBuffer " + samples.name + " channels=" + std::to_string(samples.channels);
  if (failBuffers || opens_ == 0) {
    log(call + " -> 0");
    return kNoAudioHandle;
  }
  // Buffers and voices draw on one counter, so a buffer made first gets 1 and a voice made next
  // gets 2. A failed creation uses up no number.
  const AudioHandle buffer = next_++;
  buffers_[buffer] = Buffer{samples.name, samples.channels};
  log(call + " -> " + std::to_string(buffer));
  return buffer;
}

void RecordingAudioBackend::destroyBuffer(AudioHandle buffer) {
  log("destroyBuffer " + std::to_string(buffer));
  buffers_.erase(buffer);
}

AudioHandle RecordingAudioBackend::createVoice() {
  if (failVoices || opens_ == 0) {
    log("createVoice -> 0");
    return kNoAudioHandle;
  }
  const AudioHandle voice = next_++;
  voices_[voice] = false;
  log("createVoice -> " + std::to_string(voice));
  return voice;
}

void RecordingAudioBackend::destroyVoice(AudioHandle voice) {
  log("destroyVoice " + std::to_string(voice));
  voices_.erase(voice);
}

void RecordingAudioBackend::playVoice(AudioHandle voice, AudioHandle buffer, uint32_t repeats,
                                      const VoicePlacement& at) {
  auto b = buffers_.find(buffer);
  auto v = voices_.find(voice);
  // Looked up before the early return so that a play with an unknown buffer still shows in the
  // log.
  const std::string file = b != buffers_.end() ? b->second.file : "(no buffer)";
  if (recording)
    log("playVoice " + std::to_string(voice) + " " + file + " repeats=" + std::to_string(repeats) +
        " " + describe(at));
  if (b == buffers_.end() || v == voices_.end()) return;
  v->second = true;
  Play play;
  play.file = file;
  play.voice = voice;
  play.buffer = buffer;
  play.channels = b->second.channels;
  play.threeD = at.threeD;
  play.repeats = repeats;
  play.position = at.position;
  play.positioned = at.placed;
  // A snapshot: later commits or gain changes leave this play as it was.
  play.listener = listener_;
  play.gain = gain_;
  plays.push_back(play);
}

void RecordingAudioBackend::stopVoice(AudioHandle voice) {
  if (recording) log("stopVoice " + std::to_string(voice));
  auto v = voices_.find(voice);
  if (v != voices_.end()) v->second = false;
}

bool RecordingAudioBackend::isVoicePlaying(AudioHandle voice) {
  auto v = voices_.find(voice);
  const bool sounding = v != voices_.end() && v->second;
  if (recording) log("isVoicePlaying " + std::to_string(voice) + (sounding ? " -> yes" : " -> no"));
  return sounding;
}

void RecordingAudioBackend::commit(const ListenerPlacement* listener,
                                   const std::vector<VoiceUpdate>& voices) {
  if (listener != nullptr) {
    // Kept up to date even with recording off, since later plays copy it.
    listener_ = listener->position;
    ++listenerCommits_;
  }
  if (!recording) return;
  std::string line = "commit";
  if (listener != nullptr) {
    line += " listener at " + point(listener->position);
    if (listener->dopplerFactor != 1.0f) line += " doppler=" + num(listener->dopplerFactor);
    line += " sound=" + num(listener->speedOfSound);
  }
  // Voice updates go into the log line only; plays already recorded keep their position.
  for (const VoiceUpdate& v : voices)
    line += "; voice " + std::to_string(v.voice) + " " + describe(v.placement);
  log(line);
}

}  // namespace kestrane
