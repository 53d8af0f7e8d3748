// Leaving a match with Esc, the player's options and the game's two languages.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form_layout.h"
#include "app/texts.h"
#include "base/world.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// Keeps what the options panel saves.
class KeptOptions : public OptionsStore {
 public:
  // Answers with the defaults until something has been saved, then with the newest save, as a
  // settings file that is overwritten would. The vector keeps each save in order, so a test can
  // count them and see that a cancelled or refused change wrote nothing.
  GameOptions load() override { return saved.empty() ? GameOptions{} : saved.back(); }
  void save(const GameOptions& options) override { saved.push_back(options); }
  std::vector<GameOptions> saved;
};

// Two clicks are needed: the mode button chooses the line-up and the arena click starts the match.
// The ticks then run at 1000, 1030 and so on up to 1270, ten in all, so a later tick in a test
// must use a greater time, such as 2000.
void startDuel(TestGame& game) {
  game.form->Button1Click();
  game.form->Panel1Click();
  for (uint32_t t = 1000; t < 1300; t += 30) game.tick(t);
}

// The healths are set to 40 and 30 first, so that finding both at kFullHealth afterwards proves a
// reset and not merely that nobody was hit. The empty box list shows that no winner or loser was
// announced.
TEST(LeaveMatch, EscEndsTheMatchWithNoResultAndTheNextArenaClickStartsANewOne) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  startDuel(game);
  ASSERT_TRUE(w.matchRunning);
  w.playerHealth = 40;
  w.rivalHealth = 30;
  // Counted just before leaving, because the ticks of the running match may already have moved the
  // pointer; only the difference matters.
  const size_t warps = game.host.warps.size();

  game.form->leaveMatch();
  EXPECT_FALSE(w.matchRunning);
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  EXPECT_TRUE(game.host.boxes.empty());
  EXPECT_EQ(w.playerHealth, kFullHealth);
  EXPECT_EQ(w.rivalHealth, kFullHealth);
  // The pointer is no longer put back: no tick runs.
  EXPECT_EQ(game.host.warps.size(), warps);

  // The same line-up again.
  game.form->Panel1Click();
  // No mode button was pressed in between, so the match can start only if leaving kept the chosen
  // mode. That is why the mode is compared as well.
  EXPECT_TRUE(w.matchRunning);
  EXPECT_FALSE(game.host.visible(Component::Panel3));
  EXPECT_EQ(w.gameMode, kModeGunman);
}

// A health of 70 serves as a marker: if leaving ran its match-ending steps here, the value would
// be put back to kFullHealth.
TEST(LeaveMatch, OnTheMenuEscDoesNothing) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  ASSERT_TRUE(game.host.visible(Component::Panel3));
  w.playerHealth = 70;
  game.form->leaveMatch();
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  EXPECT_EQ(w.playerHealth, 70);
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(w.matchRunning);
}

// Leaving has two separate effects, showing the menu and ending a match, and only the first
// applies here. Health stays at the marker value 70 and the timer stays off, while the chosen mode
// must survive.
TEST(LeaveMatch, BetweenMatchesEscBringsBackAMenuAModeButtonHid) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button2Click();  // a line-up chosen, the menu hidden, no match yet
  w.playerHealth = 70;
  game.form->leaveMatch();
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  EXPECT_EQ(w.playerHealth, 70);
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(w.matchRunning);
  EXPECT_EQ(w.gameMode, kModeRival);  // the next arena click still starts the chosen line-up
}

