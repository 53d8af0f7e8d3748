#include "app/form.h"

#include <algorithm>
#include <string>

#include "app/form_layout.h"
#include "app/line_ups.h"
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
      demos_(world, host, view, *this),
      deviceFactory_(std::move(deviceFactory)) {
  w_.host = &demos_;
}

TForm1::~TForm1() {
  if (w_.host == &demos_) w_.host = nullptr;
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

void TForm1::FormClose() {
  // A match closed with the window is left as Esc leaves it: its demo is kept whole.
  if (w_.matchRunning || demos_.playing()) leaveMatch();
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

void TForm1::endMatch(MatchEnd end, const std::string& text, const std::string& caption) {
  w_.matchRunning = false;
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
  if (!text.empty()) {
    if (demos_.showsBoxes()) host_.messageBox(inChosenLanguage(text), inChosenLanguage(caption));
    demos_.boxClosed();
  }
  resetAfterMatch(end);
  view_.setVisible(Component::Panel3, true);
}

void TForm1::resetAfterMatch(MatchEnd end) {
  World& w = w_;
  if (end == MatchEnd::RulesBox) return;
  // A win sets back the opponent's health, a death the player's (both in one tick: both), and
  // an end with no winner both. The peer's last report is whole again.
  if (end != MatchEnd::Died) w.rivalHealth = kFullHealth;
  if (end != MatchEnd::Won) w.playerHealth = kFullHealth;
  setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
  if (end == MatchEnd::Won || end == MatchEnd::PeerLeft) startPeerWatch(w);
  // A server whose player left stops answering, so that the client's match ends too.
  if (end == MatchEnd::Left && w.gameMode == kModeServer) holdAnswers(w);
}

void TForm1::Timer1Timer() {
  demos_.frameTick();
}

void TForm1::showCounters() {
  // In a duel the right one shows the health the peer reports for itself.
  host_.setCounterText(Counter::Player, std::to_string(roundHalfEven(w_.playerHealth)));
  host_.setCounterText(Counter::Opponent, isNetworkMode(w_.gameMode)
                                              ? peerCounterText(w_)
                                              : std::to_string(roundHalfEven(w_.rivalHealth)));
}

void TForm1::rulesTick(Size arena) {
  World& w = w_;
  // 1-2. The player and the duel gunman.
  pullInsideArena(w.player.x, w.player.z);
  moveDuelGunman(w);
  // 3. The counters, as the healths stand at the start of the tick.
  showCounters();
  const bool duel = isNetworkMode(w.gameMode);
  // 4. End of the match. A duel is won when the peer reports itself beaten.
  if ((gunmanInFight(w) && !(w.rivalHealth > 0)) || peerBeaten(w))
    endMatch(MatchEnd::Won, "Вы победили", ":)");
  if (!(w.playerHealth > 0)) endMatch(MatchEnd::Died, "Вы сдохли", ":(");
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
      endMatch(MatchEnd::PeerLeft, "соперник вышел", ":|");
    }
  }
  // 5-7. Vectors' growth, motions, input and camera.
  advanceVectorCharge(w);
  advancePlayerMotion(w);
  moveListenerToPlayer(w);
  updatePlayerControl(w, arena, w.player, w.cameraYaw, w.cameraPitch);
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
  if (demos_.volleyReachesRules()) fireVolley();
}

void TForm1::fireVolley() {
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
  demos_.peerConnectionClosed();
}

void TForm1::ClientSocket1Read(SocketConnection& socket) {
  demos_.peerRead(PeerSide::Client, socket);
}

void TForm1::ServerSocket1ClientRead(SocketConnection& socket) {
  demos_.peerRead(PeerSide::Server, socket);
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
  // A duel's playback pauses: no peer goes on meanwhile.
  if (!w_.matchRunning || (isNetworkMode(w_.gameMode) && !demos_.playing())) return;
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
  endPause(false);
  if (demos_.playing()) {
    demos_.stopByPlayer();
    return;
  }
  if (!w_.matchRunning) {
    // Between matches Esc only brings back a menu that a mode button hid (after a refused
    // "коннект", say); on the menu it does nothing.
    view_.setVisible(Component::Panel3, true);
    return;
  }
  demos_.leaveMatch();
}

std::string TForm1::inChosenLanguage(const std::string& russian) const {
  return inLanguage(russian, options_.language);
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
  if (w.matchRunning || demos_.playing()) return;
  demos_.matchClicked();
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
  demos_.setCursorPos(arenaCentre(arenaSize()));
  w.matchRunning = true;
  view_.setTimerEnabled(TimerId::Timer1, w.matchRunning);
}

}  // namespace kestrane
