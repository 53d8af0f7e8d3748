#include "app/form.h"

#include <algorithm>
#include <string>

#include "app/form_layout.h"
#include "app/line_ups.h"
#include "app/rules_state.h"
#include "app/texts.h"
#include "audio/udxaudio.h"
#include "base/host.h"
#include "base/log.h"
#include "game/duel_gunman.h"
#include "game/gunman.h"
#include "game/player.h"
#include "game/rival.h"
#include "game/subject.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "net/net_play.h"
#include "net/remote_player.h"
#include "net/state_packet.h"
#include "render/scene.h"

namespace kestrane {

namespace {

constexpr float kFieldOfView = 3.1415927f / 3.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 2000.0f;

// x = 2 + randomInt(30) / 10: where a body is placed along x at start-up and every match.
constexpr float kPlacementBaseX = 2.0f;
constexpr int32_t kPlacementDraw = 30;
constexpr float kPlacementStep = 10.0f;
float placementX(World& w) {
  return kPlacementBaseX + static_cast<float>(w.randomInt(kPlacementDraw)) / kPlacementStep;
}

// The bodies as they are placed: healths, the rival's (and at start-up the subject's) depth,
// and the facing they start with before they first turn to the player.
constexpr float kPlainUnitHealth = 20;
constexpr float kSubjectHealth = 10;
constexpr float kFarDepth = 10;
constexpr float kStartFacing = 10;
constexpr float kSubjectMatchDepth = 1;
constexpr float kSubjectMatchFacing = 1;
constexpr int32_t kBodyFrames = 1;
constexpr const char* kFighterPrefix = "_ysel";
constexpr const char* kSubjectPrefix = "_tree";
constexpr int32_t kAttackVectors = 4;

// A match starts with the player and the duel gunman in opposite corners (a network client in
// the gunman's), the gunman's first shot 5 s away, and old shots' aim points parked high up.
constexpr float kStartCorner = 7.0f;
constexpr int32_t kFirstVolleyMs = 5000;
constexpr float kParkedAimHeight = 100.0f;

// What the network status line says when the opponent has sent nothing for a while.
constexpr const char* kPeerSilentText = "соперник не отвечает";

// The arena between matches, where nothing of a match is drawn.
constexpr uint32_t kArenaWaitingColor = colorXrgb(0, 0, 0);

}  // namespace

TForm1::TForm1(World& world, Host& host, FormView& view, DeviceFactory deviceFactory)
    : w_(world),
      host_(host),
      view_(view),
      rulesHost_(*this, host),
      deviceFactory_(std::move(deviceFactory)) {
  w_.host = &rulesHost_;
}

TForm1::~TForm1() {
  if (w_.host == &rulesHost_) w_.host = nullptr;
}

void setProjection(GraphicsDevice& device, int32_t width, int32_t height) {
  const double aspect = static_cast<double>(static_cast<uint32_t>(width)) /
                        static_cast<double>(static_cast<uint32_t>(height));
  device.setTransform(
      TransformState::Projection,
      matrixPerspectiveFovLH(kFieldOfView, static_cast<float>(aspect), kNearPlane, kFarPlane));
}

bool createDevice(World& w, const DeviceFactory& factory, int32_t width, int32_t height) {
  if (!factory) return false;
  w.device = factory(width, height);
  if (!w.device) return false;
  setProjection(*w.device, width, height);
  w.device->setRenderState(RenderState::Lighting, 0);
  return true;
}

Size TForm1::arenaSize() {
  const Bounds arena = view_.bounds(Component::Panel1);
  return {arena.width, arena.height};
}

bool TForm1::startDevice() {
  const Size arena = arenaSize();
  if (createDevice(w_, deviceFactory_, arena.width, arena.height)) return true;
  host_.messageBox(inChosenLanguage("Ошибка инициализации DirectX?"), "Error");
  return false;
}

bool TForm1::FormCreate() {
  // 1. The form fills the screen, borderless and on top; or, when the player asks for a window,
  // it is an ordinary window of that size in the middle of the screen.
  // 2-4. The arena panel covers the form, the right-hand HUD goes to its right edge and the menu
  // to the middle.
  if (options_.window) {
    // Never smaller than the menu, never larger than the screen (the screen wins if both).
    const Bounds screen = view_.screenBounds();
    windowSize_ = fittedWindow(*options_.window, screen.width, screen.height);
    if (*windowSize_ != *options_.window)
      logLine("a window of " + windowText(options_.window) + " does not fit the menu and the " +
              std::to_string(screen.width) + "x" + std::to_string(screen.height) +
              " screen; it is " + windowText(windowSize_) + " instead");
  }
  fullScreen_ = !windowSize_;
  placeForm();
  // Before any pick, an arena click starts "мясо"'s gunmen (all six of them).
  markLineUp(Component::Button3);
  // 5. The device; everything after needs it.
  if (!startDevice()) return false;
  // 6. Sounds.
  createSounds(w_);
  // 7. The vector texture.
  loadVectorTexture(w_);
  // 8. One camera update, so that there is a view matrix before the first frame.
  PlayerPose origin;
  float yaw = 0, pitch = 0;
  updatePlayerControl(w_, arenaSize(), origin, yaw, pitch);
  // 9 to 11. Lights, static models, the gunman animation.
  setupLights(w_);
  loadSceneModels(w_);
  loadGunmanAnimation(w_);
  // 12. Plain units on the shared gunman animation.
  if (w_.extraUnitCount > 0) {
    w_.unitIndex = 1;
    for (int32_t n = 0; n < w_.extraUnitCount; ++n) {
      w_.units[w_.unitIndex] = std::make_unique<tunit>();
      const float x = placementX(w_);
      initUnitShared(w_, *w_.units[w_.unitIndex], &w_.gunmanAnim, kPlainUnitHealth, x,
                     kUnitRestHeight, static_cast<float>(w_.unitIndex), kStartFacing);
      w_.unitIndex = w_.unitIndex + 1;
    }
  }
  // 13. The rival.
  {
    w_.units[kRivalSlot] = std::make_unique<tveyrin>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kRivalSlot], kBodyFrames, kFighterPrefix, kFullHealth, x,
             kUnitRestHeight, kFarDepth, kStartFacing);
    w_.rival()->jumpTimer = 0;
    w_.rival()->attackVector = w_.randomInt(kAttackVectors) + 1;
  }
  // 14. The subject.
  {
    w_.units[kSubjectSlot] = std::make_unique<tsubject>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kSubjectSlot], kBodyFrames, kSubjectPrefix, kSubjectHealth, x,
             kUnitRestHeight, kFarDepth, kStartFacing);
  }
  // 15. The remote player.
  {
    w_.units[kRemoteSlot] = std::make_unique<tnetplayer>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kRemoteSlot], kBodyFrames, kFighterPrefix, kFullHealth, x,
             kUnitRestHeight, kFarDepth, kStartFacing);
  }
  return true;
}

