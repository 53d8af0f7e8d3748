// Drives the real game executable from outside, as a player would: start it on the current X
// display, find its window, click, press keys, move the mouse, look at the screen, stop it.
// POSIX only (no Qt): the mouse and keyboard go through xdotool, screenshots through
// ImageMagick's `import`. Tests run under `xvfb-run` with a 1920 x 1080 x 24 screen.
//
//   RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
//   ASSERT_TRUE(game.start()) << game.log();
//   game.clickOn(Component::Button1);   // "1 на 1", wherever start-up put it
//   game.click(100, 500);
//   Screenshot shot = game.screenshot();
//   EXPECT_EQ(shot.pixel(5, 5), (Rgb{128, 0, 0}));
//   game.holdKey("w"); ...; game.releaseKey("w");
//   EXPECT_EQ(game.waitForExit(), 0);
//
// Waits poll until a generous deadline; they never assert on time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/form_view.h"

namespace kestrane {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);
// How far apart two colours are: the sum of the three channels' differences.
inline int colourDistance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The light blue the arena is cleared with.
inline constexpr Rgb kSky{189, 239, 255};

// A picture of the screen, rows from the top, three bytes a pixel.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  bool empty() const { return width == 0 || height == 0; }
  // Black outside the picture.
  Rgb pixel(int x, int y) const;
  // How many pixels of the rectangle (clipped to the picture) satisfy `match`.
  int count(int left, int top, int width, int height, const std::function<bool(Rgb)>& match) const;
  // The share (0 to 1) of the pixels of the rectangle at (left, top) that equal the pixels of
  // `other`'s rectangle of the same size at (otherLeft, otherTop); parts outside either count as
  // different.
  double shareEqual(int left, int top, int width, int height, const Screenshot& other,
                    int otherLeft = 0, int otherTop = 0) const;
  // Writes a PNG (through ImageMagick) to look at; false on failure.
  bool savePng(const std::string& path) const;
};

// How many pixels of the picture are the arena's sky colour.
int skyPixels(const Screenshot& shot);
// The arena is drawn: a good part of the screen shows the sky.
inline bool arenaShown(const Screenshot& shot) { return skyPixels(shot) > 10000; }

// Polls `done` until it holds or `timeoutMs` has passed; whether it held. Every wait of the real
// tests for something the game does goes through here: none of them stands for it with a fixed
// time, and the deadline is only a guard against a hang.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Reads a binary PPM (P6, 8 or 16 bits a sample); an empty screenshot on anything else.
Screenshot parsePpm(const std::string& bytes);

// Runs a program with arguments and returns what it wrote to stdout (empty when it fails).
std::string runCommand(const std::vector<std::string>& argv, int* status = nullptr);

class RealGame {
 public:
  // `executable` runs with `workingDir` as its working directory.
  RealGame(std::string executable, std::string workingDir);
  // Stops the game if it still runs.
  ~RealGame();
  RealGame(const RealGame&) = delete;
  RealGame& operator=(const RealGame&) = delete;

  // An environment variable for the game, set before start().
  void setEnvironment(const std::string& name, const std::string& value);
  // The game's XDG_DATA_HOME unless the test sets another: a folder of its own, removed with it.
  const std::string& dataHome() const { return dataHome_; }
  // The game's command-line arguments, set before start(); `--render-scale 100` goes first unless
  // they name a scale.
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  // Finds a visible window of the game by its exact title (a message box's caption, say); 0 when
  // there is none.
  unsigned long findWindow(const std::string& title);

  // Starts the game and waits until its window is mapped, the game has gone idle (start-up has
  // finished, so input is answered) and the screen has stopped changing. False when it exits
  // first or is not ready within `timeoutMs`.
  bool start(int timeoutMs = 30000);
  // Waits until the game uses next to no processor time (it is waiting for input).
  bool waitUntilIdle(int timeoutMs = 20000);
  bool running();
  pid_t pid() const { return pid_; }
  // What the game wrote to stdout and stderr so far.
  std::string log() const;
  // The X window of the game's main window ("Kestrane v1.0 (prototype)"), 0 when none.
  unsigned long window() const { return window_; }

  // The window's title and its place and size on the screen.
  std::string windowTitle();
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry windowGeometry();
  // The screen's size.
  static Geometry screenSize();
  // Where the pointer is on the screen.
  static std::pair<int, int> pointer();
  // Where start-up put a component of the form on this screen, as the form's layout table and
  // its fitting to the screen say.
  static Geometry placeOf(Component c);

  // Input. Key names are X keysym names: "w", "space", "Control_L", "Shift_L".
  void moveMouse(int x, int y);
  void moveMouseBy(int dx, int dy);
  void click(int x, int y, int button = 1);
  // Clicks the middle of a component as start-up placed it (a menu button, say).
  void clickOn(Component c);
  // Clicks a menu button that closes the menu (a line-up, "создать") and waits until the menu
  // has gone from the screen and the game sits idle again; false if it never did.
  bool pickFromMenu(Component button);
  void holdKey(const std::string& key);
  void releaseKey(const std::string& key);
  void tapKey(const std::string& key);
  void holdButton(int button);
  void releaseButton(int button);

  // The whole screen.
  static Screenshot screenshot();
  // Takes screenshots until `done` holds for one; returns it, or nothing by the deadline.
  std::optional<Screenshot> waitForScreen(const std::function<bool(const Screenshot&)>& done,
                                          int timeoutMs = 20000);
  // Takes screenshots until two in a row agree on at least `share` of the rectangle's pixels (the
  // whole screen when it is empty): what was moving there has come to rest (a share below 1
  // allows for something small that never rests, such as a gunman walking about). The later of
  // the two, or nothing by the deadline.
  std::optional<Screenshot> waitForStillScreen(Geometry area, double share = 1.0,
                                               int timeoutMs = 20000);
  std::optional<Screenshot> waitForStillScreen() { return waitForStillScreen(Geometry{}); }
  // Only for spans of time that are the point of a test: a key held for a while, or a while in
  // which nothing may happen. Never for "until the game has done X": that is waitUntil's.
  static void sleepMs(int ms);

  // Waits for the game to end by itself; its exit status, or -1 when it is still running at the
  // deadline (or was ended by a signal).
  int waitForExit(int timeoutMs = 20000);
  // Asks the game to end (SIGTERM), then kills it if it will not; returns the exit status as
  // waitForExit does.
  int stop();

 private:
  bool startOnce(int timeoutMs);
  void xdotool(const std::vector<std::string>& args);
  unsigned long findWindowMatching(const std::string& pattern);
  // Processor time the game has used, in clock ticks; -1 when it cannot be read.
  long cpuTimeTicks() const;

  std::string executable_, workingDir_;
  std::string logPath_;
  std::string dataHome_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int status_ = -1;
  unsigned long window_ = 0;
};

}  // namespace kestrane
