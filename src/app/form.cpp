#include "app/form.h"

#include <string>

#include "app/host.h"
#include "audio/udxaudio.h"
#include "game/gunman.h"
#include "game/player.h"
#include "game/rival.h"
#include "game/subject.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "net/net_play.h"
#include "net/remote_player.h"
#include "render/scene.h"

namespace kestrane {

namespace {

constexpr float kFieldOfView = 3.1415927f / 3.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 2000.0f;

// x = 2 + randomInt(30) / 10: where a body is placed along x at start-up and every match.
float placementX(World& w) { return 2.0f + static_cast<float>(w.randomInt(30)) / 10.0f; }

}  // namespace

TForm1::TForm1(World& world, DeviceFactory deviceFactory)
    : w_(world), deviceFactory_(std::move(deviceFactory)) {}

bool createDevice(World& w, const DeviceFactory& factory, int32_t width, int32_t height) {
  if (!factory) return false;
  w.device = factory(width, height);
  if (!w.device) return false;
  const double aspect = static_cast<double>(static_cast<uint32_t>(width)) /
                        static_cast<double>(static_cast<uint32_t>(height));
  w.device->setTransform(
      TransformState::Projection,
      matrixPerspectiveFovLH(kFieldOfView, static_cast<float>(aspect), kNearPlane, kFarPlane));
  w.device->setRenderState(RenderState::Lighting, 0);
  return true;
}

bool startDevice(World& w, const DeviceFactory& factory) {
  const Bounds panel = w.host->bounds(Component::Panel1);
  if (createDevice(w, factory, panel.width, panel.height)) return true;
  w.host->messageBox("Ошибка инициализации DirectX?", "Error");
  return false;
}

bool TForm1::FormCreate() {
  Host& host = *w_.host;
  // 1. The form fills the screen, borderless and on top.
  const Bounds screen = host.screenBounds();
  host.setBounds(Component::Form1, {0, 0, screen.width, screen.height});
  host.makeFormBorderlessOnTop();
  // 2. The arena panel covers the form.
  const Bounds form = host.bounds(Component::Form1);
  host.setBounds(Component::Panel1, {0, 0, form.width, form.height});
  // 3. The right-hand HUD.
  const Bounds panel1 = host.bounds(Component::Panel1);
  Bounds label2 = host.bounds(Component::label2);
  label2.left = panel1.width - label2.width;
  host.setBounds(Component::label2, label2);
  Bounds edit2 = host.bounds(Component::edit2);
  edit2.left = panel1.width - edit2.width - label2.width;
  host.setBounds(Component::edit2, edit2);
  // 4. The menu in the centre, each half truncated on its own.
  Bounds menu = host.bounds(Component::Panel3);
  menu.left = form.width / 2 - menu.width / 2;
  menu.top = form.height / 2 - menu.height / 2;
  host.setBounds(Component::Panel3, menu);
  // 5. The device; everything after needs it.
  if (!startDevice(w_, deviceFactory_)) return false;
  // 6. Sounds.
  createSounds(w_);
  // 7. The vector texture.
  loadVectorTexture(w_);
  // 8. One camera update, so that there is a view matrix before the first frame.
  PlayerPose origin;
  float yaw = 0, pitch = 0;
  updatePlayerControl(w_, origin, yaw, pitch);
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
      initUnitShared(w_, *w_.units[w_.unitIndex], &w_.gunmanAnim, 20, x, kUnitRestHeight,
                     static_cast<float>(w_.unitIndex), 10);
      w_.unitIndex = w_.unitIndex + 1;
    }
  }
  // 13. The rival.
  {
    w_.units[kRivalSlot] = std::make_unique<tveyrin>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kRivalSlot], 1, "_ysel", 100, x, kUnitRestHeight, 10, 10);
    w_.rival()->jumpTimer = 0;
    w_.rival()->attackVector = w_.randomInt(4) + 1;
  }
  // 14. The subject.
  {
    w_.units[kSubjectSlot] = std::make_unique<tsubject>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kSubjectSlot], 1, "_tree", 10, x, kUnitRestHeight, 10, 10);
  }
  // 15. The remote player.
  {
    w_.units[kRemoteSlot] = std::make_unique<tnetplayer>();
    const float x = placementX(w_);
    initUnit(w_, *w_.units[kRemoteSlot], 1, "_ysel", 100, x, kUnitRestHeight, 10, 10);
  }
  return true;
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
  w.soundCollection = std::make_unique<TSound3DCollection>(backend, &TSound3DItem::Create);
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

