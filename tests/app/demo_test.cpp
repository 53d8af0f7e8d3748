// Demos: a match recorded at the game's doors replays through the rules exactly; a replay that
// drifts is caught at the second it drifts; files that are not whole demos are refused plainly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"
#include "support/scripted_duel.h"

namespace kestrane {
namespace {

// Records scripted matches into memory, plays their bytes back in a separate TestGame and compares
// the rules' state hash tick by tick. RecordingGame supplies the recorded files, readWhole turns
// one back into a Demo, and playDemoToEnd collects the replayed hashes and returns an empty text
// when nothing went wrong. The later tests start from such a good file and alter its bytes, events
// or start state to see each refusal and its reason. The last ones take their demo or hashes from
// disk, so a recording run has to come before the replay. The fixed time here makes the header's
// recordedAt predictable.
constexpr int64_t kRecordedAt = 1765900000;

// A game whose matches are recorded, with the files they gave.
struct RecordingGame {
  // files and headers are references into this object's own kept, so that tests can write
  // rec.files. A copied RecordingGame would still refer to the first one's lists, so build one in
  // place for each test.
  RecordingGame() : files(kept.files), headers(kept.headers) {
    // The second argument replaces the clock that stamps the header, which lets a test compare
    // recordedAt with an exact value.
    game.form->demos().recordInto(kept.sink(), [] { return kRecordedAt; });
  }
  TestGame game;
  KeptDemos kept;
  std::vector<std::vector<uint8_t>>& files;
  std::vector<DemoHeader>& headers;
};

// A failed read is reported without stopping the test, and the buffer then comes back at the
// source's full size, so the caller's comparison still runs.
std::vector<uint8_t> bytesOf(const DemoSource& source) {
  std::vector<uint8_t> bytes(source.size());
  EXPECT_TRUE(source.read(0, bytes.data(), bytes.size()));
  return bytes;
}

// Goes through the in-memory overload of readDemo. On a refusal it records the failure with the
// reason and returns an empty Demo instead of dereferencing an empty optional, so callers go on
// with zero-like data and may report further failures.
Demo readWhole(const std::vector<uint8_t>& file) {
  std::string error;
  std::optional<Demo> demo = readDemo(file.data(), file.size(), error);
  EXPECT_TRUE(demo) << error;
  return demo ? *demo : Demo{};
}

// One way to start a match and what the recorded header must then say: mode is compared with
// gameMode and gunmen with extraUnitCount. A null button stands for a match started before any
// line-up is picked.
struct LineUp {
  const char* name;
  void (TForm1::*button)();
  int32_t mode;
  int32_t gunmen;
};

class EachLineUp : public ::testing::TestWithParam<LineUp> {};

// Records 400 scripted ticks, checks the header against the line-up, then replays the file in a
// second game that already has state of its own. Equal hash lists prove the replay; equal hashes
// before and after it prove that the second game's own state was put back.
TEST_P(EachLineUp, ARecordedMatchReplaysWithTheSameStateAtEveryTick) {
  const LineUp& lineUp = GetParam();
  RecordingGame rec;
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, lineUp.button, 400, recorded);
  ASSERT_EQ(rec.files.size(), 1u);
  EXPECT_EQ(rec.headers[0].gameMode, lineUp.mode);
  EXPECT_EQ(rec.headers[0].extraUnitCount, lineUp.gunmen);
  EXPECT_EQ(rec.headers[0].recordedAt, kRecordedAt);
  ASSERT_TRUE(rec.game.form->demos().lastDemo());
  // The recorder hands its bytes to the sink and also keeps a last demo for the menu; the two must
  // not differ by a byte.
  EXPECT_EQ(bytesOf(*rec.game.form->demos().lastDemo()), rec.files[0]);
  const Demo demo = readWhole(rec.files[0]);
  // recorded holds one hash for each tick played, so its length is the tick count the file must
  // declare.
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
  // Taken after the key press and the pointer move, because this is the state the game must return
  // to once the replay is over.
  const uint64_t before = rulesStateHash(play.world);
  // The 37 ticks just played may have left boxes behind, so the replay's boxes are counted and
  // indexed from here on.
  const size_t boxesBefore = play.host.boxes.size();

  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, demo, replayed), "");
  // Comparing whole lists checks each tick as well as the length: a replay that stops early or
  // runs on fails too.
  EXPECT_EQ(replayed, recorded);
  // The end-of-match box (if there was one) appears as it did.
  ASSERT_EQ(play.host.boxes.size() - boxesBefore, rec.game.host.boxes.size());
  for (size_t k = 0; k < rec.game.host.boxes.size(); ++k)
    EXPECT_EQ(play.host.boxes[boxesBefore + k].text, rec.game.host.boxes[k].text);
  // Then the game is as the player left it, with the menu back and no frame clock.
  EXPECT_EQ(rulesStateHash(play.world), before);
  EXPECT_TRUE(play.host.visible(Component::Panel3));
  EXPECT_FALSE(play.host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(play.form->demos().playing());
}