// The defaults are written out as literals here, so changing one fails this test even where the
// game would follow the change without complaint. The loop then holds each caption on the form to
// the layout table, whose texts are the Russian ones.
TEST(Options, TheDefaultsChangeNothingTheGameShows) {
  const GameOptions defaults;
  EXPECT_EQ(defaults.mouseSensitivity, 1.0);
  EXPECT_FALSE(defaults.invertLook);
  EXPECT_EQ(defaults.volumePercent, 100);
  EXPECT_EQ(defaults.language, CaptionLanguage::Russian);
  EXPECT_FALSE(defaults.window);
  EXPECT_EQ(defaults.renderScale, kAutoRenderScale);
  TestGame game(KESTRANE_DATA_DIR, 1024, 768, &defaults);
  ASSERT_TRUE(game.started);
  for (const ComponentLayout& row : formLayout())
    EXPECT_EQ(game.host.caption(row.component), row.caption) << row.caption;
  EXPECT_TRUE(game.host.borderlessOnTop);
  EXPECT_EQ(game.world.mouseSensitivity, 1.0);
  EXPECT_FALSE(game.world.invertLook);
}

// Odd sizes are used so that halving leaves a remainder and the rounding is pinned down. The
// form's left is (1920 - 1001) / 2 = 459 and its top (1080 - 701) / 2 = 189, both rounded down.
TEST(Options, AWindowIsLaidOutByTheScreensRules) {
  GameOptions options;
  options.window = WindowSize{1001, 701};
  TestGame game(KESTRANE_DATA_DIR, 1920, 1080, &options);
  ASSERT_TRUE(game.started);
  ScriptedHost& host = game.host;
  EXPECT_FALSE(host.borderlessOnTop);
  const Bounds form = host.bounds(Component::Form1);
  EXPECT_EQ(form.left, (1920 - 1001) / 2);
  EXPECT_EQ(form.top, (1080 - 701) / 2);
  EXPECT_EQ(form.width, 1001);
  EXPECT_EQ(form.height, 701);
  // These expectations come from fittedPlace itself, so they prove only that the host was given
  // its results for the window's size rather than the screen's.
  for (const Component c : fittedComponents()) {
    const Bounds expected = fittedPlace(c, 1001, 701);
    const Bounds b = host.bounds(c);
    EXPECT_EQ(b.left, expected.left);
    EXPECT_EQ(b.top, expected.top);
    EXPECT_EQ(b.width, expected.width);
    EXPECT_EQ(b.height, expected.height);
  }
  // A fixed number beside the computed ones: 1001 / 2 gives 500, so the menu starts at 208. An
  // error inside fittedPlace would slip through the loop above but not through this.
  EXPECT_EQ(host.bounds(Component::Panel3).left, 500 - 292);
}

