// The demo session: every door the outside reaches the rules through, recorded while a match is
// played and answered from a demo while one plays back. The form calls it at its doors (the frame
// and volley clocks, the click, a peer's reads and closing, the end-of-match box, Esc) and the
// rules get it as their host; it drives the form back through DemoStage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/form_view.h"
#include "base/host.h"
#include "base/socket.h"

namespace kestrane {

struct World;

// How a match ended, for what the end sets back: the health the end used up, or both.
enum class MatchEnd {
  Won,       // the opponent is beaten
  Died,      // the player is
  PeerLeft,  // the duel's opponent went away
  Left,      // Esc, or the window closed, in a match
  RulesBox,  // the rules' own box (the rival's win), which sets back nothing here
};

// The keys of a playback: 10 s back or ahead, faster or slower.
enum class PlaybackKey { Back, Ahead, Faster, Slower };

// What the session needs of the form.
class DemoStage {
 public:
  // The arena panel's size now.
  virtual Size arenaSize() = 0;
  // The click's start of a match.
  virtual void startMatch() = 0;
  // One frame tick of the rules, with the arena's size read when the tick began.
  virtual void rulesTick(Size arena) = 0;
  // The volley clock's event reaching the rules.
  virtual void fireVolley() = 0;
  // Ends a match, with a box when `text` is not empty.
  virtual void endMatch(MatchEnd end, const std::string& text, const std::string& caption) = 0;
  // The counters as the rules' state has them.
  virtual void showCounters() = 0;
  virtual std::string inChosenLanguage(const std::string& russian) const = 0;
  // The master gain the player's volume asks for.
  virtual float volume() const = 0;

 protected:
  ~DemoStage() = default;
};

class DemoSession : public Host {
 public:
  // `host` and `view` are the window's ports, `stage` the form.
  DemoSession(World& w, Host& host, FormView& view, DemoStage& stage);
  ~DemoSession() override;
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  // The host the rules see. In a playback the demo answers and the player's pointer is left
  // alone; while a match is recorded, each answer is kept. The box, which the rules open only to
  // end a match, is framed by the form.
  bool keyDown(Key key) override;
  Point cursorPos() override;
  void setCursorPos(Point arena) override;
  uint32_t tickCount() override;
  void setCounterText(Counter counter, const std::string& text) override;
  void messageBox(const std::string& text, const std::string& caption) override;

  // ----- The form's doors.
  // The frame clock: a tick of the rules (recorded), or the next step of a playback.
  void frameTick();
  // The volley clock: whether its event reaches the rules (a playback has its volleys where they
  // were recorded). A recording keeps it.
  bool volleyReachesRules();
  // The click that starts a match, before it changes anything: a recording begins.
  void matchClicked();
  // Whether the end-of-match box opens; and it has closed (the sockets were served meanwhile: a
  // recording keeps what they read, and a playback reads it now).
  bool showsBoxes() const { return !replay_ || boxes_; }
  void boxClosed();
  // A peer's read, and the duel's connection closing. During a playback the live connection
  // reaches nothing: its bytes wait in it until the playback is over.
  void peerRead(PeerSide side, SocketConnection& socket);
  void peerConnectionClosed();
  // Esc, or the window closing, in a running match that is not a playback: it is left (and the
  // recording ends with it).
  void leaveMatch();

  // ----- Recording. With a sink, every match is recorded from its click to its end into the
  // output the sink opens for it (and kept for the menu's "повтор"); `now` stamps it.
  void recordInto(DemoSink sink, std::function<int64_t()> now);
  bool recording() const { return recorder_ != nullptr; }

