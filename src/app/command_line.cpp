/*
 * Turns the program's arguments into one CommandLine value: options for a game to start, or an
 * exit status with text for the two output streams. The argc/argv form copies the arguments and
 * hands them to the vector form, which walks them from left to right and returns at the first
 * help, version or bad argument. Small parsers check the values and answer with nothing, or 0, for
 * text they refuse. Nothing here prints or exits; that is left to the caller.
 */
#include "app/command_line.h"

#include <string_view>

#include "render/render_scale.h"
#include "net/net_play.h"

#ifndef KESTRANE_VERSION
#error "The build names the version: define KESTRANE_VERSION"
#endif

namespace kestrane {

// The extern declaration in the header gives this const pointer external linkage; without it in
// view the name would be private to this file.
const char* const kVersion = KESTRANE_VERSION;

namespace {

constexpr std::string_view kProgram = "kestrane";

// startGame keeps its default of false, which is what marks the result as an ending.
CommandLine finish(int status, std::string out, std::string err) {
  CommandLine result;
  result.exitStatus = status;
  result.out = std::move(out);
  result.err = std::move(err);
  return result;
}

// A message about a bad command line, with where to read more.
CommandLine refuse(const std::string& message) {
  // A bad value gets this short hint, while an unknown option or a stray argument gets the whole
  // usage text.
  return finish(kUsageExitStatus, "",
                std::string(kProgram) + ": " + message + "\nTry '" + std::string(kProgram) +
                    " --help' for the options.\n");
}

// A whole number from 1 to kMaxWindowSide written in decimal digits alone; 0 otherwise.
int windowSide(std::string_view digits) {
  if (digits.empty()) return 0;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value is at most 32767 before the next multiplication and
    // 327679 after it: int cannot overflow, however long the text is.
    if (value > kMaxWindowSide) return 0;
  }
  // "0" ends here as 0 too, so a zero side is refused like bad text. Leading zeros are accepted:
  // "0800" gives 800.
  return value;
}

std::optional<CaptionLanguage> parseLanguage(std::string_view text) {
  if (text == "ru") return CaptionLanguage::Russian;
  if (text == "en") return CaptionLanguage::English;
  return std::nullopt;
}

}  // namespace

// Splits at the first lowercase x: "1001x701" gives 1001 and 701. "800x600x2" leaves "600x2" as
// the height, which windowSide refuses, and "x600" has an empty width.
std::optional<WindowSize> parseWindowSize(std::string_view text) {
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const int width = windowSide(text.substr(0, cross));
  const int height = windowSide(text.substr(cross + 1));
  if (width == 0 || height == 0) return std::nullopt;
  return WindowSize{width, height};
}

// The option names, values and default port are written out by hand, so a change to what
// parseCommandLine accepts needs the same change here.
std::string usageText() {
  const std::string program(kProgram);
  return "Usage: " + program +
         " [OPTION]...\n"
         "Kestrane, a first-person 3-D arena fighting game.\n"
         "\n"
         "  --windowed WxH   play in a window of W by H pixels (such as 1001x701)\n"
         "                   instead of covering the whole screen\n"
         "  --lang ru|en     show the captions in Russian (ru) or English (en)\n"
         "  --render-scale auto|100|75|50\n"
         "                   draw the arena at this share of the window's resolution\n"
         "                   (auto: lower it only when frames do not keep up)\n"
         "  --port N         the network duel's TCP port (default 13666), to host\n"
         "                   and to connect to an address given without a port\n"
         "  --demo FILE      play a recorded match (Esc stops it)\n"
         "  --timedemo FILE  play a recorded match as fast as it can be drawn and\n"
         "                   print the frames, the seconds and the frames per second\n"
         "  -h, --help       show this help and exit\n"
         "  --version        show the version and exit\n"
         "\n"
         "The game reads its files from the working directory, or else from the\n"
         "share/kestrane folder of its installation.\n";
}

// The first argument that ends the walk decides: "--help --bogus" shows the help, "--bogus --help"
// is an error. An option given twice keeps its later value.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  StartOptions options;
  std::optional<std::string> demoFile;
  bool timedemo = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return finish(0, usageText(), "");
    if (arg == "--version") return finish(0, std::string(kProgram) + " " + kVersion + "\n", "");

    // "--name value" and "--name=value" both work for the options that take a value.
    std::string_view name = arg, value;
    bool inlineValue = false;
    if (arg.starts_with("--")) {
      // Only the first equals sign splits, so a file name may hold others: "--demo=a=b" names the
      // file "a=b".
      if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        inlineValue = true;
      }
    }
    // Keep this list in step with the chain of branches below: a name let through here without a
    // branch of its own would be read as --lang.
    if (name != "--windowed" && name != "--lang" && name != "--render-scale" &&
        name != "--port" && name != "--demo" && name != "--timedemo") {
      if (!arg.starts_with("-"))
        return finish(kUsageExitStatus, "",
                      std::string(kProgram) + ": unexpected argument '" + std::string(arg) + "'\n" +
                          usageText());
      return finish(
          kUsageExitStatus, "",
          std::string(kProgram) + ": unknown option '" + std::string(arg) + "'\n" + usageText());
    }
    // "--port=" counts as having a value, an empty one, so the following argument is not taken in
    // its place.
    if (!inlineValue) {
      if (i + 1 == args.size()) return refuse("option '" + std::string(name) + "' needs a value");
      // Takes the next argument whatever it looks like, and steps past it: in "--lang --help" the
      // language is "--help", which is refused.
      value = args[++i];
    }
    if (name == "--windowed") {
      options.windowed = parseWindowSize(value);
      if (!options.windowed)
        return refuse("--windowed takes a size WIDTHxHEIGHT in whole pixels from 1 to " +
                      std::to_string(kMaxWindowSide) + ", such as 1001x701, not '" +
                      std::string(value) + "'");
    } else if (name == "--render-scale") {
      options.renderScale = parseRenderScale(std::string(value));
      if (!options.renderScale)
        return refuse("--render-scale takes auto, 100, 75 or 50, not '" + std::string(value) + "'");
    } else if (name == "--port") {
      options.port = parsePort(value);
      if (!options.port)
        return refuse("--port takes a whole number from 1 to 65535, not '" + std::string(value) +
                      "'");
    } else if (name == "--demo" || name == "--timedemo") {
      if (value.empty()) return refuse("option '" + std::string(name) + "' needs a file");
      // Both options share one file, and the later one also settles the mode: "--timedemo a --demo
      // b" plays b at normal speed.
      demoFile = std::string(value);
      timedemo = name == "--timedemo";
    } else {
      options.language = parseLanguage(value);
      if (!options.language)
        return refuse("--lang takes ru or en, not '" + std::string(value) + "'");
    }
  }
  CommandLine result;
  // Reached once the whole list has been accepted, so a bad argument anywhere prevents the start.
  result.startGame = true;
  result.options = options;
  result.demoFile = demoFile;
  result.timedemo = timedemo;
  return result;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseCommandLine(args);
}

}  // namespace kestrane