// A window too small for the menu, or too large for the screen, is clamped between the two, and
// the game says so once.
TEST(Options, AWindowIsNeverSmallerThanTheMenuNorLargerThanTheScreen) {
  // The smallest form must hold the menu and, in height, two more rows as tall as edit1. The sizes
  // are read from the layout, so the cases below follow if the menu is redrawn.
  const Size least = minimumFormSize();
  const Bounds menu = layoutOf(Component::Panel3).place;
  EXPECT_GE(least.width, menu.width);
  EXPECT_GE(least.height, menu.height + 2 * layoutOf(Component::edit1).place.height);
  // Width and height are clamped separately: 300 x 2000 on a 1920 x 1080 screen has its width
  // raised to the minimum and its height cut to 1080. The flag tells whether the message is
  // expected, so a size that already fits, even one exactly at the minimum, must pass in silence.
  const struct {
    WindowSize asked;
    int32_t screenWidth, screenHeight;
    WindowSize expected;
    bool said;
  } kCases[] = {
      {{300, 200}, 1920, 1080, {least.width, least.height}, true},
      {{3000, 2000}, 1920, 1080, {1920, 1080}, true},
      {{300, 2000}, 1920, 1080, {least.width, 1080}, true},
      {{1001, 701}, 1920, 1080, {1001, 701}, false},
      {{least.width, least.height}, 1920, 1080, {least.width, least.height}, false},
      // A screen smaller than the menu: the screen wins.
      {{300, 200}, 500, 400, {500, 400}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(windowText(c.asked) + " on " + std::to_string(c.screenWidth));
    GameOptions options;
    options.window = c.asked;
    ::testing::internal::CaptureStderr();
    TestGame game(KESTRANE_DATA_DIR, c.screenWidth, c.screenHeight, &options);
    // The message is written while the game is being built, so the capture has to surround the
    // constructor. It is closed before the ASSERT below, which would otherwise leave the test with
    // stderr still captured.
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(game.started);
    const Bounds form = game.host.bounds(Component::Form1);
    EXPECT_EQ(form.width, c.expected.width);
    EXPECT_EQ(form.height, c.expected.height);
    EXPECT_GE(form.left, 0);
    EXPECT_GE(form.top, 0);
    // The whole menu inside the form.
    const Bounds place = game.host.bounds(Component::Panel3);
    // On the 500 x 400 screen the form is narrower than the menu needs, so the menu cannot lie
    // wholly inside it and these checks are left out.
    if (c.screenWidth >= least.width) {
      EXPECT_GE(place.left, 0);
      EXPECT_GE(place.top, 0);
      EXPECT_LE(place.left + place.width, form.width);
      EXPECT_LE(place.top + place.height, form.height);
    }
    // Counts how often the message appears, not just whether it does, since being told twice is
    // also a failure. Searching on from at + 1 steps past the match just found; without it the
    // loop would never end.
    size_t lines = 0;
    for (size_t at = said.find("kestrane: a window of "); at != std::string::npos;
         at = said.find("kestrane: a window of ", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.said ? 1u : 0u) << said;
  }
}

// F11: the whole screen and back to the window, with the arena, the counters and the menu fitted
// each time, and the picture's projection following the arena's shape.
TEST(Options, F11FillsTheScreenAndGivesTheWindowBack) {
  // The key is tried from both starting states, because a game started on the whole screen has no
  // earlier window to return to and needs a size from elsewhere.
  for (const bool windowAsked : {true, false}) {
    SCOPED_TRACE(windowAsked ? "started in a window" : "started on the whole screen");
    GameOptions options;
    if (windowAsked) options.window = WindowSize{1001, 701};
    TestGame game(KESTRANE_DATA_DIR, 1920, 1080, &options);
    ASSERT_TRUE(game.started);
    ScriptedHost& host = game.host;
    int resized = 0;
    Size resizedTo;
    // Handed over once the game has started, so the count holds only what the key causes. It must
    // equal the number of presses: one resize for each, and none for the handing over itself.
    game.form->useDeviceResizer([&](int32_t width, int32_t height) {
      ++resized;
      resizedTo = {width, height};
    });
    const Bounds form = layoutOf(Component::Form1).place;
    // With no window asked for, the first press falls back on the size the layout gives Form1.
    const WindowSize window =
        windowAsked ? WindowSize{1001, 701} : WindowSize{form.width, form.height};
    for (int press = 1; press <= 2; ++press) {
      game.form->fullScreenKey();
      // Started in a window, press 1 gives true == true, the whole screen, and press 2 gives false
      // == true, the window. Started on the whole screen, press 1 gives true == false, the window,
      // and press 2 gives false == false, the whole screen again.
      const bool whole = (press == 1) == windowAsked;
      const Bounds b = host.bounds(Component::Form1);
      const int32_t width = whole ? 1920 : window.width, height = whole ? 1080 : window.height;
      EXPECT_EQ(b.width, width) << press;
      EXPECT_EQ(b.height, height) << press;
      EXPECT_EQ(host.borderlessOnTop, whole) << press;
      for (const Component c : fittedComponents()) {
        const Bounds expected = fittedPlace(c, width, height);
        EXPECT_EQ(host.bounds(c).left, expected.left) << press;
        EXPECT_EQ(host.bounds(c).width, expected.width) << press;
      }
      EXPECT_EQ(resized, press);
      EXPECT_EQ(resizedTo.width, width);
      EXPECT_EQ(resizedTo.height, height);
      const Matrix projection = game.device->transforms[TransformState::Projection];
      // In a perspective matrix _22 divided by _11 is the width-to-height ratio, here about 1.778
      // for 1920 x 1080 and 1.428 for 1001 x 701. If the projection kept the old ratio, the
      // picture would look stretched after the switch.
      EXPECT_NEAR(projection._22 / projection._11, double(width) / height, 1e-3) << press;
    }
  }
}

TEST(Options, EnglishTranslatesEveryCaptionTheHelpAndTheBoxes) {
  GameOptions options;
  options.language = CaptionLanguage::English;
  TestGame game(KESTRANE_DATA_DIR, 1024, 768, &options);
  ASSERT_TRUE(game.started);
  ScriptedHost& host = game.host;
  EXPECT_EQ(host.caption(Component::Button1), "1 on 1");
  EXPECT_EQ(host.caption(Component::Button4), "exit");
  EXPECT_EQ(host.caption(Component::OptionsButton), "options");
  // The first 20 characters cover the whole first line, the line break and the second line, so the
  // break must survive translation too.
  EXPECT_EQ(host.caption(Component::Memo1).substr(0, 20), "A W S D\nspace - jump");
  // Names and addresses stay.
  EXPECT_EQ(host.caption(Component::label2), "BRASK");
  EXPECT_EQ(host.caption(Component::Edit3), "127.0.0.1");
  // No caption keeps a Russian letter.
  for (const ComponentLayout& row : formLayout()) {
    // In UTF-8 each byte of a Cyrillic letter is 0x80 or more. The cast matters because where char
    // is signed such a byte is negative, and the comparison would then never be true.
    for (const char c : host.caption(row.component))
      EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80) << row.caption;
  }
  // The status is handed over in Russian and translated on its way to the screen, with the address
  // carried across unchanged.
  game.form->showNetworkStatus("соединено с 10.0.0.7");
  EXPECT_EQ(host.caption(Component::NetStatus), "connected to 10.0.0.7");

  startDuel(game);
  // Setting the health to zero does nothing by itself; the next tick notices it, ends the match
  // and opens the box.
  game.world.playerHealth = 0;
  game.tick(2000);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "You died");
}

