/*
 * Runs the game as a separate process and plays it from outside. Input, window searches and
 * pictures go through command-line tools, each started by runWithInput(), which forks, feeds stdin
 * and collects stdout. start() launches the game with its output in a temporary log and returns
 * once the window is found, the process is idle and the picture stands still. After that, tests
 * send input and poll screenshots until a condition holds. running() also collects the exit
 * status, so waiting and stopping both rely on it.
 */
#include "support/real_game.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/form_layout.h"

namespace kestrane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 50;
constexpr int kSettleMs = 150;
// The test display now and then refuses a new client for a moment (seen twice in a few hundred
// launches, each time just after the previous game had left). That is the virtual display's
// trouble, not the game's: such a launch is tried again.
constexpr int kLaunches = 3;
constexpr int kRelaunchAfterMs = 500;
// start() looks for this text in the log to tell a refused display from other failures.
constexpr const char* kNoDisplay = "could not connect to display";
constexpr int kIdleSpellMs = 200;
// The window search takes a regular expression, so the dot and brackets are escaped, and the
// anchors keep longer titles from matching.
const char* const kWindowTitlePattern = "^Kestrane v1\\.0 \\(prototype\\)$";

// The pointers lead into the strings of `args`, which must outlive the result and stay unchanged.
// The closing null is how exec finds the end of the list.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Runs argv with `input` on its stdin; returns its stdout.
std::string runWithInput(const std::vector<std::string>& args, const std::string* input,
                         int* status) {
  // Set first, so that a failed pipe or fork, or a command killed by a signal, leaves -1.
  if (status) *status = -1;
  int out[2], in[2];
  if (pipe(out) != 0) return {};
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  std::vector<char*> argv = argvOf(args);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    // If the child kept the write end of its own stdin, it would never see the end of its input.
    // The parent closes its copies of the child's ends for the same reason: its read loop ends
    // when no writer is left.
    close(in[1]);
    close(out[0]);
    execvp(argv[0], argv.data());
    // Reached when exec fails. _exit() skips the exit handlers and buffered output copied from the
    // test process; 127 is the shell's status for a command that was not found.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (child < 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }
  // Inputs here are a screenshot at most; the commands read all of it before writing much.
  if (input) {
    // A command that quits before reading all its input would otherwise end the test process with
    // SIGPIPE. Ignored, the signal becomes a failed write, and the loop stops.
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input->size()) {
      const ssize_t n = write(in[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    signal(SIGPIPE, previous);
  }
  // Closing the pipe is what tells the command that its input is complete, also when there was
  // none.
  close(in[1]);
  std::string result;
  char buffer[65536];
  ssize_t n;
  // The output is read to its end before waiting for the child. The other way round, a command
  // with more output than the pipe holds would block on writing while the parent blocked on its
  // exit.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    result.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int raw = 0;
  if (waitpid(child, &raw, 0) == child && status && WIFEXITED(raw)) *status = WEXITSTATUS(raw);
  return result;
}

int exitStatusOf(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Rgb Screenshot::pixel(int x, int y) const {
  // A point outside the picture, or any point of an empty one, reads as a default Rgb and not as
  // an error.
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

int Screenshot::count(int left, int top, int w, int h,
                      const std::function<bool(Rgb)>& match) const {
  int n = 0;
  // The rectangle is clipped to the picture: with left = -5, w = 20 and a width of 100, x runs
  // from 0 to 14.
  for (int y = std::max(top, 0); y < std::min(top + h, height); ++y)
    for (int x = std::max(left, 0); x < std::min(left + w, width); ++x)
      if (match(pixel(x, y))) ++n;
  return n;
}

double Screenshot::shareEqual(int left, int top, int w, int h, const Screenshot& other,
                              int otherLeft, int otherTop) const {
  if (w <= 0 || h <= 0) return 0;
  auto inside = [](const Screenshot& s, int x, int y) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
  };
  // A point outside either picture counts as different, yet the divisor stays the full area. A
  // rectangle lying half outside therefore scores 0.5 at most.
  long same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inside(*this, left + x, top + y) && inside(other, otherLeft + x, otherTop + y) &&
          pixel(left + x, top + y) == other.pixel(otherLeft + x, otherTop + y))
        ++same;
  return static_cast<double>(same) / (static_cast<double>(w) * h);
}

bool Screenshot::savePng(const std::string& path) const {
  if (empty()) return false;
  // A binary PPM is a short text header followed by the raw RGB bytes, which is how `rgb` is
  // already stored, so no conversion is needed before the external tool turns it into a PNG.
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  ppm.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  int status = -1;
  runWithInput({"convert", "ppm:-", "png:" + path}, &ppm, &status);
  return status == 0;
}

Screenshot parsePpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (!in || magic != "P6" || (maxval != 255 && maxval != 65535) || width <= 0 || height <= 0)
    return {};
  in.get();  // the single whitespace before the pixels
  // The cast comes first so that the product is computed in size_t, not in int.
  const size_t samples = static_cast<size_t>(width) * height * 3;
  const size_t sampleBytes = maxval == 255 ? 1 : 2;
  const size_t start = static_cast<size_t>(in.tellg());
  // Truncated data gives an empty picture, as a bad header does; callers test for empty().
  if (bytes.size() < start + samples * sampleBytes) return {};
  Screenshot shot;
  shot.width = width;
  shot.height = height;
  shot.rgb.resize(samples);
  // Sixteen-bit samples are big-endian: keep the high byte.
  for (size_t i = 0; i < samples; ++i)
    shot.rgb[i] = static_cast<uint8_t>(bytes[start + i * sampleBytes]);
  return shot;
}

std::string runCommand(const std::vector<std::string>& argv, int* status) {
  return runWithInput(argv, nullptr, status);
}

int skyPixels(const Screenshot& shot) {
  return shot.count(0, 0, shot.width, shot.height, [](Rgb c) { return c == kSky; });
}

// Tests the condition before the clock, so it runs at least once even with a timeout of 0. The
// wait can overrun by one pause and the time `done` takes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

RealGame::RealGame(std::string executable, std::string workingDir)
    : executable_(std::move(executable)), workingDir_(std::move(workingDir)) {
  // The demos of the matches a test plays go to a folder of the test's own, not the home's.
  char dataHome[] = "/tmp/kestrane-real-data-XXXXXX";
  // If no folder can be made, `dataHome_` stays empty and the game keeps the data folder of its
  // inherited environment.
  if (mkdtemp(dataHome)) dataHome_ = dataHome;
}

RealGame::~RealGame() {
  // The process is stopped first, since its log and data folder are removed next.
  if (pid_ > 0) stop();
  if (!logPath_.empty()) unlink(logPath_.c_str());
  std::error_code ignored;
  if (!dataHome_.empty()) std::filesystem::remove_all(dataHome_, ignored);
}

// Launches again only when the process has exited and its log names the display, three launches at
// most. Any other failure is final, and a game still running then is left for the destructor to
// stop.
bool RealGame::start(int timeoutMs) {
  for (int launch = 1;; ++launch) {
    if (startOnce(timeoutMs)) return true;
    if (launch == kLaunches || running() || log().find(kNoDisplay) == std::string::npos)
      return false;
    sleepMs(kRelaunchAfterMs);
  }
}

bool RealGame::startOnce(int timeoutMs) {
  // Every launch gets a fresh log, so the search for the display message cannot find one from the
  // launch before.
  if (!logPath_.empty()) unlink(logPath_.c_str());
  char logName[] = "/tmp/kestrane-real-game-XXXXXX";
  const int logFd = mkstemp(logName);
  if (logFd < 0) return false;
  logPath_ = logName;
  const pid_t child = fork();
  if (child == 0) {
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    if (!dataHome_.empty()) setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    // Applied after the data folder and with overwriting on, so a test that sets XDG_DATA_HOME
    // itself wins.
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
    // 126 marks a missing working folder and 127, below, a failed exec. Either one becomes the
    // exit status that running() stores.
    if (chdir(workingDir_.c_str()) != 0) _exit(126);
    std::vector<char*> argv{executable_.data()};
    // The picture at the window's own resolution, unless a test asks otherwise: the automatic
    // scale follows how busy the machine is, and the tests compare pictures taken moments apart.
    static char scaleFlag[] = "--render-scale", fullScale[] = "100";
    if (std::find(arguments_.begin(), arguments_.end(), scaleFlag) == arguments_.end()) {
      argv.push_back(scaleFlag);
      argv.push_back(fullScale);
    }
    for (std::string& a : arguments_) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(executable_.c_str(), argv.data());
    _exit(127);
  }
  close(logFd);
  if (child < 0) return false;
  pid_ = child;
  status_ = -1;

  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (window_ == 0) {
    // running() notices a game that died during start-up, so the failure is reported without
    // waiting for the deadline.
    if (!running() || Clock::now() > deadline) return false;
    window_ = findWindowMatching(kWindowTitlePattern);
    if (window_ == 0) sleepMs(kPollMs);
  }
  // The menu shows while start-up is still loading; input is only answered once the game sits
  // idle at its menu. Then make sure the picture has settled too.
  if (!waitUntilIdle(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())))
    return false;
  // The picture is settled when two shots taken 150 ms apart are equal. An empty shot never
  // counts, or two failed captures would pass as a still screen.
  Screenshot last = screenshot();
  while (Clock::now() < deadline && running()) {
    sleepMs(kSettleMs);
    Screenshot next = screenshot();
    if (!next.empty() && next.rgb == last.rgb) return true;
    last = std::move(next);
  }
  return false;
}