// The generator turns each LineUp's name into the test's suffix. GoogleTest needs those suffixes
// to be unique and made of letters and digits, so keep new names free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Demos, EachLineUp,
    ::testing::Values(LineUp{"OneOnOne", &TForm1::Button1Click, kModeGunman, 0},
                      LineUp{"Rival", &TForm1::Button2Click, kModeRival, 0},
                      LineUp{"Meat", &TForm1::Button3Click, kModeGunman, 5},
                      LineUp{"FirstMatchBeforeAnyPick", nullptr, kModeGunman, 6}),
    [](const ::testing::TestParamInfo<LineUp>& info) { return std::string(info.param.name); });

// 20000 is an upper limit on the ticks. The single box asserted below shows that the match reached
// its end, so the replay has to bring up the same box through the rules.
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

// The demo with the pointer's answer at tick `tick` moved by `dx` pixels, written as the game
// writes one.
std::vector<uint8_t> withPointerMoved(const Demo& demo, uint32_t tick, int32_t dx) {
  // Reads the demo event by event and writes each one again through the game's own writer,
  // changing a single pointer answer. The file therefore has right checksums and a valid form, and
  // only the replay itself can notice the change.
  KeptDemos kept;
  std::unique_ptr<DemoOutput> out = kept.sink()(demo.header);
  DemoFileWriter file(*out, demo.header, demo.startState);
  DemoEventWriter writer(file);
  DemoEventStream reader(demo);
  DemoEvent e;
  std::string error;
  uint32_t ticks = 0;
  bool moved = false;
  while (reader.next(e, error)) {
    switch (e.kind) {
      case DemoEventKind::Tick:
        // Counted before the events that follow it, so ticks is the 1-based number of the tick
        // whose answers are being read. With tick 40, the change falls between the 40th Tick event
        // and the 41st.
        ++ticks;
        writer.tick();
        break;
      case DemoEventKind::KeyUp:
      case DemoEventKind::KeyDown:
        // Both kinds share this call because e.down carries the difference.
        writer.key(e.key, e.down);
        break;
      case DemoEventKind::Cursor:
        // A tick may ask for the pointer more than once; moved limits the change to the first
        // answer.
        if (ticks == tick && !moved) {
          e.cursor.x += dx;
          moved = true;
        }
        writer.cursor(e.cursor);
        break;
      case DemoEventKind::ClockSame:
      case DemoEventKind::ClockStep:
        // Both clock kinds are passed on as a plain clock value, which leaves the choice of
        // encoding to the writer.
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
      case DemoEventKind::PeerClosed:
        writer.peerClosed();
        break;
      case DemoEventKind::Hash:
        // The state check is copied as it was recorded. It still describes the match with the
        // unmoved pointer, and that is why the replay disagrees at the next check.
        writer.hash(e.hash);
        break;
      case DemoEventKind::End:
        writer.end();
        // Fails when the chosen tick held no pointer answer; otherwise an unchanged demo would
        // pass for a changed one.
        EXPECT_TRUE(moved);
        // The order matters: the writer ends the file, keep() hands it over, and only then is it
        // taken from kept.files.
        out->keep();
        return kept.files.at(0);
    }
  }
  // Reached only when the reader stops before an End event, with its reason in error.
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
  // A change is found at the next check, not at once: one in tick 40 passes unseen until 67. The
  // pair 67 and 67 covers a change inside the checked tick itself, which that tick's own check
  // must catch.
  for (const Case c : {Case{1, 34}, Case{40, 67}, Case{67, 67}, Case{150, 167}}) {
    SCOPED_TRACE(c.changedTick);
    const std::vector<uint8_t> changed = withPointerMoved(demo, c.changedTick, 5);
    TestGame play;
    std::vector<uint64_t> replayed;
    const std::string problem = playDemoToEnd(play, readWhole(changed), replayed);
    // driftText is asked of the replaying game, so the expected text is in that game's language
    // and names the tick of the failed check, not the changed tick.
    EXPECT_EQ(problem, play.form->demos().driftText(c.caughtTick));
    EXPECT_NE(problem.find(demoSecondsText(c.caughtTick) + " с"), std::string::npos) << problem;
    // It stopped there, with the state as recorded up to the change and the game given back.
    ASSERT_EQ(replayed.size(), c.caughtTick);
    // Index t holds tick t + 1, so this covers the ticks before the change: for tick 40, indices 0
    // to 38. For tick 1 there are none and the loop does not run.
    for (uint32_t t = 0; t + 1 < c.changedTick; ++t) EXPECT_EQ(replayed[t], recorded[t]);
    // replayed ends with the tick whose check failed, so its last hash must differ from the
    // recorded one at index caughtTick - 1, for example 33 for tick 34.
    EXPECT_NE(replayed.back(), recorded[c.caughtTick - 1]);
    EXPECT_FALSE(play.form->demos().playing());
    EXPECT_TRUE(play.host.visible(Component::Panel3));
  }
}

