// Demos: a match recorded at the game's doors replays through the rules exactly; a replay that
// drifts is caught at the second it drifts; files that are not whole demos are refused plainly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

constexpr int64_t kRecordedAt = 1765900000;

// A game whose matches are recorded, with the files they gave.
struct RecordingGame {
  RecordingGame() {
    game.form->recordMatchesInto(
        [this](const std::vector<uint8_t>& file, const DemoHeader& header) {
          files.push_back(file);
          headers.push_back(header);
        },
        [] { return kRecordedAt; });
  }
  TestGame game;
  std::vector<std::vector<uint8_t>> files;
  std::vector<DemoHeader> headers;
};

Demo readWhole(const std::vector<uint8_t>& file) {
  std::string error;
  std::optional<Demo> demo = readDemo(file.data(), file.size(), error);
  EXPECT_TRUE(demo) << error;
  return demo ? *demo : Demo{};
}

struct LineUp {
  const char* name;
  void (TForm1::*button)();
  int32_t mode;
  int32_t gunmen;
};

class EachLineUp : public ::testing::TestWithParam<LineUp> {};

TEST_P(EachLineUp, ARecordedMatchReplaysWithTheSameStateAtEveryTick) {
  const LineUp& lineUp = GetParam();
  RecordingGame rec;
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, lineUp.button, 400, recorded);
  ASSERT_EQ(rec.files.size(), 1u);
  EXPECT_EQ(rec.headers[0].gameMode, lineUp.mode);
  EXPECT_EQ(rec.headers[0].extraUnitCount, lineUp.gunmen);
  EXPECT_EQ(rec.headers[0].recordedAt, kRecordedAt);
  EXPECT_EQ(rec.game.form->lastDemo(), rec.files[0]);
  const Demo demo = readWhole(rec.files[0]);
  EXPECT_EQ(demo.ticks, recorded.size());
  EXPECT_EQ(demo.header.arena.width, rec.game.arenaSize().width);
  EXPECT_EQ(demo.header.gameVersion, kVersion);

  // The replaying game has just played a match of another line-up of its own: nothing of that
  // may leak into the replay.
  TestGame play;
  std::vector<uint64_t> own;
  playScriptedMatch(play, &TForm1::Button2Click, 37, own);
  play.host.press(Key::W);  // the player's own keys and pointer reach nothing
  play.host.moveCursor({3, 3});
  const uint64_t before = rulesStateHash(play.world);
  const size_t boxesBefore = play.host.boxes.size();

  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, demo, replayed), "");
  EXPECT_EQ(replayed, recorded);
  // The end-of-match box (if there was one) appears as it did.
  ASSERT_EQ(play.host.boxes.size() - boxesBefore, rec.game.host.boxes.size());
  for (size_t k = 0; k < rec.game.host.boxes.size(); ++k)
    EXPECT_EQ(play.host.boxes[boxesBefore + k].text, rec.game.host.boxes[k].text);
  // Then the game is as the player left it, with the menu back and no frame clock.
  EXPECT_EQ(rulesStateHash(play.world), before);
  EXPECT_TRUE(play.host.visible(Component::Panel3));
  EXPECT_FALSE(play.host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(play.form->playingDemo());
}

INSTANTIATE_TEST_SUITE_P(
    Demos, EachLineUp,
    ::testing::Values(LineUp{"OneOnOne", &TForm1::Button1Click, kModeGunman, 0},
                      LineUp{"Rival", &TForm1::Button2Click, kModeRival, 0},
                      LineUp{"Meat", &TForm1::Button3Click, kModeGunman, 5},
                      LineUp{"FirstMatchBeforeAnyPick", nullptr, kModeGunman, 6}),
    [](const ::testing::TestParamInfo<LineUp>& info) { return std::string(info.param.name); });

TEST(Demos, AMatchPlayedToItsEndKeepsItsBoxAndReplaysIt) {
  // "мясо" for long enough that the gunmen's shots end it.
  RecordingGame rec;
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, &TForm1::Button3Click, 20000, recorded);
  ASSERT_EQ(rec.game.host.boxes.size(), 1u);
  ASSERT_EQ(rec.files.size(), 1u);
  TestGame play;
  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, readWhole(rec.files[0]), replayed), "");
  EXPECT_EQ(replayed, recorded);
  ASSERT_EQ(play.host.boxes.size(), 1u);
  EXPECT_EQ(play.host.boxes[0].text, rec.game.host.boxes[0].text);
}