WindowSize fittedWindow(WindowSize asked, int32_t screenWidth, int32_t screenHeight) {
  const Size least = minimumFormSize();
  return {std::min(std::max(asked.width, least.width), screenWidth),
          std::min(std::max(asked.height, least.height), screenHeight)};
}

void TForm1::placeForm() {
  const Bounds screen = view_.screenBounds();
  if (!fullScreen_) {
    const WindowSize window = windowSize_.value_or(fittedWindow(
        {layoutOf(Component::Form1).place.width, layoutOf(Component::Form1).place.height},
        screen.width, screen.height));
    if (w_.device) view_.makeFormFramed();  // back from the full screen
    view_.setBounds(Component::Form1, {std::max(0, (screen.width - window.width) / 2),
                                       std::max(0, (screen.height - window.height) / 2),
                                       window.width, window.height});
  } else {
    view_.setBounds(Component::Form1, {0, 0, screen.width, screen.height});
    view_.makeFormBorderlessOnTop();
  }
  const Bounds form = view_.bounds(Component::Form1);
  for (const Component c : fittedComponents())
    view_.setBounds(c, fittedPlace(c, form.width, form.height));
}

void TForm1::fullScreenKey() {
  if (!w_.device) return;
  fullScreen_ = !fullScreen_;
  placeForm();
  // The picture follows the arena's new size; a match goes on where it was.
  const Size arena = arenaSize();
  if (resizeDevice_) resizeDevice_(arena.width, arena.height);
  setProjection(*w_.device, arena.width, arena.height);
  redrawArena();
}

void TForm1::FormDestroy() {
  // Models hold device resources: release them while the device still exists, then the device.
  for (auto& unit : w_.units) unit.reset();
  w_.gunmanAnim = tanimodel();
  w_.vectorTexture.reset();
  w_.bulletModel = tmodel{kStaticTextureSlotsSmall};
  w_.handModel = tmodel{kStaticTextureSlotsSmall};
  w_.envModel = tmodel{kStaticTextureSlotsArena};
  w_.device.reset();
}