// Follows the options through a full round: open, edit, save, reopen, save again. The numbers
// travel as text in the edit boxes, so the test also shows that what the panel writes can be read
// back as the same value.
TEST(Options, ThePanelShowsChangesAndKeepsTheOptions) {
  TestGame game;
  ASSERT_TRUE(game.started);
  KeptOptions store;
  game.form->useOptions(GameOptions{}, &store);
  ScriptedHost& host = game.host;
  TForm1& form = *game.form;

  form.OptionsButtonClick();
  EXPECT_TRUE(host.visible(Component::OptionsPanel));
  EXPECT_EQ(host.caption(Component::SensitivityEdit), "1");
  EXPECT_EQ(host.caption(Component::VolumeEdit), "100");
  EXPECT_EQ(host.caption(Component::WindowEdit), "");

  host.setCaption(Component::SensitivityEdit, "2.5");
  host.setCaption(Component::VolumeEdit, "40");
  host.setCaption(Component::WindowEdit, "1001x701");
  form.InvertButtonClick();
  EXPECT_EQ(host.caption(Component::InvertButton), "инверсия: да");
  // The switch shows the new language at once on its own button; the rest of the form is checked
  // for English only after the save.
  form.LanguageButtonClick();
  EXPECT_EQ(host.caption(Component::LanguageButton), "language: English");
  form.OptionsSaveClick();

  EXPECT_FALSE(host.visible(Component::OptionsPanel));
  ASSERT_EQ(store.saved.size(), 1u);
  const GameOptions& kept = store.saved[0];
  EXPECT_EQ(kept.mouseSensitivity, 2.5);
  EXPECT_TRUE(kept.invertLook);
  EXPECT_EQ(kept.volumePercent, 40);
  EXPECT_EQ(kept.language, CaptionLanguage::English);
  EXPECT_EQ(kept.window, (WindowSize{1001, 701}));
  // Saving must do two things, write to the store and put the values to work. These lines check
  // the running game, the ones above the store.
  EXPECT_EQ(game.world.mouseSensitivity, 2.5);
  EXPECT_TRUE(game.world.invertLook);
  EXPECT_EQ(host.caption(Component::Button3), "meat");
  EXPECT_EQ(host.caption(Component::InvertButton), "invert look: yes");

  // An empty size is the whole screen; the panel shows what is in use.
  form.OptionsButtonClick();
  EXPECT_EQ(host.caption(Component::SensitivityEdit), "2.5");
  EXPECT_EQ(host.caption(Component::VolumeEdit), "40");
  host.setCaption(Component::WindowEdit, "");
  // There are two languages, so one more click turns English back to Russian. Sensitivity and
  // volume are not touched this time and must come through the second save as 2.5 and 40.
  form.LanguageButtonClick();
  form.OptionsSaveClick();
  ASSERT_EQ(store.saved.size(), 2u);
  EXPECT_EQ(store.saved[1].mouseSensitivity, 2.5);
  EXPECT_EQ(store.saved[1].volumePercent, 40);
  EXPECT_FALSE(store.saved[1].window);
  EXPECT_EQ(host.caption(Component::Button3), "мясо");
}