// The demo with the pointer's answer at tick `tick` moved by `dx` pixels.
std::vector<uint8_t> withPointerMoved(const Demo& demo, uint32_t tick, int32_t dx) {
  DemoEventReader reader(demo.events.data(), demo.events.size());
  DemoEventWriter writer;
  DemoEvent e;
  std::string error;
  uint32_t ticks = 0;
  bool moved = false;
  while (reader.next(e, error)) {
    switch (e.kind) {
      case DemoEventKind::Tick:
        ++ticks;
        writer.tick();
        break;
      case DemoEventKind::KeyUp:
      case DemoEventKind::KeyDown:
        writer.key(e.key, e.down);
        break;
      case DemoEventKind::Cursor:
        if (ticks == tick && !moved) {
          e.cursor.x += dx;
          moved = true;
        }
        writer.cursor(e.cursor);
        break;
      case DemoEventKind::ClockSame:
      case DemoEventKind::ClockStep:
        writer.clock(e.clock);
        break;
      case DemoEventKind::Arena:
        writer.arena(e.arena);
        break;
      case DemoEventKind::Volley:
        writer.volley();
        break;
      case DemoEventKind::Peer:
        writer.peer(e.side, e.pieces);
        break;
      case DemoEventKind::Framer:
        writer.framer(e.side, e.framerStart, e.framerBytes);
        break;
      case DemoEventKind::BoxClosed:
        writer.boxClosed();
        break;
      case DemoEventKind::Leave:
        writer.leave();
        break;
      case DemoEventKind::Hash:
        writer.hash(e.hash);
        break;
      case DemoEventKind::End:
        writer.end();
        EXPECT_TRUE(moved);
        return writeDemo(demo.header, demo.startState, writer.bytes());
    }
  }
  ADD_FAILURE() << error;
  return {};
}

TEST(Demos, AChangedAnswerIsCaughtAtTheFirstStateCheckAfterIt) {
  RecordingGame rec;
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, &TForm1::Button2Click, 300, recorded);
  const Demo demo = readWhole(rec.files[0]);
  // Ticks 34, 67, 100, ... end a second of game time each.
  struct Case {
    uint32_t changedTick, caughtTick;
  };
  for (const Case c : {Case{1, 34}, Case{40, 67}, Case{67, 67}, Case{150, 167}}) {
    SCOPED_TRACE(c.changedTick);
    const std::vector<uint8_t> changed = withPointerMoved(demo, c.changedTick, 5);
    TestGame play;
    std::vector<uint64_t> replayed;
    const std::string problem = playDemoToEnd(play, readWhole(changed), replayed);
    EXPECT_EQ(problem, play.form->demoDriftText(c.caughtTick));
    EXPECT_NE(problem.find(demoSecondsText(c.caughtTick) + " с"), std::string::npos) << problem;
    // It stopped there, with the state as recorded up to the change and the game given back.
    ASSERT_EQ(replayed.size(), c.caughtTick);
    for (uint32_t t = 0; t + 1 < c.changedTick; ++t) EXPECT_EQ(replayed[t], recorded[t]);
    EXPECT_NE(replayed.back(), recorded[c.caughtTick - 1]);
    EXPECT_FALSE(play.form->playingDemo());
    EXPECT_TRUE(play.host.visible(Component::Panel3));
  }
}

TEST(Demos, TheDriftMessageSaysFromWhenInTheChosenLanguage) {
  GameOptions english;
  english.language = CaptionLanguage::English;
  TestGame en(KESTRANE_DATA_DIR, 1024, 768, &english);
  EXPECT_EQ(en.form->demoDriftText(411),
            "the demo plays out differently from 12.3 s on: it was recorded by another build");
  TestGame ru;
  EXPECT_EQ(ru.form->demoDriftText(411),
            "повтор расходится с записью с 12.3 с: его записала другая сборка игры");
}