void createSounds(World& w) {
  // Without an audio backend the sound classes still exist and stay silent.
  static NullAudioBackend silence;
  AudioBackend& backend = w.audio != nullptr ? *w.audio : silence;
  w.soundCollection.reset(new TSound3DCollection(backend, &TSound3DItem::Create));
  w.soundListener = w.soundCollection->Listener();
  // Each wave is loaded looped and set back at once: every sound plays once per Play.
  w.shotSound = addSound(*w.soundCollection, "shot.wav");
  w.shotSound->SetLooped(false);
  w.slapSound = addSound(*w.soundCollection, "slap.wav");
  w.slapSound->SetLooped(false);
  w.stepSound = addSound(*w.soundCollection, "step.wav");
  w.stepSound->SetLooped(false);
  w.hitSound = addSound(*w.soundCollection, "get.wav");
  w.hitSound->SetLooped(false);
}

void TForm1::endMatch(const std::string& text, const std::string& caption,
                      const std::function<void()>& reset) {
  w_.matchRunning = false;
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
  if (!replay_ || replayBoxes_) host_.messageBox(inChosenLanguage(text), inChosenLanguage(caption));
  // The sockets were served while the box was open: a recording keeps what they read, and a
  // playback reads it now.
  if (recorder_) recorder_->boxClosed();
  if (replay_) replayBoxReads();
  reset();
  view_.setVisible(Component::Panel3, true);
}

void TForm1::Timer1Timer() {
  if (replay_) {
    playbackTick();
    return;
  }
  if (recorder_) recorder_->tickBegins(arenaSize());
  rulesTick();
  if (recorder_) {
    recorder_->tickEnded(w_);
    if (!w_.matchRunning) finishRecording();
  }
}

void TForm1::rulesTick() {
  World& w = w_;
  // 1-2. The player and the duel gunman.
  pullInsideArena(w.player.x, w.player.z);
  moveDuelGunman(w);
  // 3. The counters, as the healths stand at the start of the tick. In a duel the right one
  // shows the health the peer reports for itself.
  host_.setCounterText(Counter::Player, std::to_string(roundHalfEven(w.playerHealth)));
  const bool duel = isNetworkMode(w.gameMode);
  host_.setCounterText(Counter::Opponent,
                       duel ? peerCounterText(w) : std::to_string(roundHalfEven(w.rivalHealth)));
  // 4. End of the match. A duel is won when the peer reports itself beaten.
  if ((gunmanInFight(w) && !(w.rivalHealth > 0)) || peerBeaten(w)) {
    endMatch("Вы победили", ":)", [&] {
      w.rivalHealth = kFullHealth;
      setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
      startPeerWatch(w);
    });
  }
  if (!(w.playerHealth > 0)) {
    endMatch("Вы сдохли", ":(", [&] {
      w.playerHealth = kFullHealth;
      setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
    });
  }
  // A duel whose opponent has gone ends with no winner.
  if (duel && w.matchRunning) {
    const PeerPresence peer = watchPeer(w);
    // The line said the opponent was silent: once it answers again, it says the connection.
    if (peer == PeerPresence::Present && peerHeard(w) && networkStatus_ == kPeerSilentText)
      showNetworkStatus(statusBeforeSilence_);
    if (peer != PeerPresence::Present) {
      if (peer == PeerPresence::Silent) {
        if (networkStatus_ != kPeerSilentText) statusBeforeSilence_ = networkStatus_;
        showNetworkStatus(kPeerSilentText);
      }
      endMatch("соперник вышел", ":|", [&] {
        w.rivalHealth = kFullHealth;
        w.playerHealth = kFullHealth;
        setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
        startPeerWatch(w);
      });
    }
  }
  // 5-7. Vectors' growth, motions, input and camera.
  advanceVectorCharge(w);
  advancePlayerMotion(w);
  moveListenerToPlayer(w);
  updatePlayerControl(w, rulesArenaSize(), w.player, w.cameraYaw, w.cameraPitch);
  // 8-15. The frame, with every body updated as it is drawn.
  openFrame(w, arenaSize());
  updatePlayerHand(w);
  if (w.gameMode == kModeGunman) {
    drawDuelGunman(w);
    flyGunmanBullets(w);
  }
  if (w.extraUnitCount > 0) {
    w.unitIndex = 1;
    for (int32_t n = 0; n < w.extraUnitCount; ++n) {
      updateGunmanUnit(w, *w.units[w.unitIndex]);
      w.unitIndex = w.unitIndex + 1;
    }
  }
  if (w.gameMode == kModeRival) updateRival(w, *w.rival());
  updateSubject(w, *w.subject());
  if (duel) updateRemotePlayer(w, *w.remotePlayer());
  updatePlayerVectors(w);
  // 16. Show it.
  w.device->endScene();
  w.device->present();
  // 17. A client sends its block after every frame.
  if (w.gameMode == kModeClient) sendClientState(w);
}