TEST(Demos, TheDriftMessageSaysFromWhenInTheChosenLanguage) {
  GameOptions english;
  english.language = CaptionLanguage::English;
  TestGame en(KESTRANE_DATA_DIR, 1024, 768, &english);
  // A tick is 30 ms of game time, so 411 ticks come to 12330 ms, which one decimal shows as 12.3.
  EXPECT_EQ(en.form->demos().driftText(411),
            "the demo plays out differently from 12.3 s on: it was recorded by another build or on "
            "another kind of machine");
  // Built without options, so this game uses its default language, Russian.
  TestGame ru;
  EXPECT_EQ(ru.form->demos().driftText(411),
            "повтор расходится с записью с 12.3 с: он записан другой сборкой игры или на машине "
            "другого типа");
}

// Covers both answers of the menu's replay button in one game: a box when nothing has been
// recorded yet, and a playback after a match, which is then left early.
TEST(Demos, TheMenuReplaysTheLastMatchAndSaysSoWhenThereIsNone) {
  RecordingGame rec;
  rec.game.form->ReplayButtonClick();
  ASSERT_EQ(rec.game.host.boxes.size(), 1u);
  EXPECT_EQ(rec.game.host.boxes[0].text, "ещё не записано ни одного матча");
  EXPECT_FALSE(rec.game.form->demos().playing());

  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, &TForm1::Button1Click, 120, recorded);
  ASSERT_EQ(rec.files.size(), 1u);
  const uint64_t before = rulesStateHash(rec.game.world);
  std::vector<uint64_t> replayed;
  // The hook is set before the replay starts, so that its first tick is collected as well.
  rec.game.form->demos().afterTick = [&] { replayed.push_back(rulesStateHash(rec.game.world)); };
  rec.game.form->ReplayButtonClick();
  ASSERT_TRUE(rec.game.form->demos().playing());
  EXPECT_FALSE(rec.game.host.visible(Component::Panel3));
  // A click on the arena during it starts nothing; Esc stops it and gives the game back.
  rec.game.form->Panel1Click();
  // Each timer call plays one tick. Fifty of the 120 recorded ticks leave the demo unfinished, so
  // it is leaveMatch that ends the playback and not the demo's end.
  for (int k = 0; k < 50; ++k) rec.game.form->Timer1Timer();
  rec.game.form->leaveMatch();
  EXPECT_FALSE(rec.game.form->demos().playing());
  // Only the first 50 recorded hashes can be matched. An extra tick, whether from the click or
  // from leaving, would make the list longer and fail here.
  EXPECT_EQ(replayed, std::vector<uint64_t>(recorded.begin(), recorded.begin() + 50));
  EXPECT_EQ(rulesStateHash(rec.game.world), before);
  EXPECT_TRUE(rec.game.host.visible(Component::Panel3));
  // A replay records nothing.
  EXPECT_EQ(rec.files.size(), 1u);
}

