/*
 * Stands between the form and the rules and works in one of two modes, chosen by whether replay_
 * is set. While recorder_ is set, host answers, volleys, peer reads and closings pass through to
 * the rules and are noted in the order they arrive. While replay_ is set, its steps drive the same
 * rules and live input is dropped. play puts the world's state, sockets, clocks and captions
 * aside, and stop puts them back, so the two must stay paired. Jumps rely on snapshots in kept_,
 * each joining a rules state to the replay position that belongs to it.
 */
#include "app/demo_session.h"

#include <algorithm>
#include <utility>

#include "app/line_ups.h"
#include "app/rules_state.h"
#include "base/audio_backend.h"
#include "base/device.h"
#include "base/world.h"
#include "net/net_play.h"

namespace kestrane {

namespace {

// The playback's speeds, in quarters of the recorded one, as the arena's line names them.
struct PlaybackSpeed {
  int32_t quarters;
  const char* text;
};
constexpr PlaybackSpeed kPlaybackSpeeds[] = {
    {1, "×¼"}, {2, "×½"}, {4, "×1"}, {8, "×2"}, {16, "×4"}};
// Index into kPlaybackSpeeds, not a factor: entry 2 is the one with 4 quarters, the recorded pace.
constexpr size_t kRecordedSpeed = 2;
constexpr int32_t kQuarter = 4;
// A state is kept every 30 s of game time: a jump runs at most that much of the rules, and an
// hour's playback keeps 120.
constexpr uint32_t kKeptStateTicks = 30000 / kDemoTickMs;

// Game time as minutes and seconds: "1:05".
std::string clockText(uint32_t ticks) {
  // Widened before the multiplication, which could overflow 32 bits. 2167 ticks give 65010 ms, cut
  // to 65 s, shown as "1:05".
  const uint64_t seconds = uint64_t{ticks} * kDemoTickMs / 1000;
  return std::to_string(seconds / 60) + (seconds % 60 < 10 ? ":0" : ":") +
         std::to_string(seconds % 60);
}

// A connection whose reads are kept, piece by piece, as they reach the rules.
class RecordingConnection : public SocketConnection {
 public:
  explicit RecordingConnection(SocketConnection& inner) : inner_(inner) {}
  void sendBuf(const uint8_t* data, size_t size) override { inner_.sendBuf(data, size); }
  size_t receiveBuf(uint8_t* data, size_t size) override {
    const size_t n = inner_.receiveBuf(data, size);
    // An empty read adds no piece, so the recording holds only reads that delivered bytes.
    if (n > 0) pieces.emplace_back(data, data + n);
    return n;
  }
  std::vector<std::vector<uint8_t>> pieces;

