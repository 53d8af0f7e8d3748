// A whole game core on test ports: a scripted host, a recording device and a recording audio
// backend, started with the real start-up sequence from the working directory given.
#pragma once

#include <memory>
#include <string>

#include "app/form.h"
#include "base/world.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"
#include "support/test_files.h"

namespace kestrane {

class TestGame {
 public:
  // Starts the game with the assets in `dataDir` (the generated data folder by default).
  // `options`, when given, are the player's options the form starts with.
  explicit TestGame(const std::string& dataDir = KESTRANE_DATA_DIR, int32_t screenWidth = 1024,
                    int32_t screenHeight = 768, const GameOptions* options = nullptr);
  ~TestGame();

  // Every sound the game plays, with where it was heard from. Declared first: it outlives the
  // world, whose sounds give their objects back to it.
  RecordingAudioBackend audio;
  World world;
  // The game's files from the data folder, meshes imported in the test's process.
  TestLoading loading;
  ScriptedHost host;
  std::unique_ptr<TForm1> form;
  RecordingDevice* device = nullptr;  // owned by the world
  bool started = false;

  // Runs one frame tick with the host clock at `tickMs` (and the cursor left at the panel's
  // centre unless the test moved it).
  void tick(uint32_t tickMs);
  // The cursor position on the screen that reads as no mouse movement.
  Point panelCentre();
  // The arena panel's size now.
  Size arenaSize();
};

}  // namespace kestrane