  // ----- Playback. Plays a demo read by readDemo in place of a match: the rules start from its
  // state and get its answers, the frame clock drives it, and the mouse, the keys and the sockets
  // reach nothing. `boxes` says whether the end-of-match box opens as it did. False, with the
  // reason, when its start state does not fit this game (the world is then untouched).
  bool play(const Demo& demo, bool boxes, std::string& error);
  bool playing() const { return replay_ != nullptr; }
  // Ends a playback: the world as it was before it, the menu back.
  void stop();
  // Esc's end of a playback, told as its end is (inside its tick, once the tick is over).
  void stopByPlayer();
  // Told when a playback ends: an empty text when it ran to its end or Esc stopped it, else what
  // went wrong, in the chosen language.
  std::function<void(const std::string& problem)> onEnded;
  // Called after each tick of a playback, with the world as that tick left it.
  std::function<void()> afterTick;

  // The file of the last match recorded (none before one); files handed in by the platform (the
  // newest on disk at start) count as the last. replayLast is the menu's "повтор".
  const std::shared_ptr<const DemoSource>& lastDemo() const { return lastDemo_; }
  void setLastDemo(std::shared_ptr<const DemoSource> file) { lastDemo_ = std::move(file); }
  void replayLast();
  // ----- A player's controls for a playback (its pause is the form's). A key is taken only
  // while a demo plays: false otherwise.
  bool controlKey(PlaybackKey key);
  // The speed a step faster (1) or slower (-1): ×¼, ×½, ×1, ×2, ×4.
  void changeSpeed(int steps);
  // Jumps `seconds` of game time ahead, or back when negative.
  void jump(int32_t seconds);
  // Goes to the end of tick `tick` (0: the click), at most the demo's last but one: exactly the
  // state a straight playback has there. The rules run there without drawing, from the start or
  // the nearest state kept on the way.
  void seekTo(uint32_t tick);
  // The ticks played so far.
  uint32_t playedTicks() const { return replay_ ? replay_->ticks() : 0; }
  // The line on the arena while a demo plays: "повтор 1:23 / 4:56 ×2".
  std::string positionText() const;

  // Shows a demo's problem in a box.
  void showProblem(const std::string& text);
  // What the player reads when a demo drifts at `tick`, or cannot be played for `reason`.
  std::string driftText(uint32_t tick) const;
  std::string unreadableText(const std::string& reason) const;

 private:
  // One step of a playback: what came before the next tick, then the tick.
  void playbackStep();
  // The reads that arrived while the end-of-match box was open in a playback.
  void replayBoxReads();
  void finishRecording();
  // The end of a playback, with the problem that ended it (empty for none).
  void endPlayback(const std::string& problem);
  // A step of a playback between host answers that comes from the sockets: false for others.
  bool socketStep(DemoReplay::Step step);
  // The speed in quarters, and the frame clock's period for it.
  void applySpeed();
  // Keeps the state at the end of this tick when a jump may want it (one every kKeptStateTicks).
  void keepStateIfDue();
  // The end of a playback's tick: a state kept, the position shown, afterTick told.
  void afterPlaybackTick();

  World& w_;
  Host& host_;
  FormView& view_;
  DemoStage& stage_;

  DemoSink sink_;
  std::function<int64_t()> clock_;
  std::unique_ptr<DemoRecorder> recorder_;
  std::shared_ptr<const DemoSource> lastDemo_;

  // A playback, what it shows the box for, and what it put aside: the rules' state, the
  // sockets, the volley clock, the opponent's name.
  std::unique_ptr<DemoReplay> replay_;
  bool boxes_ = true;
  bool inTick_ = false;
  bool stopRequested_ = false;
  std::vector<uint8_t> stateBefore_;
  SilentClientSocket silentClient_;
  ClientSocketPort* clientBefore_ = nullptr;
  ServerSocketPort* serverBefore_ = nullptr;
  bool volleyClockBefore_ = false;
  std::string opponentBefore_;
  int32_t framePeriodBefore_ = 0;

  // The playback's length in ticks, its speed as an index of kPlaybackSpeeds, and the states
  // kept on the way from the click, the rules' and the replay's, for a jump back.
  uint32_t length_ = 0;
  size_t speed_ = 0;
  bool seeking_ = false;
  struct KeptState {
    std::vector<uint8_t> rules;
    DemoReplay replay;
  };
  std::vector<KeptState> kept_;
};

}  // namespace kestrane
