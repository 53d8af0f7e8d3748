// The player's options: how the mouse looks, how loud the game is, the language of its words and
// whether it fills the screen. Kept between runs by a store (the user's configuration folder);
// what is not stored, or cannot be read, is the default, and the defaults play as the game always
// has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/key_bindings.h"
#include "render/frame_blend.h"
#include "render/render_scale.h"

namespace kestrane {

struct GameOptions {
  // A factor on the look's half a degree per pixel.
  double mouseSensitivity = 1.0;
  // Moving the mouse up looks down.
  bool invertLook = false;
  // The master volume, 0 (silent) to 100 (as the sounds are written).
  int32_t volumePercent = 100;
  CaptionLanguage language = CaptionLanguage::Russian;
  // A window of this size, or the whole screen.
  std::optional<WindowSize> window;
  // The share of the window's resolution the arena is drawn at: automatic or a fixed percentage.
  int32_t renderScale = kAutoRenderScale;
  // Pictures a second: each tick once, or blended between ticks up to a cap or the screen's own.
  int32_t framePace = kScreenFramePace;
  KeyBindings keys;
  bool operator==(const GameOptions&) const = default;
};

constexpr double kMinMouseSensitivity = 0.1;
constexpr double kMaxMouseSensitivity = 10.0;
constexpr int32_t kMaxVolumePercent = 100;

// The options as the player types them; nothing for a text out of range or not a number. A
// decimal comma reads as a point ("2,5" is 2.5).
std::optional<double> parseMouseSensitivity(const std::string& text);
std::optional<int32_t> parseVolumePercent(const std::string& text);
// What each of them takes, as the options panel says it when it refuses one (in Russian, the
// game's own language): "число от 0.1 до 10".
std::string sensitivityRangeText();
std::string volumeRangeText();
std::string windowRangeText();
// And as they are shown.
std::string sensitivityText(double sensitivity);
std::string windowText(const std::optional<WindowSize>& window);

// What the command line asks for wins over the stored options, for this run only.
GameOptions withStartOptions(GameOptions options, const StartOptions& start);

// Where the options are kept between runs.
class OptionsStore {
 public:
  virtual ~OptionsStore() = default;
  // The defaults for anything missing or unreadable.
  virtual GameOptions load() = 0;
  virtual void save(const GameOptions& options) = 0;
};

}  // namespace kestrane