void TForm1::Timer1Timer() {
  World& w = w_;
  Host& host = *w.host;
  // 1-2. The player and the duel gunman.
  pullInsideArena(w.player.x, w.player.z);
  moveDuelGunman(w);
  // 3. The counters, as the healths stand at the start of the tick.
  host.setCaption(Component::edit1, std::to_string(roundHalfEven(w.playerHealth)));
  host.setCaption(Component::edit2, std::to_string(roundHalfEven(w.rivalHealth)));
  // 4. End of the match.
  if (!(w.rivalHealth > 0)) {
    host.setTimerEnabled(TimerId::Timer1, false);
    host.messageBox("Вы победили", ":)");
    w.rivalHealth = 100;
    setSenderHealth(w.remotePlayer()->remoteState, 100);
    host.setVisible(Component::Panel3, true);
  }
  if (!(w.playerHealth > 0)) {
    host.setTimerEnabled(TimerId::Timer1, false);
    host.messageBox("Вы сдохли", ":(");
    w.playerHealth = 100;
    setSenderHealth(w.remotePlayer()->remoteState, 100);
    host.setVisible(Component::Panel3, true);
  }
  // 5-7. Vectors' growth, motions, input and camera.
  advanceVectorCharge(w);
  advancePlayerMotion(w);
  updatePlayerControl(w, w.player, w.cameraYaw, w.cameraPitch);
  // 8-15. The frame, with every body updated as it is drawn.
  openFrame(w);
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

void TForm1::Timer2Timer() { fireGunmanVolley(w_); }

void TForm1::Button1Click() {
  Host& host = *w_.host;
  host.setTimerEnabled(TimerId::Timer2, true);
  w_.gameMode = kModeGunman;
  w_.extraUnitCount = 0;
  host.setVisible(Component::Panel3, false);
  host.setCaption(Component::label2, "BRASK");
}

void TForm1::Button2Click() {
  Host& host = *w_.host;
  w_.gameMode = kModeRival;
  w_.extraUnitCount = 0;
  host.setVisible(Component::Panel3, false);
  host.setTimerEnabled(TimerId::Timer2, false);
  host.setCaption(Component::label2, "ILVI");
}

void TForm1::Button3Click() {
  Host& host = *w_.host;
  host.setTimerEnabled(TimerId::Timer2, true);
  w_.gameMode = kModeGunman;
  w_.extraUnitCount = 5;
  host.setVisible(Component::Panel3, false);
  host.setCaption(Component::label2, "BRASK");
}

void TForm1::Button4Click() { w_.host->closeForm(); }
void TForm1::Button5Click() { w_.host->setVisible(Component::Panel4, true); }
void TForm1::Button6Click() { w_.host->setVisible(Component::Panel4, false); }

void TForm1::Panel1Click() {
  World& w = w_;
  Host& host = *w.host;
  if (host.timerEnabled(TimerId::Timer1)) return;
  host.setVisible(Component::Panel3, false);
  if (w.extraUnitCount > 0) {
    w.unitIndex = 1;
    for (int32_t n = 0; n < w.extraUnitCount; ++n) {
      tunit& unit = *w.units[w.unitIndex];
      const float x = placementX(w);
      initUnitShared(w, unit, unit.model, 20, x, kUnitRestHeight,
                     static_cast<float>(w.unitIndex), 10);
      w.unitIndex = w.unitIndex + 1;
    }
  }
  {
    tunit& rival = *w.units[kRivalSlot];
    const float x = placementX(w);
    initUnitShared(w, rival, rival.model, 100, x, kUnitRestHeight, 10, 10);
  }
  {
    tunit& subject = *w.units[kSubjectSlot];
    const float x = placementX(w);
    initUnitShared(w, subject, subject.model, 10, x, kUnitRestHeight, 1, 1);
  }
  w.gunmanKnockTicks = 0;
  w.gunmanNextBullet = 1;
  host.setTimerInterval(TimerId::Timer2, 5000);
  for (int32_t k = 1; k <= kShotSlots; ++k) w.gunmanBulletAims[k]._42 = 100;
  w.rivalHealth = 100;
  w.playerHealth = 100;
  const float start = w.gameMode == kModeClient ? -7.0f : 7.0f;
  w.player.x = start;
  w.player.y = 0;
  w.player.z = start;
  w.gunmanPos = {7, 0, 7};
  host.setTimerEnabled(TimerId::Timer1, true);
}

}  // namespace kestrane