long RealGame::cpuTimeTicks() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold spaces) start at the last ')'.
  const size_t close = text.rfind(')');
  // Without a ')' there is no process entry to read, for instance because the game has gone.
  if (close == std::string::npos) return -1;
  // Skipping two characters passes the bracket and the space. For "12 (a b) S 1 ..." the first
  // word read is "S", which is field 3, so the loop counts from 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Its own time and that of the helpers it has waited for (meshes are read in a helper).
  long utime = 0, stime = 0, cutime = 0, cstime = 0;
  for (int n = 3; n <= 17 && fields >> field; ++n) {
    if (n == 14) utime = std::atol(field.c_str());
    if (n == 15) stime = std::atol(field.c_str());
    if (n == 16) cutime = std::atol(field.c_str());
    if (n == 17) cstime = std::atol(field.c_str());
  }
  return utime + stime + cutime + cstime;
}

bool RealGame::waitUntilIdle(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // CPU time comes in clock ticks. At 100 ticks a second the limit for a 200 ms spell is 100 * 200
  // / 10 = 2000: one tick used gives 1000 and is quiet, two give 2000 and are not.
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  int quietSpells = 0;
  long last = cpuTimeTicks();
  while (running() && Clock::now() < deadline) {
    sleepMs(kIdleSpellMs);
    const long now = cpuTimeTicks();
    // Idle: less than a tenth of a core used over the spell, twice in a row.
    const bool quiet = (now - last) * 1000 < ticksPerSecond * kIdleSpellMs / 10;
    // A busy spell starts the count again, so the two quiet ones must be consecutive, and success
    // takes at least 400 ms.
    quietSpells = quiet ? quietSpells + 1 : 0;
    if (quietSpells == 2) return true;
    last = now;
  }
  return false;
}