// The listener is set before the options are handed over, because it is that hand-over which
// passes on the first value. Its list therefore starts with exactly one entry, the automatic
// scale.
TEST(Options, TheRenderScaleSwitchStepsThroughItsChoicesAndReachesTheDrawingSide) {
  TestGame game;
  ASSERT_TRUE(game.started);
  KeptOptions store;
  std::vector<int32_t> heard;
  game.form->useRenderScaler([&](int32_t choice) { heard.push_back(choice); });
  game.form->useOptions(GameOptions{}, &store);
  ASSERT_EQ(heard, std::vector<int32_t>{kAutoRenderScale});
  TForm1& form = *game.form;
  form.OptionsButtonClick();
  EXPECT_EQ(game.host.caption(Component::RenderScaleButton), "качество: авто");
  // Six clicks go once round the four choices and on to 75, which proves that the switch wraps and
  // leaves it on a value other than the default for the save below.
  for (const char* shown : {"качество: 100 %", "качество: 75 %", "качество: 50 %", "качество: авто",
                            "качество: 100 %", "качество: 75 %"}) {
    form.RenderScaleButtonClick();
    EXPECT_EQ(game.host.caption(Component::RenderScaleButton), shown);
  }
  // Only a save puts it into effect and keeps it.
  EXPECT_EQ(heard.size(), 1u);
  form.OptionsSaveClick();
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].renderScale, 75);
  EXPECT_EQ(heard.back(), 75);
  form.OptionsButtonClick();
  form.LanguageButtonClick();
  form.OptionsSaveClick();
  EXPECT_EQ(game.host.caption(Component::RenderScaleButton), "render scale: 75 %");
}

// Works as the render scale does: each click changes only the label, and the save passes the pace
// on. Five clicks end on 33, which is stored as kTickFramePace.
TEST(Options, TheFramesSwitchStepsThroughItsPacesAndReachesTheDrawingSide) {
  TestGame game;
  ASSERT_TRUE(game.started);
  KeptOptions store;
  std::vector<int32_t> heard;
  game.form->useFramePacer([&](int32_t pace) { heard.push_back(pace); });
  game.form->useOptions(GameOptions{}, &store);
  ASSERT_EQ(heard, std::vector<int32_t>{kScreenFramePace});
  TForm1& form = *game.form;
  form.OptionsButtonClick();
  EXPECT_EQ(game.host.caption(Component::FramePaceButton), "кадры: экран");
  for (const char* shown : {"кадры: 33", "кадры: 60", "кадры: 120", "кадры: экран", "кадры: 33"}) {
    form.FramePaceButtonClick();
    EXPECT_EQ(game.host.caption(Component::FramePaceButton), shown);
  }
  EXPECT_EQ(heard.size(), 1u);
  form.OptionsSaveClick();
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].framePace, kTickFramePace);
  EXPECT_EQ(heard.back(), kTickFramePace);
  form.OptionsButtonClick();
  // One click from the saved 33 leads to 60, so the switch goes on from the value in use and not
  // from the start of its list.
  form.FramePaceButtonClick();
  form.LanguageButtonClick();
  form.OptionsSaveClick();
  EXPECT_EQ(game.host.caption(Component::FramePaceButton), "frames: 60");
  // What is written for a pace must be read back as the same pace. The refused texts show how
  // strict the reading is: a number that is no choice, the Russian label, a capital letter and a
  // trailing space all fail.
  for (int32_t pace : kChoosableFramePaces) EXPECT_EQ(parseFramePace(framePaceText(pace)), pace);
  for (const char* bad : {"", "30", "экран", "Screen", "60 "}) EXPECT_FALSE(parseFramePace(bad));
}

