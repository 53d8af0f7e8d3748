// The real game keeps the demo of a match played as a player plays it; the menu's "повтор" plays
// it back and Esc leaves that; `kestrane --demo` plays it to the very frame the match ended on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_file.h"
#include "app/platform/demo_folder.h"
#include "support/real_game.h"
#include "support/scratch_dir.h"
#include "support/scripted_duel.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// By name.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// The share of the arena, left and right of the menu and below the counters, that two screens
// show alike.
double arenaAlike(const Screenshot& a, const Screenshot& b) {
  const RealGame::Geometry menu = RealGame::placeOf(Component::Panel3);
  const RealGame::Geometry screen = RealGame::screenSize();
  const int top = 60;
  const double left = a.shareEqual(0, top, menu.x, screen.height - top, b, 0, top);
  const int right = menu.x + menu.width;
  const double rest =
      a.shareEqual(right, top, screen.width - right, screen.height - top, b, right, top);
  return std::min(left, rest);
}

// Runs the game with `args` to its end, in its data folder; its exit status and what it wrote on
// both outputs.
struct GameRun {
  int status = -1;
  std::string out;
};
GameRun runGame(const std::vector<std::string>& args) {
  std::string command = "cd '" KESTRANE_DATA_DIR "' && '" KESTRANE_EXECUTABLE "' ";
  for (const std::string& a : args) command += "'" + a + "' ";
  command += "2>&1";
  GameRun run;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) run.out += buf;
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(RealDemo, AMatchIsKeptTheMenuReplaysItEscLeavesAndDemoPlaysItToItsLastFrame) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  const Screenshot menuShot = RealGame::screenshot();
  const RealGame::Geometry menu = RealGame::placeOf(Component::Panel3);
  auto menuShows = [&](const Screenshot& s) {
    return s.shareEqual(menu.x, menu.y, menu.width, menu.height, menuShot, menu.x, menu.y) > 0.9;
  };

  // A "1 на 1" match: walk, turn, strafe, then Esc.
  ASSERT_TRUE(game.pickFromMenu(Component::Button1)) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  game.click(screen.width / 2, screen.height / 2);
  ASSERT_TRUE(game.waitForScreen(arenaShown)) << game.log();
  game.holdKey("w");
  RealGame::sleepMs(1500);
  game.moveMouseBy(60, 0);
  RealGame::sleepMs(800);
  game.releaseKey("w");
  game.holdKey("d");
  RealGame::sleepMs(1200);
  game.releaseKey("d");
  game.moveMouseBy(-25, 10);
  RealGame::sleepMs(1500);
  game.tapKey("Escape");
  const std::optional<Screenshot> liveEnd = game.waitForScreen(menuShows);
  ASSERT_TRUE(liveEnd) << game.log();
  ASSERT_TRUE(game.waitUntilIdle());

  // Kept whole under its own name, nothing half-written beside it.
  const fs::path demos = fs::path(game.dataHome()) / "kestrane" / "demos";
  const std::vector<fs::path> kept = filesIn(demos);
  ASSERT_EQ(kept.size(), 1u) << demos;
  EXPECT_EQ(kept[0].extension(), ".kdemo");
  EXPECT_NE(kept[0].filename().string().find("_1on1"), std::string::npos) << kept[0];

  // "повтор" plays it; Esc a moment later brings the menu back before the match's last frame.
  game.clickOn(Component::ReplayButton);
  ASSERT_TRUE(game.waitForScreen([&](const Screenshot& s) { return !menuShows(s); })) << game.log();
  RealGame::sleepMs(700);
  game.tapKey("Escape");
  const std::optional<Screenshot> left = game.waitForScreen(menuShows);
  ASSERT_TRUE(left) << game.log();
  EXPECT_TRUE(game.running());
  EXPECT_LT(arenaAlike(*left, *liveEnd), 0.9);
  // A replay is not kept as a match of its own.
  EXPECT_EQ(filesIn(demos).size(), 1u);
  EXPECT_EQ(game.stop(), 0);

  // `kestrane --demo` plays the whole match in a new run: its last frame is the one the match
  // ended on, and the menu comes back.
  RealGame replay(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  replay.setArguments({"--demo", kept[0].string()});
  ASSERT_TRUE(replay.start(60000)) << replay.log();
  const std::optional<Screenshot> playedEnd = replay.waitForScreen(menuShows);
  ASSERT_TRUE(playedEnd) << replay.log();
  EXPECT_GT(arenaAlike(*playedEnd, *liveEnd), 0.99);
  EXPECT_EQ(replay.stop(), 0);
}

