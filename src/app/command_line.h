// The game's command line, read before anything else starts, so that --help and --version answer in
// a terminal with no display. Plain C++: no window system is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane {

// The game's version, as the build names it ("1.0.0").
extern const char* const kVersion;

// The language of the captions.
enum class CaptionLanguage { Russian, English };

// A window size in screen pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// What the command line asks of the game that starts. An empty field leaves the choice to the
// game (full screen; the language it would use anyway).
struct StartOptions {
  std::optional<WindowSize> windowed;
  std::optional<CaptionLanguage> language;
  // kAutoRenderScale or a fixed percentage (see render/render_scale.h).
  std::optional<int32_t> renderScale;
  std::optional<uint16_t> port;  // the duel's TCP port, for the server and the client alike
  bool operator==(const StartOptions&) const = default;
};

// The outcome of reading the command line: start the game with `options`, or end at once with
// `exitStatus` after printing `out` on standard output and `err` on standard error.
struct CommandLine {
  bool startGame = false;
  StartOptions options;
  // A demo file to play in place of the menu's first match; with `timedemo`, every tick of it
  // drawn as fast as the machine can, and the frame rate printed.
  std::optional<std::string> demoFile;
  bool timedemo = false;
  int exitStatus = 0;
  std::string out;
  std::string err;
};

// The exit status of a command line the game cannot use.
constexpr int kUsageExitStatus = 2;

// `args` are the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);
CommandLine parseCommandLine(int argc, const char* const* argv);

// The widest and tallest window asked for; X11 counts window sizes in 16-bit signed fields.
inline constexpr int kMaxWindowSide = 32767;

// "WxH" with whole sides from 1 to kMaxWindowSide; nothing for anything else.
std::optional<WindowSize> parseWindowSize(std::string_view text);

// The --help text.
std::string usageText();

}  // namespace kestrane