// The panel closes without keeping what it shows: by its cancel button, or when a match starts
// while it is open. Reopened, it shows the options in use.
TEST(Options, ThePanelClosesWithoutKeepingByCancelOrWhenAMatchStarts) {
  for (const bool byMatch : {false, true}) {
    SCOPED_TRACE(byMatch ? "a match started" : "cancel");
    TestGame game;
    ASSERT_TRUE(game.started);
    KeptOptions store;
    game.form->useOptions(GameOptions{}, &store);
    ScriptedHost& host = game.host;
    TForm1& form = *game.form;
    form.OptionsButtonClick();
    host.setCaption(Component::SensitivityEdit, "2.5");
    form.InvertButtonClick();
    form.LanguageButtonClick();
    if (byMatch) {
      form.Button1Click();
      form.Panel1Click();
      EXPECT_TRUE(game.world.matchRunning);
    } else {
      form.OptionsCancelClick();
    }
    EXPECT_FALSE(host.visible(Component::OptionsPanel));
    EXPECT_TRUE(store.saved.empty());
    EXPECT_EQ(form.options(), GameOptions{});
    EXPECT_EQ(game.world.mouseSensitivity, 1.0);
    EXPECT_FALSE(game.world.invertLook);
    EXPECT_EQ(host.caption(Component::Button3), "мясо");
    // Brings the menu back after the case in which a match was started; after a cancel there is no
    // match to leave and the call changes nothing the test looks at.
    form.leaveMatch();
    form.OptionsButtonClick();
    EXPECT_EQ(host.caption(Component::SensitivityEdit), "1");
    EXPECT_EQ(host.caption(Component::InvertButton), "инверсия: нет");
    EXPECT_EQ(host.caption(Component::LanguageButton), "язык: русский");
  }
}

// One typed text with the verdict of both parsers, since the same text may suit one field and not
// the other: 100 is a good volume but far too high a sensitivity.
struct NumberCase {
  const char* text;
  bool sensitivityOk;
  bool volumeOk;
};

// Sensitivity takes 0.1 to 10, ends included, and volume whole numbers from 0 to 100. So "10,5"
// fails twice: read as 10.5 it is above 10, and it is not whole. "nan" needs its own case because
// it compares false with both limits, so a test for too small or too large alone would let it in.
TEST(Options, TypedValuesOutOfRangeOrNotNumbersAreRefused) {
  for (const NumberCase& c : {NumberCase{"1", true, true},
                              {"0.1", true, false},
                              {"10", true, true},
                              {"0.05", false, false},
                              {"11", false, true},
                              {"100", false, true},
                              {"101", false, false},
                              {"-1", false, false},
                              {"", false, false},
                              {"2x", false, false},
                              {"nan", false, false},
                              {" 3 ", true, true},
                              {"2,5", true, false},  // the decimal comma
                              {"2,5,5", false, false},
                              {"10,5", false, false}}) {
    EXPECT_EQ(parseMouseSensitivity(c.text).has_value(), c.sensitivityOk) << c.text;
    EXPECT_EQ(parseVolumePercent(c.text).has_value(), c.volumeOk) << c.text;
  }
}