TEST(Demos, TheMenuReplaysTheLastMatchAndSaysSoWhenThereIsNone) {
  RecordingGame rec;
  rec.game.form->ReplayButtonClick();
  ASSERT_EQ(rec.game.host.boxes.size(), 1u);
  EXPECT_EQ(rec.game.host.boxes[0].text, "ещё не записано ни одного матча");
  EXPECT_FALSE(rec.game.form->playingDemo());

  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, &TForm1::Button1Click, 120, recorded);
  ASSERT_EQ(rec.files.size(), 1u);
  const uint64_t before = rulesStateHash(rec.game.world);
  std::vector<uint64_t> replayed;
  rec.game.form->afterPlaybackTick = [&] { replayed.push_back(rulesStateHash(rec.game.world)); };
  rec.game.form->ReplayButtonClick();
  ASSERT_TRUE(rec.game.form->playingDemo());
  EXPECT_FALSE(rec.game.host.visible(Component::Panel3));
  // A click on the arena during it starts nothing; Esc stops it and gives the game back.
  rec.game.form->Panel1Click();
  for (int k = 0; k < 50; ++k) rec.game.form->Timer1Timer();
  rec.game.form->leaveMatch();
  EXPECT_FALSE(rec.game.form->playingDemo());
  EXPECT_EQ(replayed, std::vector<uint64_t>(recorded.begin(), recorded.begin() + 50));
  EXPECT_EQ(rulesStateHash(rec.game.world), before);
  EXPECT_TRUE(rec.game.host.visible(Component::Panel3));
  // A replay records nothing.
  EXPECT_EQ(rec.files.size(), 1u);
}

// ----- Files that are not whole demos.

std::vector<uint8_t> smallDemo() {
  RecordingGame rec;
  std::vector<uint64_t> hashes;
  playScriptedMatch(rec.game, &TForm1::Button3Click, 60, hashes);
  return rec.files.at(0);
}

