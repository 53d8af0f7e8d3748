// A player's controls for a playback: a jump lands on exactly the state a straight playback has
// at that tick, and plays on from there as it does; the speeds and the arena's line.
#include <gtest/gtest.h>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"
#include "support/scripted_duel.h"

namespace kestrane {
namespace {

// Ninety seconds of "1 на 1" with no shot to end it, recorded, and its straight playback's hash
// after every tick: made once for the whole suite.
struct LongDemo {
  LongDemo() {
    TestGame rec;
    rec.form->demos().recordInto(kept.sink(), nullptr);
    std::vector<uint64_t> recorded;
    playScriptedMatch(rec, &TForm1::Button1Click, 3000, recorded, false);
    std::string error;
    demo = *readDemo(kept.files.at(0).data(), kept.files[0].size(), error);
    straight = recorded;
  }
  KeptDemos kept;
  Demo demo;
  std::vector<uint64_t> straight;
};

const LongDemo& longDemo() {
  static const LongDemo made;
  return made;
}

struct Jump {
  const char* name;
  uint32_t from;  // ticks played before the jump
  uint32_t to;
  uint32_t lands;  // where it lands
};

class Jumps : public ::testing::TestWithParam<Jump> {};

TEST_P(Jumps, LandOnTheStraightPlaybacksStateAndPlayOnAsItDoes) {
  const Jump& jump = GetParam();
  const LongDemo& made = longDemo();
  ASSERT_EQ(made.demo.ticks, 3000u);
  TestGame play;
  std::vector<uint64_t> after;
  bool jumped = false;
  const std::string problem = playDemoToEnd(play, made.demo, after, true, [&](uint32_t k) {
    if (jumped || k != jump.from) return;
    jumped = true;
    ASSERT_EQ(play.form->demos().playedTicks(), jump.from);
    after.clear();
    play.form->demos().seekTo(jump.to);
    ASSERT_EQ(play.form->demos().playedTicks(), jump.lands);
    EXPECT_EQ(rulesStateHash(play.world), made.straight.at(jump.lands - 1));
  });
  EXPECT_TRUE(jumped);
  EXPECT_EQ(problem, "");
  // From there on, tick for tick as the straight playback.
  EXPECT_EQ(after, std::vector<uint64_t>(made.straight.begin() + jump.lands, made.straight.end()));
}

INSTANTIATE_TEST_SUITE_P(Demos, Jumps,
                         ::testing::Values(Jump{"AheadFromTheStart", 0, 500, 500},
                                           Jump{"AheadPastStatesNotYetKept", 100, 2600, 2600},
                                           Jump{"BackToTheStartsStretch", 1500, 200, 200},
                                           Jump{"BackFromAKeptState", 2500, 1200, 1200},
                                           Jump{"BackOntoAKeptState", 2500, 2000, 2000},
                                           Jump{"AheadWithinAStretch", 1100, 1700, 1700},
                                           Jump{"BackOneTick", 2999, 2998, 2998},
                                           Jump{"PastTheEndLandsOnTheLastButOne", 10, 99999, 2999}),
                         [](const ::testing::TestParamInfo<Jump>& info) {
                           return std::string(info.param.name);
                         });

TEST(DemoControls, TheKeysJumpTenSecondsAndStepTheSpeedWhichTheArenasLineShows) {
  const LongDemo& made = longDemo();
  GameOptions english;
  english.language = CaptionLanguage::English;
  TestGame play(KESTRANE_DATA_DIR, 1024, 768, &english);
  DemoSession& demos = play.form->demos();
  // No playback: the keys are the menu's, not taken.
  EXPECT_FALSE(demos.controlKey(PlaybackKey::Ahead));
  std::string error;
  ASSERT_TRUE(demos.play(made.demo, true, error)) << error;
  EXPECT_TRUE(play.host.visible(Component::ReplayLine));
  EXPECT_EQ(play.host.caption(Component::ReplayLine), "replay 0:00 / 1:30 ×1");
  EXPECT_TRUE(demos.controlKey(PlaybackKey::Ahead));
  EXPECT_TRUE(demos.controlKey(PlaybackKey::Ahead));
  EXPECT_EQ(demos.playedTicks(), 666u);
  EXPECT_EQ(rulesStateHash(play.world), made.straight[665]);
  EXPECT_TRUE(demos.controlKey(PlaybackKey::Back));
  EXPECT_EQ(demos.playedTicks(), 333u);
  EXPECT_EQ(play.host.caption(Component::ReplayLine), "replay 0:09 / 1:30 ×1");
  struct {
    PlaybackKey key;
    int32_t period;
    const char* line;
  } const steps[] = {
      {PlaybackKey::Faster, 15, "replay 0:09 / 1:30 ×2"},
      {PlaybackKey::Faster, 7, "replay 0:09 / 1:30 ×4"},
      {PlaybackKey::Faster, 7, "replay 0:09 / 1:30 ×4"},
      {PlaybackKey::Slower, 15, "replay 0:09 / 1:30 ×2"},
      {PlaybackKey::Slower, 30, "replay 0:09 / 1:30 ×1"},
      {PlaybackKey::Slower, 60, "replay 0:09 / 1:30 ×½"},
      {PlaybackKey::Slower, 120, "replay 0:09 / 1:30 ×¼"},
      {PlaybackKey::Slower, 120, "replay 0:09 / 1:30 ×¼"},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(demos.controlKey(step.key));
    EXPECT_EQ(play.host.timerInterval(TimerId::Timer1), step.period) << step.line;
    EXPECT_EQ(play.host.caption(Component::ReplayLine), step.line);
  }
  // Back past the start: the start, where a playback begins.
  EXPECT_TRUE(demos.controlKey(PlaybackKey::Back));
  EXPECT_TRUE(demos.controlKey(PlaybackKey::Back));
  EXPECT_EQ(demos.playedTicks(), 0u);
  play.form->Timer1Timer();
  EXPECT_EQ(rulesStateHash(play.world), made.straight[0]);
  EXPECT_EQ(play.host.caption(Component::ReplayLine), "replay 0:00 / 1:30 ×¼");
  // Esc: the frame clock has its own period again. The line stays with the last frame until a
  // match starts.
  play.form->leaveMatch();
  EXPECT_FALSE(demos.playing());
  EXPECT_EQ(play.host.timerInterval(TimerId::Timer1), 30);
  EXPECT_TRUE(play.host.visible(Component::ReplayLine));
  play.form->Panel1Click();
  EXPECT_TRUE(play.world.matchRunning);
  EXPECT_FALSE(play.host.visible(Component::ReplayLine));
}

TEST(DemoControls, AJumpIsSilentAndTheVolumeComesBackAfterIt) {
  const LongDemo& made = longDemo();
  GameOptions quieter;
  quieter.volumePercent = 40;
  TestGame play(KESTRANE_DATA_DIR, 1024, 768, &quieter);
  std::string error;
  ASSERT_TRUE(play.form->demos().play(made.demo, true, error)) << error;
  play.audio.recording = false;
  play.audio.clearRecords();
  play.form->demos().seekTo(2000);
  ASSERT_FALSE(play.audio.plays.empty());  // the rules made their sounds on the way
  for (const auto& played : play.audio.plays) EXPECT_EQ(played.gain, 0.0f) << played.file;
  EXPECT_FLOAT_EQ(play.audio.masterGain(), 0.4f);
}

TEST(DemoControls, ADuelsPlaybackPausesThoughADuelDoesNot) {
  KeptDemos kept;
  {
    ScriptedDuel duel(kept.sink(), nullptr);
    for (int t = 0; t < 60; ++t) duel.tick(t);
    duel.server.form->pauseKey();
    EXPECT_FALSE(duel.server.form->paused());
    duel.leave();
  }
  ASSERT_EQ(kept.files.size(), 1u);
  std::string error;
  const std::optional<Demo> demo = readDemo(kept.files[0].data(), kept.files[0].size(), error);
  ASSERT_TRUE(demo) << error;
  TestGame play;
  ASSERT_TRUE(play.form->demos().play(*demo, true, error)) << error;
  for (int k = 0; k < 20; ++k) play.form->Timer1Timer();
  play.form->pauseKey();
  EXPECT_TRUE(play.form->paused());
  EXPECT_FALSE(play.host.timerEnabled(TimerId::Timer1));
  play.form->Panel1Click();
  EXPECT_FALSE(play.form->paused());
  EXPECT_TRUE(play.host.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(play.form->demos().playedTicks(), 20u);
}

}  // namespace
}  // namespace kestrane