// What the panel cannot take is refused with a box that names the field and what it takes; nothing
// is kept, not even the fields that could be read, and the panel stays open to mend it.
TEST(Options, AValueThatCannotBeTakenIsRefusedWithABoxAndNothingIsKept) {
  const char* const kSensitivity[] = {"мышь: число от 0.1 до 10", "mouse: a number from 0.1 to 10"};
  const char* const kVolume[] = {"громкость: целое число от 0 до 100",
                                 "volume: a whole number from 0 to 100"};
  const char* const kWindow[] = {
      "окно ШxВ: размер вроде 1001x701 (стороны от 1 до 32767) или пусто - весь экран",
      "window WxH: a size such as 1001x701 (sides from 1 to 32767), or empty for the whole screen"};
  const struct {
    Component edit;
    const char* typed;
    const char* const* says;  // in Russian, then in English
  } kCases[] = {
      {Component::SensitivityEdit, "25", kSensitivity},
      {Component::SensitivityEdit, "0.05", kSensitivity},
      {Component::SensitivityEdit, "fast", kSensitivity},
      {Component::SensitivityEdit, "", kSensitivity},
      {Component::VolumeEdit, "150", kVolume},
      {Component::VolumeEdit, "-1", kVolume},
      {Component::VolumeEdit, "50,5", kVolume},
      {Component::WindowEdit, "abc", kWindow},
      {Component::WindowEdit, "1001x0", kWindow},
      {Component::WindowEdit, "40000x700", kWindow},
  };
  for (const auto& c : kCases) {
    for (const CaptionLanguage language : {CaptionLanguage::Russian, CaptionLanguage::English}) {
      SCOPED_TRACE(std::string(c.typed) + (language == CaptionLanguage::English ? " en" : " ru"));
      TestGame game;
      ASSERT_TRUE(game.started);
      KeptOptions store;
      // Kept to compare with after the refusal: the options in use must still equal it, language
      // included.
      GameOptions before;
      before.language = language;
      game.form->useOptions(before, &store);
      ScriptedHost& host = game.host;
      TForm1& form = *game.form;
      form.OptionsButtonClick();
      // Good values in the other fields, and a switch flipped: none of them is kept either.
      host.setCaption(Component::SensitivityEdit, "3");
      host.setCaption(Component::VolumeEdit, "40");
      host.setCaption(Component::WindowEdit, "1001x701");
      form.InvertButtonClick();
      // Typed last, so that it replaces the good value in its own field only. The other two fields
      // stay readable, and the single box must name the one that is wrong.
      host.setCaption(c.edit, c.typed);
      form.OptionsSaveClick();
      ASSERT_EQ(host.boxes.size(), 1u);
      const bool english = language == CaptionLanguage::English;
      EXPECT_EQ(host.boxes[0].text, c.says[english ? 1 : 0]);
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the text begins with the box's caption and a colon, as "mouse: a number from 0.1 to 10"
      // does under the caption "mouse".
      EXPECT_EQ(host.boxes[0].text.rfind(host.boxes[0].caption + ": ", 0), 0u);
      EXPECT_TRUE(host.visible(Component::OptionsPanel));
      EXPECT_TRUE(store.saved.empty());
      EXPECT_EQ(form.options(), before);
      EXPECT_EQ(game.world.mouseSensitivity, 1.0);
      EXPECT_FALSE(game.world.invertLook);
    }
  }
}

// Goes through the panel rather than the parser alone: no box appears, and both the store and the
// running game get 2.5.
TEST(Options, ADecimalCommaIsReadAsAPoint) {
  TestGame game;
  ASSERT_TRUE(game.started);
  KeptOptions store;
  game.form->useOptions(GameOptions{}, &store);
  game.form->OptionsButtonClick();
  game.host.setCaption(Component::SensitivityEdit, "2,5");
  game.form->OptionsSaveClick();
  EXPECT_TRUE(game.host.boxes.empty());
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].mouseSensitivity, 2.5);
  EXPECT_EQ(game.world.mouseSensitivity, 2.5);
}