 private:
  SocketConnection& inner_;
};

void receiveOn(World& w, PeerSide side, SocketConnection& socket) {
  if (side == PeerSide::Client)
    receiveClientPieces(w, socket);
  else
    receiveServerPieces(w, socket);
}

}  // namespace

DemoSession::DemoSession(World& w, Host& host, FormView& view, DemoStage& stage)
    : w_(w), host_(host), view_(view), stage_(stage) {}

DemoSession::~DemoSession() = default;

bool DemoSession::keyDown(Key key) {
  if (replay_) return replay_->keyDown(key);
  const bool down = host_.keyDown(key);
  // The live answer is noted before the rules get it, so the demo holds exactly what they acted
  // on.
  if (recorder_) recorder_->key(key, down);
  return down;
}

Point DemoSession::cursorPos() {
  if (replay_) return replay_->cursorPos();
  const Point p = host_.cursorPos();
  if (recorder_) recorder_->cursor(p);
  return p;
}

void DemoSession::setCursorPos(Point arena) {
  if (!replay_) host_.setCursorPos(arena);
}

uint32_t DemoSession::tickCount() {
  if (replay_) return replay_->tickCount();
  const uint32_t ms = host_.tickCount();
  if (recorder_) recorder_->clock(ms);
  return ms;
}

void DemoSession::setCounterText(Counter counter, const std::string& text) {
  host_.setCounterText(counter, text);
}

void DemoSession::messageBox(const std::string& text, const std::string& caption) {
  stage_.endMatch(MatchEnd::RulesBox, text, caption);
}

// ----- Recording.

void DemoSession::recordInto(DemoSink sink, std::function<int64_t()> now) {
  sink_ = std::move(sink);
  // With no clock given, recordings are stamped 0, so matchClicked can call clock_ without testing
  // it.
  clock_ = now ? std::move(now) : [] { return int64_t{0}; };
}

void DemoSession::matchClicked() {
  // The line stayed with the playback's last frame: hiding it sooner would uncover the arena,
  // which is then cleared.
  view_.setVisible(Component::ReplayLine, false);
  if (sink_) recorder_ = std::make_unique<DemoRecorder>(w_, stage_.arenaSize(), clock_(), sink_);
}

void DemoSession::frameTick() {
  if (replay_) {
    playbackStep();
    return;
  }
  // The arena's size is read once: a box opened inside the tick may see it change (F11), and the
  // rest of the tick still plays with the size it began with, as its playback will.
  const Size arena = stage_.arenaSize();
  // Opens the tick in the recording before the rules run, so the answers they ask for land after
  // it.
  if (recorder_) recorder_->tickBegins(arena);
  stage_.rulesTick(arena);
  // Tested again because a leaveMatch during the tick would already have finished the recording.
  // tickEnded comes before finishRecording, so the tick that ends a match is still closed in the
  // demo.
  if (recorder_) {
    recorder_->tickEnded(w_);
    if (!w_.matchRunning) finishRecording();
  }
}

// False tells the form to drop the live event: during a playback, volleys come from playbackStep
// instead.
bool DemoSession::volleyReachesRules() {
  if (replay_) return false;
  if (recorder_ && w_.matchRunning) recorder_->volley();
  return true;
}

void DemoSession::boxClosed() {
  if (recorder_) recorder_->boxClosed();
  if (replay_) replayBoxReads();
}

void DemoSession::peerRead(PeerSide side, SocketConnection& socket) {
  if (replay_) return;
  if (!recorder_) {
    receiveOn(w_, side, socket);
    return;
  }
  // Copied before the read changes it, so the recorder can compare the unread bytes on both sides
  // of the read.
  const BlockFramer before = socket.framer;
  RecordingConnection tap(socket);
  // The stream's unread bytes travel with the tap while the rules read through it, and must move
  // back afterwards or the real socket would lose a partly received block.
  tap.framer = std::move(socket.framer);
  receiveOn(w_, side, tap);
  socket.framer = std::move(tap.framer);
  recorder_->peerRead(side, before, socket.framer, tap.pieces);
}

void DemoSession::peerConnectionClosed() {
  if (replay_) return;
  if (recorder_) recorder_->peerClosed();
  notePeerConnectionClosed(w_);
}

void DemoSession::leaveMatch() {
  // The leave is noted before the match ends, and the recording is finished only after, when the
  // world shows the result.
  if (recorder_) recorder_->leave();
  stage_.endMatch(MatchEnd::Left, "", "");
  finishRecording();
}

void DemoSession::finishRecording() {
  if (!recorder_) return;
  std::shared_ptr<const DemoSource> kept = recorder_->finish(w_);
  recorder_.reset();
  // If the output could not be kept, the previous demo stays the last one.
  if (kept) lastDemo_ = std::move(kept);
}

// ----- Playback.

bool DemoSession::play(const Demo& demo, bool boxes, std::string& error) {
  if (replay_ || w_.matchRunning || recorder_) {
    error = "a match is running";
    return false;
  }
  std::vector<uint8_t> before;
  // Taken before anything is loaded: it undoes a rejected demo below and is what stop returns to.
  saveRulesState(w_, before);
  if (!loadRulesState(w_, demo.startState.data(), demo.startState.size(), error)) return false;
  // The start state must be from before the click, with no match running, and agree with the
  // header on mode, clones and random state.
  if (w_.matchRunning || w_.gameMode != demo.header.gameMode ||
      w_.extraUnitCount != demo.header.extraUnitCount ||
      w_.random.seed() != demo.header.randomSeed) {
    std::string ignored;
    loadRulesState(w_, before.data(), before.size(), ignored);
    error = "its header and its start state disagree";
    return false;
  }
  stateBefore_ = std::move(before);
  // No socket is touched while a demo plays: what the rules send goes nowhere.
  clientBefore_ = w_.clientSocket;
  serverBefore_ = w_.serverSocket;
  w_.clientSocket = &silentClient_;
  w_.serverSocket = nullptr;
  volleyClockBefore_ = view_.timerEnabled(TimerId::Timer2);
  opponentBefore_ = view_.caption(Component::label2);
  view_.setCaption(Component::label2, lineUpOf(w_.gameMode, w_.extraUnitCount).opponent);
  // Read before applySpeed changes the timer: every speed is worked out from this period, and stop
  // restores it.
  framePeriodBefore_ = view_.timerInterval(TimerId::Timer1);
  boxes_ = boxes;
  stopRequested_ = false;
  length_ = demo.ticks;
  replay_ = std::make_unique<DemoReplay>(demo);
  stage_.startMatch();
  // Keeps the state at tick 0, so kept_ is never empty when seekTo looks for a starting point.
  keepStateIfDue();
  speed_ = kRecordedSpeed;
  applySpeed();
  view_.setVisible(Component::ReplayLine, true);
  return true;
}

bool DemoSession::socketStep(DemoReplay::Step step) {
  if (step == DemoReplay::Step::Peer)
    receiveOn(w_, replay_->side(), replay_->connection(replay_->side()));
  else if (step == DemoReplay::Step::PeerClosed)
    notePeerConnectionClosed(w_);
  else
    return false;
  return true;
}

void DemoSession::playbackStep() {
  for (;;) {
    if (!replay_) return;
    const DemoReplay::Step step = replay_->nextStep(w_);
    if (socketStep(step)) continue;
    switch (step) {
      case DemoReplay::Step::Tick: {
        // Marks the replay as in use. stopByPlayer then only leaves a request, since ending here
        // would destroy replay_ under the running tick.
        inTick_ = true;
        stage_.rulesTick(replay_->arena());
        inTick_ = false;
        afterPlaybackTick();
        // Looked at before drift, so a playback the player stopped ends without a problem text.
        if (stopRequested_) {
          endPlayback("");
          return;
        }
        if (replay_->drifted()) break;
        // A match that has ended has only its last state check and its end to come.
        if (w_.matchRunning) return;
        continue;
      }
      case DemoReplay::Step::Volley:
        stage_.fireVolley();
        continue;
      case DemoReplay::Step::Leave:
        stage_.endMatch(MatchEnd::Left, "", "");
        continue;
      case DemoReplay::Step::End:
        endPlayback("");
        return;
      default:
        break;
    }
    // Drifted: the demo does not fit what these rules do, or its file went bad on the way.
    const uint32_t tick = replay_->driftTick();
    endPlayback(replay_->damage().empty() ? driftText(tick) : unreadableText(replay_->damage()));
    return;
  }
}

// Runs inside the tick whose box has just closed, feeding the rules the reads recorded while it
// was open, up to the BoxClosed step.
void DemoSession::replayBoxReads() {
  for (;;) {
    const DemoReplay::Step step = replay_->nextStep(w_);
    if (socketStep(step)) continue;
    // Anything but the box's closing leaves the replay drifted; the tick's end tells.
    if (step != DemoReplay::Step::BoxClosed) replay_->markDrifted();
    return;
  }
}

void DemoSession::stop() {
  if (!replay_) return;
  // Dropped first, so host calls go to the window again while the rest is put back.
  replay_.reset();
  kept_.clear();
  view_.setTimerInterval(TimerId::Timer1, framePeriodBefore_);
  std::string ignored;
  loadRulesState(w_, stateBefore_.data(), stateBefore_.size(), ignored);
  stateBefore_.clear();
  w_.clientSocket = clientBefore_;
  w_.serverSocket = serverBefore_;
  // Uses matchRunning from the state just loaded, so this must stay after loadRulesState.
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
  view_.setTimerEnabled(TimerId::Timer2, volleyClockBefore_);
  view_.setCaption(Component::label2, opponentBefore_);
  stage_.showCounters();
  view_.setVisible(Component::Panel3, true);
}

void DemoSession::stopByPlayer() {
  if (inTick_)
    stopRequested_ = true;
  else
    endPlayback("");
}

void DemoSession::endPlayback(const std::string& problem) {
  // The world is restored before anyone is told, so onEnded finds no playback in progress.
  stop();
  if (onEnded)
    onEnded(problem);
  else if (!problem.empty())
    showProblem(problem);
}

void DemoSession::keepStateIfDue() {
  const uint32_t tick = replay_->ticks();
  // kept_[i] holds tick i * 1000. The size test stops duplicates: after a jump back, passing tick
  // 1000 again with three states kept adds nothing.
  if (tick % kKeptStateTicks != 0 || tick / kKeptStateTicks != kept_.size()) return;
  // The replay is copied with the rules' state, because a jump must resume the events at the
  // matching place.
  kept_.push_back({std::vector<uint8_t>(), *replay_});
  saveRulesState(w_, kept_.back().rules);
}

void DemoSession::afterPlaybackTick() {
  keepStateIfDue();
  // Ticks run through by a seek neither redraw the line nor call afterTick; seekTo updates the
  // line once at the end.
  if (seeking_) return;
  view_.setCaption(Component::ReplayLine, positionText());
  if (afterTick) afterTick();
}

bool DemoSession::controlKey(PlaybackKey key) {
  if (!replay_) return false;
  constexpr int32_t kJumpSeconds = 10;
  switch (key) {
    case PlaybackKey::Back:
      jump(-kJumpSeconds);
      break;
    case PlaybackKey::Ahead:
      jump(kJumpSeconds);
      break;
    case PlaybackKey::Faster:
      changeSpeed(1);
      break;
    case PlaybackKey::Slower:
      changeSpeed(-1);
      break;
  }
  return true;
}

void DemoSession::changeSpeed(int steps) {
  if (!replay_) return;
  // Signed arithmetic lets a step below index 0 reach -1 and be clamped, where size_t would wrap.
  speed_ = static_cast<size_t>(
      std::clamp<int64_t>(static_cast<int64_t>(speed_) + steps, 0, std::size(kPlaybackSpeeds) - 1));
  applySpeed();
}

void DemoSession::applySpeed() {
  const int32_t quarters = kPlaybackSpeeds[speed_].quarters;
  // Always scaled from the original period, so changes don't add up. From 30 ms, ×¼ gives 120 and
  // ×4 gives 7; the floor of 1 keeps the period from reaching zero.
  view_.setTimerInterval(TimerId::Timer1, std::max(1, framePeriodBefore_ * kQuarter / quarters));
  view_.setCaption(Component::ReplayLine, positionText());
}

void DemoSession::jump(int32_t seconds) {
  if (!replay_) return;
  // Rounds toward zero: 10 s is 333 ticks, or 9.99 s. A jump back past the start lands on tick 0.
  const int64_t ticks = int64_t{seconds} * 1000 / kDemoTickMs;
  seekTo(static_cast<uint32_t>(std::max<int64_t>(0, int64_t{replay_->ticks()} + ticks)));
}

void DemoSession::seekTo(uint32_t tick) {
  // Not from inside a tick (its box open): the tick must be over first.
  if (!replay_ || inTick_ || length_ == 0) return;
  // Stops one tick short of the end, so a tick is left to play. The zero-length check above keeps
  // this subtraction from wrapping.
  tick = std::min(tick, length_ - 1);
  const size_t nearest = std::min<size_t>(tick / kKeptStateTicks, kept_.size() - 1);
  // A snapshot is loaded only to go back or to skip ahead. From tick 1200 to 2500, with 2000 kept,
  // it loads 2000 and runs 500; from 1200 to 1900 it just runs on.
  if (tick < replay_->ticks() || nearest * kKeptStateTicks > replay_->ticks()) {
    std::string ignored;
    loadRulesState(w_, kept_[nearest].rules.data(), kept_[nearest].rules.size(), ignored);
    *replay_ = kept_[nearest].replay;
  }
  // The rules run there without drawing, and unheard: the sounds of seconds played in a moment
  // would come out at once. What still sounds where it lands is heard from there on.
  std::unique_ptr<GraphicsDevice> device =
      std::exchange(w_.device, std::make_unique<NullGraphicsDevice>());
  if (w_.audio) w_.audio->setMasterGain(0);
  // The loop below tests replay_ each time, since a drift on the way ends the playback. The gain
  // and device are restored in that case too.
  seeking_ = true;
  while (replay_ && replay_->ticks() < tick) playbackStep();
  seeking_ = false;
  if (w_.audio) w_.audio->setMasterGain(stage_.volume());
  w_.device = std::move(device);
  if (replay_) view_.setCaption(Component::ReplayLine, positionText());
}

std::string DemoSession::positionText() const {
  if (!replay_) return "";
  return stage_.inChosenLanguage("повтор " + clockText(replay_->ticks()) + " / " +
                                 clockText(length_) + " " + kPlaybackSpeeds[speed_].text);
}

std::string DemoSession::driftText(uint32_t tick) const {
  return stage_.inChosenLanguage("повтор расходится с записью с " + demoSecondsText(tick) +
                                 " с: он записан другой сборкой игры или на машине другого типа");
}

std::string DemoSession::unreadableText(const std::string& reason) const {
  return stage_.inChosenLanguage("повтор не проиграть: " + reason);
}

void DemoSession::showProblem(const std::string& text) {
  host_.messageBox(text, "Kestrane");
}

void DemoSession::replayLast() {
  if (replay_ || w_.matchRunning) return;
  if (!lastDemo_) {
    showProblem(stage_.inChosenLanguage("ещё не записано ни одного матча"));
    return;
  }
  std::string error;
  const std::optional<Demo> demo = readDemo(lastDemo_, error);
  // error comes from whichever step failed, opening the file or starting the playback.
  if (!demo || !play(*demo, true, error)) showProblem(unreadableText(error));
}

}  // namespace kestrane
