// Everything the game shares: one World per running game (and per test).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/d3dmath.h"
#include "base/device.h"
#include "base/host.h"
#include "base/model.h"
#include "base/numeric.h"
#include "base/state_block.h"
#include "base/unit.h"

namespace kestrane {

class AssetFiles;
class AudioBackend;
class MeshReader;
class TSound3DCollection;
class TSound3DListener;
class TSound3DItem;
class ClientSocketPort;
class ServerSocketPort;

// The sound collection is owned here but defined by the sound module, which also deletes it.
struct SoundCollectionDeleter {
  void operator()(TSound3DCollection* collection) const;
};

// The player record keeps the negated world position: the eye is at (-x, -y, -z).
struct PlayerPose {
  float x = 0, y = 0, z = 0;
  float flipAngle = 0;
  float rollAngle = 0;
};

// Kinds of match.
inline constexpr int32_t kModeGunman = 0;
inline constexpr int32_t kModeRival = 1;
inline constexpr int32_t kModeClient = 3;
inline constexpr int32_t kModeServer = 4;
// A duel against a second player over the network, as client or as server.
inline constexpr bool isNetworkMode(int32_t mode) {
  return mode == kModeClient || mode == kModeServer;
}
// One of the kinds above.
inline constexpr bool isGameMode(int32_t mode) {
  return mode == kModeGunman || mode == kModeRival || isNetworkMode(mode);
}

// Every fighter's health at the start of a match.
inline constexpr float kFullHealth = 100;

inline constexpr int32_t kStaticTextureSlotsArena = 101;
inline constexpr int32_t kStaticTextureSlotsSmall = 11;

struct World {
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Ports. The host and the sockets are owned by the platform (or the test); the device and the
  // sound collection are made at start-up and owned here.
  Host* host = nullptr;
  AudioBackend* audio = nullptr;
  ClientSocketPort* clientSocket = nullptr;
  ServerSocketPort* serverSocket = nullptr;
  std::unique_ptr<GraphicsDevice> device;
  // The game's files, and the reader of their meshes with the meshes it has read; both owned by
  // the platform (or the test). Without them every file reads as missing.
  const AssetFiles* files = nullptr;
  MeshReader* meshReader = nullptr;

  Random random;
  int32_t randomInt(int32_t n) { return random.randomInt(n); }

  // Graphics state and scene resources.
  Matrix viewMatrix{};
  tmodel envModel{kStaticTextureSlotsArena};
  tmodel handModel{kStaticTextureSlotsSmall};
  tmodel bulletModel{kStaticTextureSlotsSmall};
  tanimodel gunmanAnim;
  TexturePtr vectorTexture;
  Light sceneLight;

  // Match state. The form starts a match and mirrors matchRunning into its frame clock and menu;
  // a rule that ends a match clears it before the box that says so.
  bool matchRunning = false;
  int32_t gameMode = kModeGunman;
  int32_t extraUnitCount = 6;
  float playerHealth = kFullHealth;
  float rivalHealth = kFullHealth;

  // Player state.
  PlayerPose player;
  float cameraYaw = 0;
  float cameraPitch = 0;
  float mouseDx = 0, mouseDy = 0;
  int32_t jumpTicks = 0;
  double vectorPower = 1.0;
  int32_t rollDir = 0;
  int32_t flipDir = 0;
  double leftVectorLength = 0, rightVectorLength = 0;
  double leftVectorBoost = 0, rightVectorBoost = 0;
  double fistReach = -0.1;
  double punchActive = 0;
  int32_t punchLanded = 0;
  Point cursorPos;  // scratch for the cursor in the arena's coordinates
  // The player's options for the mouse look: a factor on its degrees per pixel, and whether
  // moving the mouse up looks down.
  double mouseSensitivity = 1.0;
  bool invertLook = false;

  // The duel gunman.
  Vector3 gunmanPos;
  double gunmanHeading = 0;
  float gunmanSpeed = 0;
  double gunmanFacing = 0;
  int32_t gunmanKnockTicks = 0;
  double gunmanKnockAngle = 0;
  int32_t gunmanNextBullet = 1;
  std::array<Matrix, kShotSlots + 1> gunmanBulletAims{};  // 1-based
  std::array<double, kShotSlots + 1> gunmanBulletTravel{};

  // Bodies: 1..10 plain units (1..6 exist), 11 rival, 12 subject, 13 remote player.
  std::array<std::unique_ptr<tunit>, 14> units;
  int32_t unitIndex = 0;
  tveyrin* rival() { return static_cast<tveyrin*>(units[kRivalSlot].get()); }
  tsubject* subject() { return static_cast<tsubject*>(units[kSubjectSlot].get()); }
  tnetplayer* remotePlayer() { return static_cast<tnetplayer*>(units[kRemoteSlot].get()); }

  // Sound.
  std::unique_ptr<TSound3DCollection, SoundCollectionDeleter> soundCollection;
  TSound3DListener* soundListener = nullptr;
  TSound3DItem* shotSound = nullptr;
  TSound3DItem* slapSound = nullptr;
  TSound3DItem* stepSound = nullptr;
  TSound3DItem* hitSound = nullptr;

  // The outgoing state block.
  StatePacket statePacket;
};

}  // namespace kestrane