// An empty set of start options must leave the stored ones exactly as they were. Each start option
// that is given replaces its stored counterpart, so the window becomes 1001 x 701 and not 800 x
// 600.
TEST(Options, TheCommandLineWinsForThisRun) {
  GameOptions stored;
  stored.window = WindowSize{800, 600};
  StartOptions start;
  EXPECT_EQ(withStartOptions(stored, start), stored);
  start.windowed = WindowSize{1001, 701};
  start.language = CaptionLanguage::English;
  start.renderScale = 50;
  const GameOptions run = withStartOptions(stored, start);
  EXPECT_EQ(run.window, (WindowSize{1001, 701}));
  EXPECT_EQ(run.language, CaptionLanguage::English);
  EXPECT_EQ(run.renderScale, 50);
}

// Takes any byte outside ASCII as Russian, which is enough for these texts but would also count a
// typographic dash or an accented letter.
bool hasRussian(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

TEST(Texts, EveryRussianCaptionOfTheFormHasItsEnglish) {
  for (const ComponentLayout& row : formLayout()) {
    // The language switch names each language in its own words.
    if (row.component == Component::LanguageButton) continue;
    const std::string caption = row.caption;
    if (hasRussian(caption)) {
      EXPECT_FALSE(hasRussian(inLanguage(caption, CaptionLanguage::English))) << caption;
    }
  }
  // The rest pins the rules of translation: Russian comes back untouched, a text with no
  // translation is returned as it is, and a number or address inside a sentence is carried over.
  // In the demo message only the Russian opening changes, and the English reason after the colon
  // stays.
  EXPECT_EQ(inLanguage("мясо", CaptionLanguage::Russian), "мясо");
  EXPECT_EQ(inLanguage("BRASK", CaptionLanguage::English), "BRASK");
  EXPECT_EQ(inLanguage("порт 13666 занят", CaptionLanguage::English), "port 13666 is in use");
  EXPECT_EQ(inLanguage("игрок 10.0.0.2 отключился", CaptionLanguage::English),
            "player 10.0.0.2 left");
  EXPECT_EQ(inLanguage("ещё не записано ни одного матча", CaptionLanguage::English),
            "no match has been recorded yet");
  EXPECT_EQ(inLanguage("повтор не проиграть: it is cut short", CaptionLanguage::English),
            "the demo cannot be played: it is cut short");
}

// Every status line the network code writes, with an address in it, reads wholly in English.
TEST(Texts, EveryNetworkStatusLineHasNoRussianLeftInEnglish) {
  // Whole sentences are compared, so a half-translated line fails. The three that open with
  // "соединение с" differ only after the address, and the refusal holds two addresses that must
  // keep their places.
  const struct {
    const char* russian;
    const char* english;
  } kCases[] = {
      {"10.0.0.2: нет ответа", "10.0.0.2: no answer"},
      {"10.0.0.2: соединение отклонено", "10.0.0.2: connection refused"},
      {"10.0.0.2: адрес не найден", "10.0.0.2: address not found"},
      {"соединено с 10.0.0.2", "connected to 10.0.0.2"},
      {"соединение с 10.0.0.2...", "connection to 10.0.0.2..."},
      {"соединение с 10.0.0.2 закрыто", "connection to 10.0.0.2 closed"},
      {"соединение с 10.0.0.2 потеряно", "connection to 10.0.0.2 lost"},
      {"сервер ждёт на порту 13666", "server waiting on port 13666"},
      {"подключился игрок 10.0.0.3", "player joined: 10.0.0.3"},
      {"игрок 10.0.0.3 отклонён: идёт бой с 10.0.0.2",
       "player 10.0.0.3 refused: already fighting 10.0.0.2"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(inLanguage(c.russian, CaptionLanguage::English), c.english) << c.russian;
}

}  // namespace
}  // namespace kestrane