TEST(RealDemo, ABadDemoFileIsRefusedWithStatusTwo) {
  auto write = [](const std::string& path, const std::vector<char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // The magic and the format version, and then the header stops; the same in the format before
  // demos were written in chunks.
  const std::string junk = "/tmp/kestrane-not-a-demo.kdemo";
  write(junk, {'K', 'E', 'S', 'T', 'D', 'E', 'M', 'O', 2, 0, 5, '1'});
  const std::string old = "/tmp/kestrane-old-demo.kdemo";
  write(old, {'K', 'E', 'S', 'T', 'D', 'E', 'M', 'O', 1, 0, 5, '1'});
  // The demo the repository keeps, with one bit of it changed.
  std::FILE* kept = std::fopen(KESTRANE_FIXTURE_DIR "/demos/meat.kdemo", "rb");
  ASSERT_NE(kept, nullptr);
  std::vector<char> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), kept));
  std::fclose(kept);
  ASSERT_GT(bytes.size(), 1000u);
  bytes[bytes.size() / 2] ^= 4;
  const std::string damaged = "/tmp/kestrane-damaged-demo.kdemo";
  write(damaged, bytes);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c :
       {Case{{"--demo", junk}, "is not a demo that can be played: it is cut short in its header"},
        Case{{"--demo", old}, "it was made by an older version of the game (demo format 1"},
        Case{{"--timedemo", damaged}, "it is damaged"},
        Case{{"--timedemo", "/nonexistent/x.kdemo"}, "No such file"},
        Case{{"--demo", "/tmp"}, "it is a folder"}, Case{{"--demo"}, "needs a value"}}) {
    const GameRun run = runGame(c.args);
    EXPECT_EQ(run.status, 2) << c.args.front() << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  for (const std::string& f : {junk, old, damaged}) std::remove(f.c_str());
}

TEST(RealDemo, AMatchTheGameQuitsInIsKeptWholeAndPlaysToItsEnd) {
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  ASSERT_TRUE(game.pickFromMenu(Component::Button2)) << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  game.click(screen.width / 2, screen.height / 2);
  ASSERT_TRUE(game.waitForScreen(arenaShown)) << game.log();
  game.holdKey("w");
  RealGame::sleepMs(1000);
  game.releaseKey("w");
  game.moveMouseBy(40, 5);
  // The game is told to end mid-match, as when its window is closed.
  EXPECT_EQ(game.stop(), 0) << game.log();
  const std::vector<fs::path> kept = filesIn(fs::path(game.dataHome()) / "kestrane" / "demos");
  ASSERT_EQ(kept.size(), 1u) << game.log();
  EXPECT_EQ(kept[0].extension(), ".kdemo");
  const GameRun run = runGame({"--timedemo", kept[0].string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("timedemo: "), std::string::npos) << run.out;
}

TEST(RealDemo, TwoHoursOfDuelAreWrittenAsTheyArePlayedAndReplayToTheEnd) {
  ScratchDir scratch;
  const fs::path folder = fs::path(scratch.path()) / "demos";
  auto sink = [folder](const DemoHeader& header) {
    std::string error;
    std::unique_ptr<DemoOutput> out = openDemoOutput(folder, header, error);
    EXPECT_TRUE(out) << error;
    return out;
  };
  constexpr int kTicks = 2 * 60 * 60 * 1000 / static_cast<int>(kDemoTickMs);
  ScriptedDuel duel(sink, sink);
  duel.keepHashes = true;
  for (int t = 0; t < kTicks; ++t) duel.tick(t);
  ASSERT_TRUE(duel.server.world.matchRunning && duel.client.world.matchRunning);
  // Before the match ends, all but the last chunk of each demo is on the disk already: the
  // recorder holds no more than that.
  std::vector<uintmax_t> written;
  for (const fs::path& part : filesIn(folder)) written.push_back(fs::file_size(part));
  ASSERT_EQ(written.size(), 2u);
  duel.leave();
  const std::vector<fs::path> kept = filesIn(folder);
  ASSERT_EQ(kept.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(kept[k].extension(), ".kdemo");
    EXPECT_LT(fs::file_size(kept[k]), written[k] + kMaxDemoChunkBytes);
    EXPECT_GT(fs::file_size(kept[k]), 20000000u) << "two hours of duel are more than 20 MB";
  }
  // Each side's demo, read from its file as it plays, replays to the end with the same state at
  // every tick. (By name, the client's demo comes first.)
  const std::vector<uint64_t>* hashes[] = {&duel.clientHashes, &duel.serverHashes};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(kept[k].filename().string());
    std::string error;
    std::optional<Demo> demo;
    if (auto file = openDemoFile(kept[k].string(), error)) demo = readDemo(std::move(file), error);
    ASSERT_TRUE(demo) << error;
    EXPECT_EQ(demo->ticks, static_cast<uint32_t>(kTicks));
    TestGame replay;
    replay.device->recording = false;
    replay.audio.recording = false;
    std::vector<uint64_t> replayed;
    EXPECT_EQ(playDemoToEnd(replay, *demo, replayed), "");
    const std::vector<uint64_t>& recorded = *hashes[k];
    EXPECT_TRUE(replayed == recorded) << "the replay differs from tick " << [&] {
      size_t t = 0;
      while (t < replayed.size() && t < recorded.size() && replayed[t] == recorded[t]) ++t;
      return t + 1;
    }();
  }
}

}  // namespace
}  // namespace kestrane