void TForm1::Timer2Timer() {
  // A clock that went on after a pause has run the rest of its period: the whole period again.
  if (volleyPeriod_) {
    view_.setTimerInterval(TimerId::Timer2, *volleyPeriod_);
    volleyPeriod_.reset();
  }
  // A playback has its volleys where they were recorded.
  if (replay_) return;
  if (recorder_ && w_.matchRunning) recorder_->volley();
  // A volley answers with the volley clock's next period; setting it starts the period over.
  if (const int32_t period = fireGunmanVolley(w_)) view_.setTimerInterval(TimerId::Timer2, period);
}

void TForm1::Button1Click() {
  pickLineUp(Component::Button1);
}

void TForm1::Button2Click() {
  pickLineUp(Component::Button2);
}

void TForm1::Button3Click() {
  pickLineUp(Component::Button3);
}

void TForm1::Button4Click() {
  view_.closeForm();
}
void TForm1::Button5Click() {
  view_.setVisible(Component::Panel4, true);
}
void TForm1::Button6Click() {
  view_.setVisible(Component::Panel4, false);
}

void TForm1::pickLineUp(Component button) {
  const LineUp& lineUp = *lineUpPickedBy(button);
  view_.setTimerEnabled(TimerId::Timer2, lineUp.volleys);
  w_.gameMode = lineUp.gameMode;
  w_.extraUnitCount = lineUp.extraUnitCount;
  view_.setVisible(Component::Panel3, false);
  view_.setCaption(Component::label2, lineUp.opponent);
  markLineUp(button);
  // The arena is black until a match starts: it says how to start one.
  view_.setVisible(Component::StartHint, true);
}

void TForm1::markLineUp(Component button) {
  for (const LineUp& lineUp : lineUps()) view_.setChecked(lineUp.button, lineUp.button == button);
  const LineUp* marked = lineUpPickedBy(button);
  view_.setVisible(Component::HudNetStatus, marked && isNetworkMode(marked->gameMode));
}

void TForm1::Button8Click() {
  connectClient(w_, view_.caption(Component::Edit3));
  pickLineUp(Component::Button8);
}

void TForm1::Button9Click() {
  listenServer(w_);
  pickLineUp(Component::Button9);
}

void TForm1::Button7Click() {
  sendPing(w_, view_.caption(Component::Edit3));
}

void TForm1::Button10Click() {
  const std::string status = cancelNetwork(w_);
  if (!status.empty()) showNetworkStatus(status);
}

namespace {
constexpr Component kLanGameButtons[] = {Component::LanGame1, Component::LanGame2,
                                         Component::LanGame3};
constexpr size_t kGameButtonNameChars = 10;
}  // namespace

void TForm1::showLanGames(const std::vector<LanGame>& games) {
  lanGames_.assign(games.begin(), games.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                      games.size(), std::size(kLanGameButtons))));
  for (size_t k = 0; k < std::size(kLanGameButtons); ++k) {
    const Component button = kLanGameButtons[k];
    if (k >= lanGames_.size()) {
      view_.setVisible(button, false);
      continue;
    }
    const LanGame& game = lanGames_[k];
    const std::string& name = game.announcement.hostName;
    std::string caption = cutName(name.empty() ? game.address : name, kGameButtonNameChars);
    if (game.announcement.inDuel) caption += inChosenLanguage(" (бой)");
    view_.setCaption(button, caption);
    view_.setVisible(button, true);
  }
}

void TForm1::LanGameClick(int index) {
  if (index < 0 || static_cast<size_t>(index) >= lanGames_.size()) return;
  view_.setCaption(Component::Edit3, lanGames_[static_cast<size_t>(index)].serverAddress());
}

void TForm1::showOwnAddresses(const std::string& addresses) {
  if (!addresses.empty()) view_.setCaption(Component::Edit4, addresses);
}

void TForm1::peerConnectionClosed() {
  notePeerConnectionClosed(w_);
}

void TForm1::ClientSocket1Read(SocketConnection& socket) {
  peerRead(PeerSide::Client, socket);
}

void TForm1::ServerSocket1ClientRead(SocketConnection& socket) {
  peerRead(PeerSide::Server, socket);
}