// ----- Files that are not whole demos.

std::vector<uint8_t> smallDemo() {
  // A short match of 60 ticks keeps the file small enough for tests that read it again for many
  // cuts or flipped bits. The file is copied out before rec goes away.
  RecordingGame rec;
  std::vector<uint64_t> hashes;
  playScriptedMatch(rec.game, &TForm1::Button3Click, 60, hashes);
  return rec.files.at(0);
}

uint32_t getU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  // Numbers in the file are little-endian: bytes 1, 2, 0, 0 read as 1 + 2 * 256 = 513. The cast
  // comes before the shift so that a high last byte does not land in an int's sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Passing an earlier result as crc continues that checksum over more bytes; zlib's CRC starts from
// 0.
uint32_t crcOf(const uint8_t* data, size_t size, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// Where things are in a file of this build: the version text is kVersion.
struct Places {
  // Eight bytes of magic, two of format version, one for the text's length, the text and eight
  // more. With a text of five characters modeAt is 24, headerCrcAt is 53 and stateAt is 57. A
  // changed header layout must be followed here.
  size_t modeAt = 8 + 2 + 1 + std::string(kVersion).size() + 8;
  size_t headerCrcAt = modeAt + 16 + 8 + 1 + 4;
  size_t stateAt = headerCrcAt + 4;
  size_t eventsAt(const std::vector<uint8_t>& b) const {
    // A chunk starts with 12 bytes: its unpacked size, its packed size at +4 and its checksum at
    // +8. If the state starts at 57 and is packed into 300 bytes, the events start at 57 + 12 +
    // 300 = 369.
    return stateAt + 12 + getU32(b, stateAt + 4);
  }
  // A right checksum again after a change: the file is then made so, not damaged.
  void resealHeader(std::vector<uint8_t>& b) const {
    // The checksum covers every byte before its own place, so this must come after the last change
    // to the header.
    putU32(b, headerCrcAt, crcOf(b.data(), headerCrcAt));
  }
  static void resealChunk(std::vector<uint8_t>& b, size_t at) {
    // The checksum runs over the two sizes and then over the packed bytes, skipping its own four.
    // The packed size is read from the chunk, so that field must be right before resealing.
    putU32(b, at + 8, crcOf(b.data() + at + 12, getU32(b, at + 4), crcOf(b.data() + at, 8)));
  }
};

TEST(Demos, FilesThatAreNotWholeDemosAreRefusedWithAReason) {
  const std::vector<uint8_t> good = smallDemo();
  std::string error;
  // The file has to be accepted as it stands, or the refusals below would show nothing about the
  // changes made to it.
  ASSERT_TRUE(readDemo(good.data(), good.size(), error)) << error;
  const Places at;
  const size_t eventsAt = at.eventsAt(good);
  const uint32_t eventBytes = getU32(good, eventsAt);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;
  };
  // Cases that reseal get past the checksum and reach the check behind it; those that don't are
  // expected to fail on the checksum, or on an earlier look at the length or the claimed sizes.
  // The same wrong line-up is therefore "out of range" when resealed and "damaged" when not.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "not a Kestrane demo"},
      {"another file", [](auto& b) { b[0] = 'P'; }, "not a Kestrane demo"},
      {"a newer format", [](auto& b) { b[8] = 3; }, "newer version"},
      {"the format before chunks", [](auto& b) { b[8] = 1; }, "older version"},
      {"cut in its header", [](auto& b) { b.resize(20); }, "cut short in its header"},
      {"cut in its body", [](auto& b) { b.resize(b.size() - 9); }, "cut short"},
      {"cut after its start state", [=](auto& b) { b.resize(eventsAt); }, "ends without its end"},
      {"bytes after it", [](auto& b) { b.push_back(0); }, "bytes after its end"},
      {"an unknown line-up",
       [=](auto& b) {
         b[at.modeAt] = 7;
         at.resealHeader(b);
       },
       "out of range"},
      {"a huge arena",
       [=](auto& b) {
         putU32(b, at.modeAt + 8, 1u << 30);
         at.resealHeader(b);
       },
       "out of range"},
      {"a damaged header", [=](auto& b) { b[at.modeAt] = 7; }, "damaged"},
      {"a huge start state", [=](auto& b) { putU32(b, at.stateAt, 0xfffffff0u); }, "claims more"},
      {"a huge chunk of events", [=](auto& b) { putU32(b, eventsAt, kMaxDemoChunkBytes + 1); },
       "claims more"},
      {"events longer than said",
       [=](auto& b) {
         // Resealed, so the checksum agrees with the false size and only unpacking can show that
         // the events don't fit it. The next case is its counterpart, one byte too many.
         putU32(b, eventsAt, eventBytes - 1);
         Places::resealChunk(b, eventsAt);
       },
       "compressed part is damaged"},
      {"events shorter than said",
       [=](auto& b) {
         putU32(b, eventsAt, eventBytes + 1);
         Places::resealChunk(b, eventsAt);
       },
       "compressed part is damaged"},
      {"a garbled body", [](auto& b) { b[b.size() - 30] ^= 0x55; }, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    // Cleared so that a reason left by the previous case can't satisfy the search below.
    error.clear();
    EXPECT_FALSE(readDemo(bad.data(), bad.size(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Every cut of the file is refused.
  for (size_t n = 0; n < good.size(); n += 7) EXPECT_FALSE(readDemo(good.data(), n, error)) << n;
}

TEST(Demos, AnyDamagedBitIsCalledDamagedNotAnotherBuild) {
  const std::vector<uint8_t> good = smallDemo();
  const Places at;
  // Each bit of the header before its checksum and of every chunk's packed bytes, flipped.
  std::vector<size_t> places;
  for (size_t k = 0; k < at.headerCrcAt; ++k) places.push_back(k);
  // Steps from chunk to chunk by the 12 leading bytes plus the packed size, starting with the
  // start state and ending at the file's end. The leading bytes are left out of the flips.
  for (size_t chunk = at.stateAt; chunk < good.size(); chunk += 12 + getU32(good, chunk + 4))
    for (size_t k = chunk + 12; k < chunk + 12 + getU32(good, chunk + 4); ++k) places.push_back(k);
  // Guards against a wrong layout in Places, which could leave the loops below with almost nothing
  // to flip.
  ASSERT_GT(places.size(), 200u);
  for (size_t k : places)
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad = good;
      bad[k] ^= static_cast<uint8_t>(1 << bit);
      std::string error;
      if (readDemo(bad.data(), bad.size(), error)) {
        ADD_FAILURE() << "byte " << k << " bit " << bit << " read as a demo";
        continue;
      }
      // The magic and the format version are the only bytes that say what the file is.
      if (k >= 10) {
        // From byte 10 on, the reason must be damage. For a flip in the first ten bytes a refusal
        // is enough, because a changed magic or version may rightly be reported as another file or
        // format.
        EXPECT_NE(error.find("damaged"), std::string::npos) << k << ": " << error;
      }
    }
}

// The bytes of a file that may change after it is opened, as one on disk may.
class ChangingSource : public DemoSource {
 public:
  explicit ChangingSource(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  uint64_t size() const override { return bytes.size(); }
  bool read(uint64_t offset, uint8_t* out, size_t size) const override {
    // The offset is compared first so that the unsigned subtraction can't wrap. Of 100 bytes, a
    // read of 20 at 90 is refused because only 10 remain; adding offset and size instead could
    // overflow.
    if (offset > bytes.size() || bytes.size() - offset < size) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, out);
    // Counts only reads that succeed. The field is mutable because read() is const.
    largestRead = std::max(largestRead, size);
    return true;
  }
  std::vector<uint8_t> bytes;
  mutable size_t largestRead = 0;
};

TEST(Demos, AFileDamagedWhilePlayingStopsThePlaybackAsDamaged) {
  RecordingGame rec;
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec.game, &TForm1::Button1Click, 5000, recorded, false);
  // Shared with the demo, so the test can change the bytes while the demo still reads from the
  // same source.
  auto file = std::make_shared<ChangingSource>(rec.files.at(0));
  std::string error;
  std::optional<Demo> demo = readDemo(file, error);
  ASSERT_TRUE(demo) << error;
  // Its second chunk of events, garbled after the file was opened.
  const Places at;
  size_t chunk = at.eventsAt(file->bytes);
  chunk += 12 + getU32(file->bytes, chunk + 4);
  // Without a second chunk the damage would fall outside the file, so the match must be long
  // enough to fill the first one. Raise its tick count if chunks grow.
  ASSERT_LT(chunk + 20, file->bytes.size()) << "the match fills one chunk";
  // Offset 20 is eight bytes into the packed data, past the chunk's 12 leading bytes, so the sizes
  // stay intact and the contents no longer match the checksum.
  file->bytes[chunk + 20] ^= 0x10;

  TestGame play;
  std::vector<uint64_t> replayed;
  const std::string problem = playDemoToEnd(play, *demo, replayed);
  EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
  // The first 20 bytes of the drift text stop before its time, so this rules out a drift report at
  // any tick. The cut may split a Cyrillic letter, which does not matter to a search by bytes.
  EXPECT_EQ(problem.find(play.form->demos().driftText(1).substr(0, 20)), std::string::npos)
      << problem;
  // Up to there it played as recorded, and the game is given back.
  ASSERT_GT(replayed.size(), 100u);
  // More than 100 ticks show that the first chunk was played; fewer than recorded show that the
  // playback stopped at the damage.
  ASSERT_LT(replayed.size(), recorded.size());
  EXPECT_EQ(replayed, std::vector<uint64_t>(recorded.begin(), recorded.begin() + replayed.size()));
  EXPECT_FALSE(play.form->demos().playing());
  EXPECT_TRUE(play.host.visible(Component::Panel3));
}

TEST(Demos, ASmallFileDeclaringTheMostItMayHoldsNoMoreThanAChunk) {
  auto file = std::make_shared<ChangingSource>(hostileDemo(smallDemo(), 125 * 1024));
  ASSERT_LE(file->bytes.size(), 126u * 1024);
  std::string error;
  const std::optional<Demo> demo = readDemo(file, error);
  ASSERT_TRUE(demo) << error;
  // Over a hundred million ticks are claimed...
  EXPECT_GT(demo->ticks, 100000000u);
  // ...and neither opening nor playing reads more than a chunk at once; the playback stops at
  // the first tick, whose answers the file does not hold.
  TestGame play;
  std::vector<uint64_t> replayed;
  // Opening accepts the file, so it is the replay that ends it: the first tick is run, its hash is
  // collected, and the drift is reported for tick 1.
  EXPECT_EQ(playDemoToEnd(play, *demo, replayed), play.form->demos().driftText(1));
  EXPECT_EQ(replayed.size(), 1u);
  // compressBound gives the most that zlib can need for a chunk of the largest unpacked size, so a
  // larger read would mean more than one packed chunk was fetched together.
  EXPECT_LE(file->largestRead, compressBound(kMaxDemoChunkBytes));
}

// A demo whose events or start state are replaced, packed as a file.
std::vector<uint8_t> repacked(const Demo& demo, const std::vector<uint8_t>& state,
                              const std::vector<uint8_t>& events) {
  // writeDemo packs the parts anew, so sizes and checksums are right and a refusal comes from the
  // check of the contents.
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
      {"after the end", {1, 0, 1, 1}, "events after its end"},
      {"an end cut short", {1, 0}, "cut-short end"},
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
    // The start state stays the good one, which leaves the events as the only possible reason.
    const std::vector<uint8_t> file = repacked(demo, demo.startState, c.events);
    error.clear();
    EXPECT_FALSE(readDemo(file.data(), file.size(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  // Start states: a line-up, a shot slot, a truth value or a number no game has; one byte short.
  TestGame game;
  const uint64_t before = rulesStateHash(game.world);
  // Saves the world, spoils it, saves the spoiled state and then loads the first one back. The
  // shared game is thus unchanged for the next case, and each state differs from a valid one only
  // by what spoil did.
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
  // The index counts one byte for each entry of units, so a change to what is saved before
  // matchRunning must move it as well.
  notATruth[game.world.units.size()] = 2;  // matchRunning, the first field after the bodies
  const StateCase states[] = {
      {"a line-up", spoiledState([](World& w) { w.gameMode = 2; }), "line-up out of range"},
      {"gunmen", spoiledState([](World& w) { w.extraUnitCount = 40; }), "gunmen out of range"},
      {"a shot slot", spoiledState([](World& w) { w.gunmanNextBullet = -3; }), "shot slot"},
      {"a unit's shot slot", spoiledState([](World& w) { w.units[2]->nextBullet = 99; }),
       "shot slot"},
      {"a vector", spoiledState([](World& w) { w.leftVectorLength = 1e30; }), "vector"},
      {"a running match", spoiledState([](World& w) { w.matchRunning = true; }), "disagree"},
      {"a position that is no number",
       spoiledState([](World& w) { w.player.x = std::numeric_limits<float>::quiet_NaN(); }),
       "a number out of range"},
      {"a body far away", spoiledState([](World& w) { w.units[kRivalSlot]->z = 1e30f; }),
       "a number out of range"},
      {"an endless leap", spoiledState([](World& w) { w.jumpTicks = -2147483647; }),
       "a number out of range"},
      {"a knock-back about to overflow",
       spoiledState([](World& w) { w.gunmanKnockTicks = std::numeric_limits<int32_t>::max(); }),
       "a number out of range"},
      {"an outgoing block of 31 segments",
       spoiledState([](World& w) { w.statePacket.leftSegmentCount = kStateSegments + 1; }),
       "a number out of range"},
      {"a health above full", spoiledState([](World& w) { w.playerHealth = 150; }), "a health"},
      {"a gunman's health above full", spoiledState([](World& w) { w.units[3]->health = 1e6f; }),
       "a health"},
      {"a block no peer could send",
       spoiledState([](World& w) { w.remotePlayer()->remoteState.fill(0xff); }),
       "the opponent's block"},
      {"a look that does not turn", spoiledState([](World& w) { w.mouseSensitivity = 0; }),
       "sensitivity"},
      {"cut short", cut, "cut short or too long"},
      {"not a truth value", notATruth, "cut short or too long"},
  };
  for (const StateCase& c : states) {
    SCOPED_TRACE(c.name);
    std::optional<Demo> d = demo;
    d->startState = c.state;
    error.clear();
    // Unlike bad events, a bad start state is refused when playback begins. The checks after this
    // one show that a refused play() leaves the game stopped and its world untouched.
    EXPECT_FALSE(game.form->demos().play(*d, true, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(game.form->demos().playing());
    EXPECT_EQ(rulesStateHash(game.world), before);
  }
}

// ----- The demo the repository keeps: a later change to any rule makes it play differently.

constexpr const char* kKeptDemo = KESTRANE_FIXTURE_DIR "/demos/meat.kdemo";
// The rules' state hash after the kept demo's last tick. When a rule is changed on purpose,
// record the demo again (KESTRANE_RECORD_KEPT_DEMO=1 ./test.sh -R KeptDemo) and put the new
// hash here, saying why in the commit.
constexpr uint64_t kKeptDemoFinalHash = 0xd902a5d99dd6c6afull;

TEST(Demos, TheKeptDemoPlaysToTheStateItWasRecordedWith) {
  // After writing the new demo the test goes on and plays it. If the rules have changed, that run
  // still fails on the final hash until kKeptDemoFinalHash is updated with the printed value.
  if (std::getenv("KESTRANE_RECORD_KEPT_DEMO")) {
    RecordingGame rec;
    std::vector<uint64_t> hashes;
    playScriptedMatch(rec.game, &TForm1::Button3Click, 300, hashes);
    // This stream closes at the end of the block, which writes everything out before the same path
    // is opened for reading.
    std::ofstream out(kKeptDemo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rec.files.at(0).data()),
              static_cast<std::streamsize>(rec.files[0].size()));
    std::printf("kept demo written: final hash 0x%016llx\n",
                static_cast<unsigned long long>(hashes.back()));
  }
  std::ifstream in(kKeptDemo, std::ios::binary);
  ASSERT_TRUE(in) << kKeptDemo;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  TestGame play;
  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, readWhole(file), replayed), "");
  // back() on an empty list is undefined, so the test stops here if nothing was played.
  ASSERT_FALSE(replayed.empty());
  EXPECT_EQ(replayed.back(), kKeptDemoFinalHash)
      << std::hex << "the kept demo now ends at 0x" << replayed.back();
}

// ----- Across builds: a demo recorded by this build replays in a build by another compiler with
// the same state at every tick. scripts/replay_in_clang_build.sh records with the normal build
// (KESTRANE_DEMOS_RECORD_INTO=folder) and replays with a clang build
// (KESTRANE_DEMOS_REPLAY_FROM=folder); otherwise this is skipped.

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
  // A file that can't be opened gives an empty result, not an error; the caller has to check for
  // that.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> hashBytes(const std::vector<uint64_t>& hashes) {
  std::vector<uint8_t> bytes;
  for (uint64_t h : hashes)
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(h >> (8 * i)));
  return bytes;
}

TEST(DemosAcrossBuilds, ReplayWithTheSameStateAtEveryTick) {
  const char* recordInto = std::getenv("KESTRANE_DEMOS_RECORD_INTO");
  const char* replayFrom = std::getenv("KESTRANE_DEMOS_REPLAY_FROM");
  // Neither variable set means an ordinary test run, where there is nothing to compare with.
  if (!recordInto && !replayFrom) GTEST_SKIP() << "run by scripts/replay_in_clang_build.sh";
  struct Match {
    const char* name;
    void (TForm1::*lineUp)();
    int ticks;
  };
  const Match matches[] = {{"1on1", &TForm1::Button1Click, 3000},
                           {"rival", &TForm1::Button2Click, 3000},
                           {"meat", &TForm1::Button3Click, 20000}};
  if (recordInto) {
    for (const Match& m : matches) {
      RecordingGame rec;
      std::vector<uint64_t> hashes;
      playScriptedMatch(rec.game, m.lineUp, m.ticks, hashes);
      writeBytes(std::string(recordInto) + "/" + m.name + ".kdemo", rec.files.at(0));
      writeBytes(std::string(recordInto) + "/" + m.name + ".hashes", hashBytes(hashes));
    }
    // A duel of ten minutes, both sides.
    KeptDemos server, client;
    ScriptedDuel duel(server.sink(), client.sink());
    duel.keepHashes = true;
    // 20000 ticks of 30 ms make the ten minutes.
    for (int t = 0; t < 20000; ++t) duel.tick(t);
    // Ends the match on both sides, so that each has handed over its file before files.at(0) is
    // read below.
    duel.leave();
    for (auto [name, kept, hashes] : {std::tuple{"duel-server", &server, &duel.serverHashes},
                                      std::tuple{"duel-client", &client, &duel.clientHashes}}) {
      writeBytes(std::string(recordInto) + "/" + name + ".kdemo", kept->files.at(0));
      writeBytes(std::string(recordInto) + "/" + name + ".hashes", hashBytes(*hashes));
    }
    // Recording and replaying belong to different builds, so a run with both variables set only
    // records.
    return;
  }
  for (const char* name : {"1on1", "rival", "meat", "duel-server", "duel-client"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(replayFrom) + "/" + name;
    const std::vector<uint8_t> recorded = readBytes(base + ".hashes");
    // Stops on a missing or empty hash file, which would otherwise look like a replay that differs
    // from its first tick.
    ASSERT_FALSE(recorded.empty()) << base;
    TestGame play;
    std::vector<uint64_t> replayed;
    EXPECT_EQ(playDemoToEnd(play, readWhole(readBytes(base + ".kdemo")), replayed), "");
    const std::vector<uint8_t> got = hashBytes(replayed);
    size_t same = 0;
    while (same < got.size() && same < recorded.size() && got[same] == recorded[same]) ++same;
    // same is the index of the first differing byte, and eight bytes make one hash: byte 23 gives
    // 23 / 8 + 1 = 3, the third tick.
    EXPECT_EQ(got, recorded) << "the state differs from tick " << same / 8 + 1 << " of "
                             << recorded.size() / 8;
    std::printf("%s: %zu ticks, the same state at every tick: %s\n", name, recorded.size() / 8,
                got == recorded ? "yes" : "no");
  }
}

}  // namespace
}  // namespace kestrane