void RealGame::setEnvironment(const std::string& name, const std::string& value) {
  environment_.emplace_back(name, value);
}

unsigned long RealGame::findWindowMatching(const std::string& pattern) {
  if (pid_ <= 0) return 0;
  // The title alone could match a window of another process, so the search must meet the process
  // id, the title and visibility together.
  const std::string found = runCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                        std::to_string(pid_), "--name", pattern});
  // The ids come one to a line and the first is taken. Empty output converts to 0, which stands
  // for no window.
  return std::strtoul(found.c_str(), nullptr, 10);
}

unsigned long RealGame::findWindow(const std::string& title) {
  // xdotool matches a regular expression: quote every character that could mean something.
  std::string pattern = "^";
  // A title such as "Round (2)?" becomes ^Round \(2\)\?$ and so matches itself alone.
  for (char c : title) {
    if (std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return findWindowMatching(pattern + "$");
}

bool RealGame::running() {
  if (pid_ <= 0) return false;
  int raw = 0;
  // WNOHANG makes this a question and not a wait. Once the exit has been collected, the process id
  // no longer belongs to the game, so `pid_` is cleared and the status kept for waitForExit() and
  // stop().
  const pid_t r = waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = exitStatusOf(raw);
    pid_ = -1;
    return false;
  }
  return r == 0;
}

std::string RealGame::log() const {
  std::ifstream in(logPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RealGame::windowTitle() {
  std::string name = runCommand({"xdotool", "getwindowname", std::to_string(window_)});
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

RealGame::Geometry RealGame::windowGeometry() {
  const std::string text =
      runCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(window_)});
  // The tool prints KEY=value lines. Keys other than these four are ignored, and a key that is
  // absent leaves its field at the default.
  Geometry g;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

RealGame::Geometry RealGame::screenSize() {
  std::istringstream in(runCommand({"xdotool", "getdisplaygeometry"}));
  Geometry g;
  in >> g.width >> g.height;
  return g;
}

// Asks the game's own layout code where the component lies on a screen of this size, so clicks
// follow the layout without coordinates written into the tests.
RealGame::Geometry RealGame::placeOf(Component c) {
  const Geometry screen = screenSize();
  const Bounds b = fittedScreenPlace(c, screen.width, screen.height);
  return {b.left, b.top, b.width, b.height};
}

std::pair<int, int> RealGame::pointer() {
  const std::string where = runCommand({"xdotool", "getmouselocation", "--shell"});
  // Stays at -1, -1 if the tool gives no position.
  int x = -1, y = -1;
  std::istringstream in(where);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
  }
  return {x, y};
}

void RealGame::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  runCommand(argv);
}

void RealGame::moveMouse(int x, int y) {
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

void RealGame::moveMouseBy(int dx, int dy) {
  // The "--" ends the options; without it a negative offset such as -5 would be read as one.
  xdotool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

void RealGame::click(int x, int y, int button) {
  // Move and click go out in one command, so the button is pressed where the pointer was just put.
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void RealGame::clickOn(Component c) {
  const Geometry g = placeOf(c);
  click(g.x + g.width / 2, g.y + g.height / 2);
}

// The key stays down until releaseKey(), which lets a test hold several keys or move the mouse
// meanwhile; tapKey() does both halves at once.
void RealGame::holdKey(const std::string& key) {
  xdotool({"keydown", key});
}
void RealGame::releaseKey(const std::string& key) {
  xdotool({"keyup", key});
}
void RealGame::tapKey(const std::string& key) {
  xdotool({"key", key});
}
void RealGame::holdButton(int button) {
  xdotool({"mousedown", std::to_string(button)});
}
void RealGame::releaseButton(int button) {
  xdotool({"mouseup", std::to_string(button)});
}

Screenshot RealGame::screenshot() {
  // The root window is the whole screen, so pixel positions here are the same coordinates that
  // placeOf() and click() use.
  return parsePpm(runCommand({"import", "-window", "root", "-depth", "8", "ppm:-"}));
}

std::optional<Screenshot> RealGame::waitForScreen(
    const std::function<bool(const Screenshot&)>& done, int timeoutMs) {
  // Kept outside the condition so that the picture returned is the very one that satisfied it, not
  // a later capture.
  Screenshot shot;
  if (!waitUntil(
          [&] {
            shot = screenshot();
            return !shot.empty() && done(shot);
          },
          timeoutMs))
    return std::nullopt;
  return shot;
}

std::optional<Screenshot> RealGame::waitForStillScreen(Geometry area, double share,
                                                       int timeoutMs) {
  Screenshot last = screenshot();
  return waitForScreen(
      [&](const Screenshot& next) {
        // An area without width or height means the whole screen.
        const Geometry r = area.width > 0 && area.height > 0
                               ? area
                               : Geometry{0, 0, next.width, next.height};
        const bool still =
            !last.empty() && next.shareEqual(r.x, r.y, r.width, r.height, last, r.x, r.y) >= share;
        // Each shot is compared with the one just before it, not with the first, so a screen that
        // changes and then rests still counts. The update must come after the comparison, or a
        // shot would be compared with itself.
        last = next;
        return still;
      },
      timeoutMs);
}

bool RealGame::pickFromMenu(Component button) {
  const Geometry menu = placeOf(Component::Panel3);
  // Taken before the click, as the reference for the menu being gone: the pick counts once less
  // than half of the menu's area still looks the same. The game must then go idle too, because
  // loading may go on behind the new picture.
  const Screenshot before = screenshot();
  clickOn(button);
  return waitForScreen([&](const Screenshot& s) {
           return s.shareEqual(menu.x, menu.y, menu.width, menu.height, before, menu.x,
                               menu.y) < 0.5;
         }).has_value() &&
         waitUntilIdle();
}

void RealGame::sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int RealGame::waitForExit(int timeoutMs) {
  // Polling through running() also stores the status. -1 stands for a timeout as well as for an
  // end by a signal.
  return waitUntil([&] { return !running(); }, timeoutMs) ? status_ : -1;
}

// Asks with SIGTERM and allows five seconds before SIGKILL. If the game has already been
// collected, the stored status is returned and no signal is sent.
int RealGame::stop() {
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  const int status = waitForExit(5000);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    // SIGKILL cannot be refused, so this blocking wait ends, and it keeps the dead process from
    // lingering as a zombie.
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    status_ = -1;
  }
  return status;
}

}  // namespace kestrane