namespace {

// A connection whose reads are kept, piece by piece, as they reach the rules.
class RecordingConnection : public SocketConnection {
 public:
  explicit RecordingConnection(SocketConnection& inner) : inner_(inner) {}
  void sendBuf(const uint8_t* data, size_t size) override { inner_.sendBuf(data, size); }
  size_t receiveBuf(uint8_t* data, size_t size) override {
    const size_t n = inner_.receiveBuf(data, size);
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

void TForm1::peerRead(PeerSide side, SocketConnection& socket) {
  // During a playback the live connection's bytes wait in it until the playback is over.
  if (replay_) return;
  if (!recorder_) {
    receiveOn(w_, side, socket);
    return;
  }
  const BlockFramer before = socket.framer;
  RecordingConnection tap(socket);
  tap.framer = std::move(socket.framer);
  receiveOn(w_, side, tap);
  socket.framer = std::move(tap.framer);
  recorder_->peerRead(side, before, socket.framer, tap.pieces);
}

void TForm1::showNetworkStatus(const std::string& text) {
  networkStatus_ = text;
  view_.setCaption(Component::NetStatus, inChosenLanguage(text));
  view_.setCaption(Component::HudNetStatus, inChosenLanguage(text));
}

void TForm1::pauseKey() {
  if (paused_) {
    endPause(true);
    return;
  }
  if (!w_.matchRunning || isNetworkMode(w_.gameMode)) return;
  paused_ = true;
  view_.setTimerEnabled(TimerId::Timer1, false);
  // The volley clock stops where it stands, to go on from there: a pause never starts its period
  // over, or a player pausing every few seconds would never be shot at.
  volleyWasRunning_ = view_.timerEnabled(TimerId::Timer2);
  if (volleyWasRunning_) {
    volleyLeft_ = std::max(0, view_.timerRemaining(TimerId::Timer2));
    if (!volleyPeriod_) volleyPeriod_ = view_.timerInterval(TimerId::Timer2);
  }
  view_.setTimerEnabled(TimerId::Timer2, false);
  view_.setVisible(Component::PauseLabel, true);
}

void TForm1::endPause(bool goOn) {
  if (!paused_) return;
  paused_ = false;
  view_.setVisible(Component::PauseLabel, false);
  if (volleyWasRunning_) {
    // Going on, the clock runs what was left of its period; leaving, it has its whole period.
    if (goOn) {
      view_.setTimerInterval(TimerId::Timer2, volleyLeft_);
    } else if (volleyPeriod_) {
      view_.setTimerInterval(TimerId::Timer2, *volleyPeriod_);
      volleyPeriod_.reset();
    }
    view_.setTimerEnabled(TimerId::Timer2, true);
  }
  if (!goOn) return;
  // Wherever the pointer went meanwhile, the first tick reads no movement.
  host_.setCursorPos(arenaCentre(arenaSize()));
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
}

void TForm1::leaveMatch() {
  World& w = w_;
  if (replay_) {
    // Esc ends a playback; inside its tick (the end-of-match box open) once the tick is over.
    if (inPlaybackTick_)
      stopRequested_ = true;
    else
      endPlayback("");
    return;
  }
  endPause(false);
  if (!w.matchRunning) {
    // Between matches Esc only brings back a menu that a mode button hid (after a refused
    // "коннект", say); on the menu it does nothing.
    view_.setVisible(Component::Panel3, true);
    return;
  }
  if (recorder_) recorder_->leave();
  leaveRunningMatch();
  if (recorder_) finishRecording();
}

void TForm1::leaveRunningMatch() {
  World& w = w_;
  // As a match ends, with no box: the frame clock stops (so the pointer is no longer held), both
  // healths are whole again, and the menu comes back. Sockets are not touched.
  w.matchRunning = false;
  view_.setTimerEnabled(TimerId::Timer1, w.matchRunning);
  w.rivalHealth = kFullHealth;
  w.playerHealth = kFullHealth;
  setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
  if (w.gameMode == kModeServer) holdAnswers(w);
  view_.setVisible(Component::Panel3, true);
}

std::string TForm1::inChosenLanguage(const std::string& russian) const {
  return inLanguage(russian, options_.language);
}

void TForm1::useOptions(const GameOptions& options, OptionsStore* store) {
  options_ = options;
  optionsStore_ = store;
  applyOptions(true);
}

void TForm1::applyOptions(bool atStart) {
  w_.mouseSensitivity = options_.mouseSensitivity;
  w_.invertLook = options_.invertLook;
  view_.setKeyBindings(options_.keys);
  if (scaleRender_) scaleRender_(options_.renderScale);
  if (paceFrames_) paceFrames_(options_.framePace);
  if (w_.audio && (!atStart || options_.volumePercent != kMaxVolumePercent))
    w_.audio->setMasterGain(static_cast<float>(options_.volumePercent) / kMaxVolumePercent);
  // Every caption the table has in both languages; names and numbers stay as they are.
  for (const ComponentLayout& row : formLayout()) {
    if (englishOf(row.caption) == nullptr) continue;
    const bool written = view_.caption(row.component) == row.caption ||
                         view_.caption(row.component) == englishOf(row.caption);
    if (written) view_.setCaption(row.component, inChosenLanguage(row.caption));
  }
  // The help names the keys as they are bound.
  view_.setCaption(Component::Memo1, inChosenLanguage(helpText(options_.keys)));
  showOptionSwitches(options_);
}

void TForm1::showOptionSwitches(const GameOptions& pending) {
  view_.setCaption(Component::InvertButton,
                   inChosenLanguage(pending.invertLook ? "инверсия: да" : "инверсия: нет"));
  // The language is named in its own words, so that either can find it.
  view_.setCaption(Component::LanguageButton, pending.language == CaptionLanguage::English
                                                  ? "language: English"
                                                  : "язык: русский");
  view_.setCaption(
      Component::RenderScaleButton,
      pending.renderScale == kAutoRenderScale
          ? inChosenLanguage("качество: авто")
          : inChosenLanguage("качество: ") + renderScaleText(pending.renderScale) + " %");
  view_.setCaption(Component::FramePaceButton,
                   pending.framePace == kScreenFramePace
                       ? inChosenLanguage("кадры: экран")
                       : inChosenLanguage("кадры: ") + framePaceText(pending.framePace));
}

void TForm1::OptionsButtonClick() {
  pendingOptions_ = options_;
  view_.setCaption(Component::SensitivityEdit, sensitivityText(options_.mouseSensitivity));
  view_.setCaption(Component::VolumeEdit, std::to_string(options_.volumePercent));
  view_.setCaption(Component::WindowEdit, windowText(options_.window));
  view_.setCaption(Component::KeysEdit, keyBindingsText(options_.keys));
  showOptionSwitches(pendingOptions_);
  view_.setVisible(Component::OptionsPanel, true);
}

void TForm1::InvertButtonClick() {
  pendingOptions_.invertLook = !pendingOptions_.invertLook;
  showOptionSwitches(pendingOptions_);
}

void TForm1::RenderScaleButtonClick() {
  // auto, then each fixed scale from the largest, then auto again.
  int32_t next = kAutoRenderScale;
  if (pendingOptions_.renderScale == kAutoRenderScale) {
    next = kChoosableRenderScales[0];
  } else {
    const auto* at = std::find(std::begin(kChoosableRenderScales), std::end(kChoosableRenderScales),
                               pendingOptions_.renderScale);
    if (at != std::end(kChoosableRenderScales) && at + 1 != std::end(kChoosableRenderScales))
      next = *(at + 1);
  }
  pendingOptions_.renderScale = next;
  showOptionSwitches(pendingOptions_);
}

void TForm1::FramePaceButtonClick() {
  const auto* at = std::find(std::begin(kChoosableFramePaces), std::end(kChoosableFramePaces),
                             pendingOptions_.framePace);
  pendingOptions_.framePace =
      at == std::end(kChoosableFramePaces) || at + 1 == std::end(kChoosableFramePaces)
          ? kChoosableFramePaces[0]
          : *(at + 1);
  showOptionSwitches(pendingOptions_);
}

void TForm1::LanguageButtonClick() {
  pendingOptions_.language = pendingOptions_.language == CaptionLanguage::English
                                 ? CaptionLanguage::Russian
                                 : CaptionLanguage::English;
  showOptionSwitches(pendingOptions_);
}

void TForm1::OptionsSaveClick() {
  // A value the game cannot take is said so, with its field and what it takes, and nothing is
  // kept: the panel stays open to mend it.
  const auto refuse = [&](Component label, const std::string& text) {
    const std::string field = inChosenLanguage(layoutOf(label).caption);
    host_.messageBox(field + ": " + inChosenLanguage(text), field);
  };
  GameOptions chosen = pendingOptions_;
  const auto sensitivity = parseMouseSensitivity(view_.caption(Component::SensitivityEdit));
  if (!sensitivity) return refuse(Component::SensitivityLabel, sensitivityRangeText());
  chosen.mouseSensitivity = *sensitivity;
  const auto volume = parseVolumePercent(view_.caption(Component::VolumeEdit));
  if (!volume) return refuse(Component::VolumeLabel, volumeRangeText());
  chosen.volumePercent = *volume;
  // An empty size is the whole screen.
  const std::string window = view_.caption(Component::WindowEdit);
  if (window.find_first_not_of(' ') == std::string::npos) {
    chosen.window.reset();
  } else {
    chosen.window = parseWindowSize(window);
    if (!chosen.window) return refuse(Component::WindowLabel, windowRangeText());
  }
  // The keys' refusal names the key it is about.
  const ParsedKeyBindings keys = parseKeyBindings(view_.caption(Component::KeysEdit));
  if (!keys.bindings) {
    host_.messageBox(inChosenLanguage(keys.refusal), inChosenLanguage("клавиши"));
    return;
  }
  chosen.keys = *keys.bindings;
  options_ = chosen;
  applyOptions(false);
  if (optionsStore_) optionsStore_->save(options_);
  view_.setVisible(Component::OptionsPanel, false);
}

void TForm1::OptionsCancelClick() {
  pendingOptions_ = options_;
  view_.setVisible(Component::OptionsPanel, false);
}

void TForm1::redrawArena() {
  if (w_.matchRunning || !w_.device) return;
  // Back to what the arena shows before its first match: nothing drawn. The sky is a match's.
  const Size arena = arenaSize();
  w_.device->clear({0, 0, arena.width, arena.height}, kClearTarget | kClearZBuffer,
                   kArenaWaitingColor, 1.0f, 0);
  w_.device->beginScene();
  w_.device->endScene();
  w_.device->present();
}

void TForm1::Panel1Click() {
  World& w = w_;
  if (paused_) {
    endPause(true);
    return;
  }
  // A playback's click was recorded; the player's reaches nothing.
  if (w.matchRunning || replay_) return;
  if (demoSink_)
    recorder_ = std::make_unique<DemoRecorder>(w, arenaSize(), demoClock_(), demoSink_);
  startMatch();
}

void TForm1::startMatch() {
  World& w = w_;
  view_.setVisible(Component::Panel3, false);
  view_.setVisible(Component::StartHint, false);
  // Options left open are not kept: the match plays with the ones in use.
  OptionsCancelClick();
  if (w.extraUnitCount > 0) {
    w.unitIndex = 1;
    for (int32_t n = 0; n < w.extraUnitCount; ++n) {
      tunit& unit = *w.units[w.unitIndex];
      const float x = placementX(w);
      initUnitShared(w, unit, unit.model, kPlainUnitHealth, x, kUnitRestHeight,
                     static_cast<float>(w.unitIndex), kStartFacing);
      w.unitIndex = w.unitIndex + 1;
    }
  }
  {
    tunit& rival = *w.units[kRivalSlot];
    const float x = placementX(w);
    initUnitShared(w, rival, rival.model, kFullHealth, x, kUnitRestHeight, kFarDepth, kStartFacing);
  }
  {
    tunit& subject = *w.units[kSubjectSlot];
    const float x = placementX(w);
    initUnitShared(w, subject, subject.model, kSubjectHealth, x, kUnitRestHeight,
                   kSubjectMatchDepth, kSubjectMatchFacing);
  }
  w.gunmanKnockTicks = 0;
  w.gunmanNextBullet = 1;
  view_.setTimerInterval(TimerId::Timer2, kFirstVolleyMs);
  volleyPeriod_.reset();
  for (int32_t k = 1; k <= kShotSlots; ++k) w.gunmanBulletAims[k]._42 = kParkedAimHeight;
  w.rivalHealth = kFullHealth;
  w.playerHealth = kFullHealth;
  // The record holds the negated position: (7, 0, 7) stands the player at world (-7, 0, -7).
  const float start = w.gameMode == kModeClient ? -kStartCorner : kStartCorner;
  w.player.x = start;
  w.player.y = 0;
  w.player.z = start;
  w.gunmanPos = {kStartCorner, 0, kStartCorner};
  // A duel's result counts from this match on.
  startPeerWatch(w);
  // The click that starts a match may land anywhere on the arena: the first tick must read no
  // movement, or it turns the view by the click's offset.
  if (!replay_) host_.setCursorPos(arenaCentre(arenaSize()));
  w.matchRunning = true;
  view_.setTimerEnabled(TimerId::Timer1, w.matchRunning);
}

// ----- Demos.

Size TForm1::rulesArenaSize() {
  return replay_ ? replay_->arena() : arenaSize();
}

void TForm1::recordMatchesInto(DemoSink sink, std::function<int64_t()> now) {
  demoSink_ = std::move(sink);
  demoClock_ = now ? std::move(now) : [] { return int64_t{0}; };
}

void TForm1::finishRecording() {
  if (!recorder_) return;
  std::shared_ptr<const DemoSource> kept = recorder_->finish(w_);
  recorder_.reset();
  if (kept) lastDemo_ = std::move(kept);
}

bool TForm1::playDemo(const Demo& demo, bool boxes, std::string& error) {
  if (replay_ || w_.matchRunning || recorder_) {
    error = "a match is running";
    return false;
  }
  std::vector<uint8_t> before;
  saveRulesState(w_, before);
  if (!loadRulesState(w_, demo.startState.data(), demo.startState.size(), error)) return false;
  if (w_.matchRunning || w_.gameMode != demo.header.gameMode ||
      w_.extraUnitCount != demo.header.extraUnitCount ||
      w_.random.seed() != demo.header.randomSeed) {
    std::string ignored;
    loadRulesState(w_, before.data(), before.size(), ignored);
    error = "its header and its start state disagree";
    return false;
  }
  stateBeforeReplay_ = std::move(before);
  // No socket is touched while a demo plays: what the rules send goes nowhere.
  clientBeforeReplay_ = w_.clientSocket;
  serverBeforeReplay_ = w_.serverSocket;
  w_.clientSocket = &silentClient_;
  w_.serverSocket = nullptr;
  volleyClockBeforeReplay_ = view_.timerEnabled(TimerId::Timer2);
  opponentBeforeReplay_ = view_.caption(Component::label2);
  view_.setCaption(Component::label2, lineUpOf(w_.gameMode, w_.extraUnitCount).opponent);
  replayBoxes_ = boxes;
  stopRequested_ = false;
  replay_ = std::make_unique<DemoReplay>(demo);
  startMatch();
  return true;
}

void TForm1::playbackTick() {
  for (;;) {
    if (!replay_) return;
    switch (replay_->nextStep(w_)) {
      case DemoReplay::Step::Tick: {
        inPlaybackTick_ = true;
        rulesTick();
        inPlaybackTick_ = false;
        if (afterPlaybackTick) afterPlaybackTick();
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
        if (const int32_t period = fireGunmanVolley(w_))
          view_.setTimerInterval(TimerId::Timer2, period);
        continue;
      case DemoReplay::Step::Peer:
        receiveOn(w_, replay_->side(), replay_->connection(replay_->side()));
        continue;
      case DemoReplay::Step::Leave:
        leaveRunningMatch();
        continue;
      case DemoReplay::Step::End:
        endPlayback("");
        return;
      case DemoReplay::Step::BoxClosed:
      case DemoReplay::Step::Drifted:
        break;
    }
    // Drifted: the demo does not fit what these rules do, or its file went bad on the way.
    const uint32_t tick = replay_->driftTick();
    endPlayback(replay_->damage().empty() ? demoDriftText(tick)
                                          : demoUnreadableText(replay_->damage()));
    return;
  }
}

void TForm1::replayBoxReads() {
  for (;;) {
    const DemoReplay::Step step = replay_->nextStep(w_);
    if (step == DemoReplay::Step::Peer) {
      receiveOn(w_, replay_->side(), replay_->connection(replay_->side()));
      continue;
    }
    // Anything but the box's closing leaves the replay drifted; the tick's end tells.
    if (step != DemoReplay::Step::BoxClosed) replay_->markDrifted();
    return;
  }
}

void TForm1::stopDemo() {
  if (!replay_) return;
  replay_.reset();
  std::string ignored;
  loadRulesState(w_, stateBeforeReplay_.data(), stateBeforeReplay_.size(), ignored);
  stateBeforeReplay_.clear();
  w_.clientSocket = clientBeforeReplay_;
  w_.serverSocket = serverBeforeReplay_;
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
  view_.setTimerEnabled(TimerId::Timer2, volleyClockBeforeReplay_);
  view_.setCaption(Component::label2, opponentBeforeReplay_);
  host_.setCounterText(Counter::Player, std::to_string(roundHalfEven(w_.playerHealth)));
  host_.setCounterText(Counter::Opponent, std::to_string(roundHalfEven(w_.rivalHealth)));
  view_.setVisible(Component::Panel3, true);
}

void TForm1::endPlayback(const std::string& problem) {
  stopDemo();
  if (onDemoEnded)
    onDemoEnded(problem);
  else if (!problem.empty())
    showDemoProblem(problem);
}

std::string TForm1::demoDriftText(uint32_t tick) const {
  return inChosenLanguage("повтор расходится с записью с " + demoSecondsText(tick) +
                          " с: он записан другой сборкой игры или на машине другого типа");
}

std::string TForm1::demoUnreadableText(const std::string& reason) const {
  return inChosenLanguage("повтор не проиграть: " + reason);
}

void TForm1::showDemoProblem(const std::string& text) {
  host_.messageBox(text, "Kestrane");
}

void TForm1::ReplayButtonClick() {
  if (replay_ || w_.matchRunning) return;
  if (!lastDemo_) {
    showDemoProblem(inChosenLanguage("ещё не записано ни одного матча"));
    return;
  }
  std::string error;
  const std::optional<Demo> demo = readDemo(lastDemo_, error);
  if (!demo || !playDemo(*demo, true, error)) showDemoProblem(demoUnreadableText(error));
}

}  // namespace kestrane
