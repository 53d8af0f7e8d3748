#include "app/form.h"

#include <algorithm>
#include <string>

#include "app/form_layout.h"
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
  host_.messageBox(inChosenLanguage(text), inChosenLanguage(caption));
  reset();
  view_.setVisible(Component::Panel3, true);
}

void TForm1::Timer1Timer() {
  World& w = w_;
  // 1-2. The player and the duel gunman.
  pullInsideArena(w.player.x, w.player.z);
  moveDuelGunman(w);
  // 3. The counters, as the healths stand at the start of the tick. In a duel the right one
  // shows the health the peer reports for itself.
  host_.setCounterText(Counter::Player, std::to_string(roundHalfEven(w.playerHealth)));
  host_.setCounterText(Counter::Opponent,
                       std::to_string(isNetworkMode(w.gameMode) ? peerReportedHealth(w)
                                                                : roundHalfEven(w.rivalHealth)));
  // 4. End of the match. A duel is won when the peer reports itself beaten.
  if (!(w.rivalHealth > 0) || peerBeaten(w)) {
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
  // 5-7. Vectors' growth, motions, input and camera.
  advanceVectorCharge(w);
  advancePlayerMotion(w);
  moveListenerToPlayer(w);
  const Size arena = arenaSize();
  updatePlayerControl(w, arena, w.player, w.cameraYaw, w.cameraPitch);
  // 8-15. The frame, with every body updated as it is drawn.
  openFrame(w, arena);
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
  if (w.gameMode == kModeClient || w.gameMode == kModeServer)
    updateRemotePlayer(w, *w.remotePlayer());
  updatePlayerVectors(w);
  // 16. Show it.
  w.device->endScene();
  w.device->present();
  // 17. A client sends its block after every frame.
  if (w.gameMode == kModeClient) sendClientState(w);
}

void TForm1::Timer2Timer() {
  // A volley answers with the volley clock's next period; setting it starts the period over.
  if (const int32_t period = fireGunmanVolley(w_)) view_.setTimerInterval(TimerId::Timer2, period);
}

void TForm1::Button1Click() {
  view_.setTimerEnabled(TimerId::Timer2, true);
  w_.gameMode = kModeGunman;
  w_.extraUnitCount = 0;
  view_.setVisible(Component::Panel3, false);
  view_.setCaption(Component::label2, "BRASK");
  markLineUp(Component::Button1);
}

void TForm1::Button2Click() {
  w_.gameMode = kModeRival;
  w_.extraUnitCount = 0;
  view_.setVisible(Component::Panel3, false);
  view_.setTimerEnabled(TimerId::Timer2, false);
  view_.setCaption(Component::label2, "ILVI");
  markLineUp(Component::Button2);
}

void TForm1::Button3Click() {
  view_.setTimerEnabled(TimerId::Timer2, true);
  w_.gameMode = kModeGunman;
  w_.extraUnitCount = 5;
  view_.setVisible(Component::Panel3, false);
  view_.setCaption(Component::label2, "BRASK");
  markLineUp(Component::Button3);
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

// The network modes prepare a match as the menu's mode buttons do.
void TForm1::prepareNetworkMatch(int32_t mode, Component button) {
  w_.gameMode = mode;
  w_.extraUnitCount = 0;
  view_.setTimerEnabled(TimerId::Timer2, false);
  view_.setVisible(Component::Panel3, false);
  view_.setCaption(Component::label2, "Player");
  markLineUp(button);
}

void TForm1::markLineUp(Component button) {
  for (const Component c : {Component::Button1, Component::Button2, Component::Button3,
                            Component::Button8, Component::Button9})
    view_.setChecked(c, c == button);
  view_.setVisible(Component::HudNetStatus,
                   button == Component::Button8 || button == Component::Button9);
}

void TForm1::Button8Click() {
  connectClient(w_, view_.caption(Component::Edit3));
  prepareNetworkMatch(kModeClient, Component::Button8);
}

void TForm1::Button9Click() {
  listenServer(w_);
  prepareNetworkMatch(kModeServer, Component::Button9);
}

void TForm1::Button7Click() {
  sendPing(w_, view_.caption(Component::Edit3));
}

void TForm1::ClientSocket1Read(SocketConnection& socket) {
  receiveClientPieces(w_, socket);
}

void TForm1::ServerSocket1ClientRead(SocketConnection& socket) {
  receiveServerPieces(w_, socket);
}

void TForm1::showNetworkStatus(const std::string& text) {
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
  volleyWasRunning_ = view_.timerEnabled(TimerId::Timer2);
  view_.setTimerEnabled(TimerId::Timer2, false);
  view_.setVisible(Component::PauseLabel, true);
}

void TForm1::endPause(bool goOn) {
  if (!paused_) return;
  paused_ = false;
  view_.setVisible(Component::PauseLabel, false);
  // The volley clock starts its period over.
  view_.setTimerEnabled(TimerId::Timer2, volleyWasRunning_);
  if (!goOn) return;
  // Wherever the pointer went meanwhile, the first tick reads no movement.
  host_.setCursorPos(arenaCentre(arenaSize()));
  view_.setTimerEnabled(TimerId::Timer1, w_.matchRunning);
}

void TForm1::leaveMatch() {
  World& w = w_;
  endPause(false);
  if (!w.matchRunning) {
    // Between matches Esc only brings back a menu that a mode button hid (after a refused
    // "коннект", say); on the menu it does nothing.
    view_.setVisible(Component::Panel3, true);
    return;
  }
  // As a match ends, with no box: the frame clock stops (so the pointer is no longer held), both
  // healths are whole again, and the menu comes back. Sockets are not touched.
  w.matchRunning = false;
  view_.setTimerEnabled(TimerId::Timer1, w.matchRunning);
  w.rivalHealth = kFullHealth;
  w.playerHealth = kFullHealth;
  setSenderHealth(w.remotePlayer()->remoteState, static_cast<int32_t>(kFullHealth));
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
  if (w_.audio && (!atStart || options_.volumePercent != kMaxVolumePercent))
    w_.audio->setMasterGain(static_cast<float>(options_.volumePercent) / kMaxVolumePercent);
  // Every caption the table has in both languages; names and numbers stay as they are.
  for (const ComponentLayout& row : formLayout()) {
    if (englishOf(row.caption) == nullptr) continue;
    const bool written = view_.caption(row.component) == row.caption ||
                         view_.caption(row.component) == englishOf(row.caption);
    if (written) view_.setCaption(row.component, inChosenLanguage(row.caption));
  }
  showOptionSwitches(options_);
}

void TForm1::showOptionSwitches(const GameOptions& pending) {
  view_.setCaption(Component::InvertButton,
                   inChosenLanguage(pending.invertLook ? "инверсия: да" : "инверсия: нет"));
  // The language is named in its own words, so that either can find it.
  view_.setCaption(Component::LanguageButton, pending.language == CaptionLanguage::English
                                                  ? "language: English"
                                                  : "язык: русский");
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

void TForm1::LanguageButtonClick() {
  pendingOptions_.language = pendingOptions_.language == CaptionLanguage::English
                                 ? CaptionLanguage::Russian
                                 : CaptionLanguage::English;
  showOptionSwitches(pendingOptions_);
}

void TForm1::OptionsSaveClick() {
  // A value that cannot be read keeps the one in use.
  GameOptions chosen = pendingOptions_;
  if (const auto sensitivity = parseMouseSensitivity(view_.caption(Component::SensitivityEdit)))
    chosen.mouseSensitivity = *sensitivity;
  if (const auto volume = parseVolumePercent(view_.caption(Component::VolumeEdit)))
    chosen.volumePercent = *volume;
  const std::string window = view_.caption(Component::WindowEdit);
  if (window.find_first_not_of(' ') == std::string::npos)
    chosen.window.reset();
  else if (const auto size = parseWindowSize(window))
    chosen.window = size;
  // Keys that cannot be used are said so, and nothing is kept: the panel stays open to mend them.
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
  if (w.matchRunning) return;
  view_.setVisible(Component::Panel3, false);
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
  host_.setCursorPos(arenaCentre(arenaSize()));
  w.matchRunning = true;
  view_.setTimerEnabled(TimerId::Timer1, w.matchRunning);
}

}  // namespace kestrane