void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Demos, FilesThatAreNotWholeDemosAreRefusedWithAReason) {
  const std::vector<uint8_t> good = smallDemo();
  std::string error;
  ASSERT_TRUE(readDemo(good.data(), good.size(), error)) << error;
  // Offsets in the header: the version text is "1.0.0" (5 bytes).
  const size_t versionLength = std::string(kVersion).size();
  const size_t modeAt = 8 + 2 + 1 + versionLength + 8;
  const size_t sizesAt = modeAt + 16 + 8 + 1 + 4;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "not a Kestrane demo"},
      {"another file", [](auto& b) { b[0] = 'P'; }, "not a Kestrane demo"},
      {"a newer format", [](auto& b) { b[8] = 2; }, "newer version"},
      {"cut in its header", [](auto& b) { b.resize(20); }, "cut short in its header"},
      {"cut in its body", [](auto& b) { b.resize(b.size() - 9); }, "cut short"},
      {"bytes after it", [](auto& b) { b.push_back(0); }, "bytes after its end"},
      {"an unknown line-up", [=](auto& b) { b[modeAt] = 7; }, "out of range"},
      {"a huge arena", [=](auto& b) { putU32(b, modeAt + 8, 1u << 30); }, "out of range"},
      {"a huge start state", [=](auto& b) { putU32(b, sizesAt, 0xfffffff0u); }, "claims more"},
      {"huge events", [=](auto& b) { putU32(b, sizesAt + 4, 0xfffffff0u); }, "claims more"},
      {"events longer than said", [=](auto& b) { putU32(b, sizesAt + 4, 100000); },
       "compressed part is damaged"},
      {"events shorter than said", [=](auto& b) { putU32(b, sizesAt + 4, 10); },
       "compressed part is damaged"},
      {"a garbled body", [](auto& b) { b[b.size() - 30] ^= 0x55; }, "compressed part is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    error.clear();
    EXPECT_FALSE(readDemo(bad.data(), bad.size(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Every cut of the file is refused.
  for (size_t n = 0; n < good.size(); n += 7) EXPECT_FALSE(readDemo(good.data(), n, error)) << n;
}

// A demo whose events or start state are replaced, packed as a file.
std::vector<uint8_t> repacked(const Demo& demo, const std::vector<uint8_t>& state,
                              const std::vector<uint8_t>& events) {
  return writeDemo(demo.header, state, events);
}

TEST(Demos, EventsAndStartStatesThatNoGameMakesAreRefused) {
  const Demo demo = readWhole(smallDemo());
  std::string error;
  struct EventCase {
    const char* name;
    std::vector<uint8_t> events;
    const char* reason;
  };
  const EventCase events[] = {
      {"no end", {1, 1, 6}, "ends without its end"},
      {"an unknown event", {1, 0x7f, 0}, "unknown event"},
      {"after the end", {1, 0, 1}, "events after its end"},
      {"a read of a million pieces", {7, 0, 0xc0, 0x84, 0x3d, 0}, "too many pieces"},
      {"a piece longer than a block", {7, 0, 1, 0xff, 0x7f, 0}, "out of range"},
      {"a piece cut short", {7, 1, 1, 4, 'p', 0}, "cut-short read"},
      {"a stream state too long", {8, 0, 0, 0xff, 0xff, 0x03, 0}, "out of range"},
      {"a varint of 40 bits", {2, 0xff, 0xff, 0xff, 0xff, 0x7f, 0, 0}, "cut-short pointer"},
      {"an arena of nothing", {5, 0, 0, 0}, "out of range"},
      {"a hash cut short", {11, 1, 2, 3}, "cut-short state check"},
  };
  for (const EventCase& c : events) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = repacked(demo, demo.startState, c.events);
    error.clear();
    EXPECT_FALSE(readDemo(file.data(), file.size(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  // Start states: a line-up, a shot slot or a truth value no game has; one byte short.
  TestGame game;
  const uint64_t before = rulesStateHash(game.world);
  auto spoiledState = [&](auto spoil) {
    World& w = game.world;
    std::vector<uint8_t> saved;
    saveRulesState(w, saved);
    spoil(w);
    std::vector<uint8_t> state;
    saveRulesState(w, state);
    std::string ignored;
    EXPECT_TRUE(loadRulesState(w, saved.data(), saved.size(), ignored)) << ignored;
    return state;
  };
  struct StateCase {
    const char* name;
    std::vector<uint8_t> state;
    const char* reason;
  };
  std::vector<uint8_t> cut = spoiledState([](World&) {});
  cut.pop_back();
  std::vector<uint8_t> notATruth = spoiledState([](World&) {});
  notATruth[game.world.units.size()] = 2;  // matchRunning, the first field after the bodies
  const StateCase states[] = {
      {"a line-up", spoiledState([](World& w) { w.gameMode = 2; }), "line-up out of range"},
      {"gunmen", spoiledState([](World& w) { w.extraUnitCount = 40; }), "gunmen out of range"},
      {"a shot slot", spoiledState([](World& w) { w.gunmanNextBullet = -3; }), "shot slot"},
      {"a unit's shot slot", spoiledState([](World& w) { w.units[2]->nextBullet = 99; }),
       "shot slot"},
      {"a vector", spoiledState([](World& w) { w.leftVectorLength = 1e30; }), "vector"},
      {"a running match", spoiledState([](World& w) { w.matchRunning = true; }), "disagree"},
      {"cut short", cut, "cut short or too long"},
      {"not a truth value", notATruth, "cut short or too long"},
  };
  for (const StateCase& c : states) {
    SCOPED_TRACE(c.name);
    std::optional<Demo> d = demo;
    d->startState = c.state;
    error.clear();
    EXPECT_FALSE(game.form->playDemo(*d, true, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(game.form->playingDemo());
    EXPECT_EQ(rulesStateHash(game.world), before);
  }
}

// ----- The demo the repository keeps: a later change to any rule makes it play differently.

constexpr const char* kKeptDemo = KESTRANE_FIXTURE_DIR "/demos/meat.kdemo";
// The rules' state hash after the kept demo's last tick. When a rule is changed on purpose,
// record the demo again (KESTRANE_RECORD_KEPT_DEMO=1 ./test.sh -R KeptDemo) and put the new
// hash here, saying why in the commit.
constexpr uint64_t kKeptDemoFinalHash = 0xd12563d4d49b16cfull;

TEST(Demos, TheKeptDemoPlaysToTheStateItWasRecordedWith) {
  if (std::getenv("KESTRANE_RECORD_KEPT_DEMO")) {
    RecordingGame rec;
    std::vector<uint64_t> hashes;
    playScriptedMatch(rec.game, &TForm1::Button3Click, 300, hashes);
    std::ofstream out(kKeptDemo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rec.files.at(0).data()),
              static_cast<std::streamsize>(rec.files[0].size()));
    std::printf("kept demo written: final hash 0x%016llx\n",
                static_cast<unsigned long long>(hashes.back()));
  }
  std::ifstream in(kKeptDemo, std::ios::binary);
  ASSERT_TRUE(in) << kKeptDemo;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  TestGame play;
  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, readWhole(file), replayed), "");
  ASSERT_FALSE(replayed.empty());
  EXPECT_EQ(replayed.back(), kKeptDemoFinalHash)
      << std::hex << "the kept demo now ends at 0x" << replayed.back();
}

}  // namespace
}  // namespace kestrane
