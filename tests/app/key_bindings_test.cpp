// The player's own keys: a bound key drives its action and the old one no longer does, the
// defaults are the game's own keys, and a text that cannot be used is refused with a message.
#include "app/key_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/form_layout.h"
#include "app/texts.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// Every key a window can name, with the action it did before keys could be bound.
TEST(KeyBindings, TheDefaultsAreTheGamesOwnKeys) {
  const KeyBindings defaults;
  const struct {
    const char* name;
    std::optional<Key> action;
  } kCases[] = {
      {"a", Key::A},           {"d", Key::D},
      {"e", Key::E},           {"q", Key::Q},
      {"s", Key::S},           {"w", Key::W},
      {"z", Key::Z},           {"space", Key::Space},
      {"ctrl", Key::LeftCtrl}, {"shift", Key::LeftShift},
      {"b", std::nullopt},     {"p", std::nullopt},
      {"x", std::nullopt},     {"1", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(actionOfKey(defaults, c.name), c.action) << c.name;
  EXPECT_EQ(keyBindingsText(defaults), "w s a d space z ctrl shift q e");
  EXPECT_EQ(parseKeyBindings(keyBindingsText(defaults)).bindings, defaults);
}

TEST(KeyBindings, TypedKeysAreReadOrRefusedWithAReason) {
  const struct {
    const char* typed;
    bool kept;
    const char* refusal;
  } kCases[] = {
      {"z s q d space w ctrl shift a e", true, ""},  // AZERTY
      {"  Z S Q D   SPACE W Ctrl Shift A E ", true, ""},
      {"w s a d space z ctrl shift q q", false, "клавиша q назначена двум действиям"},
      {"w w a d space z ctrl shift q e", false, "клавиша w назначена двум действиям"},
      {"w s a d space z ctrl shift q", false, "нужно 10 клавиш"},
      {"w s a d space z ctrl shift q e x", false, "нужно 10 клавиш"},
      {"", false, "нужно 10 клавиш"},
      {"w s a d space z ctrl shift q p", false, "клавиша p не подходит"},  // P pauses
      {"w s a d space z alt shift q e", false, "клавиша alt не подходит"},
      {"w s a d space z ctrl shift q ё", false, "клавиша ё не подходит"},
  };
  for (const auto& c : kCases) {
    const ParsedKeyBindings parsed = parseKeyBindings(c.typed);
    EXPECT_EQ(parsed.bindings.has_value(), c.kept) << c.typed;
    EXPECT_EQ(parsed.refusal, c.refusal) << c.typed;
  }
  EXPECT_EQ(inLanguage("клавиша q назначена двум действиям", CaptionLanguage::English),
            "key q is bound to two actions");
  EXPECT_EQ(inLanguage("клавиша p не подходит", CaptionLanguage::English), "key p cannot be bound");
  EXPECT_EQ(inLanguage("нужно 10 клавиш", CaptionLanguage::English), "10 keys are needed");
}

// The whole way: typed on the options panel, kept, and read by the window as the match plays.
TEST(KeyBindings, ABoundKeyDrivesItsActionAndTheOldKeyNoLongerDoes) {
  TestGame game;
  ASSERT_TRUE(game.started);
  TForm1& form = *game.form;
  ScriptedHost& host = game.host;
  World& w = game.world;
  EXPECT_EQ(host.bindings, KeyBindings{});

  form.OptionsButtonClick();
  EXPECT_EQ(host.caption(Component::KeysEdit), "w s a d space z ctrl shift q e");
  host.setCaption(Component::KeysEdit, "z s q d space w ctrl shift a e");
  form.OptionsSaveClick();
  EXPECT_FALSE(host.visible(Component::OptionsPanel));
  EXPECT_EQ(form.options().keys.keys[0], "z");
  EXPECT_EQ(host.bindings, form.options().keys);

  form.Button9Click();  // a server with no peer: nobody shoots or strikes
  form.Panel1Click();
  uint32_t t = 1000;
  auto walk = [&](const char* key) {
    w.player.x = 0;  // in the middle, far from any wall
    w.player.z = 0;
    game.tick(t += 30);
    const PlayerPose before = w.player;
    host.pressNamed(key);
    for (int i = 0; i < 10; ++i) game.tick(t += 30);
    host.releaseNamed(key);
    game.tick(t += 30);
    return std::abs(w.player.z - before.z) + std::abs(w.player.x - before.x);
  };
  EXPECT_GT(walk("z"), 0.1f) << "Z walks forward now";
  EXPECT_EQ(walk("w"), 0.0f) << "W crouches now: it does not walk";
  EXPECT_GT(walk("q"), 0.1f) << "Q walks left now";
  EXPECT_EQ(actionOfKey(host.bindings, "w"), Key::Z);
  EXPECT_EQ(actionOfKey(host.bindings, "a"), Key::Q);
}

TEST(KeyBindings, TwoActionsOnOneKeyAreRefusedWithAMessageAndNothingIsKept) {
  for (const CaptionLanguage language : {CaptionLanguage::Russian, CaptionLanguage::English}) {
    GameOptions options;
    options.language = language;
    TestGame game(KESTRANE_DATA_DIR, 1024, 768, &options);
    ASSERT_TRUE(game.started);
    TForm1& form = *game.form;
    ScriptedHost& host = game.host;
    form.OptionsButtonClick();
    host.setCaption(Component::KeysEdit, "w s a d space z ctrl shift q w");
    host.setCaption(Component::SensitivityEdit, "3");
    form.OptionsSaveClick();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, language == CaptionLanguage::English
                                      ? "key w is bound to two actions"
                                      : "клавиша w назначена двум действиям");
    // The panel stays open to mend it; nothing was taken.
    EXPECT_TRUE(host.visible(Component::OptionsPanel));
    EXPECT_EQ(form.options().keys, KeyBindings{});
    EXPECT_EQ(form.options().mouseSensitivity, 1.0);
    EXPECT_EQ(host.bindings, KeyBindings{});
  }
}

// Rebound keys, with what the help panel says of them.
struct Binding {
  const char* name;
  const char* keys;
  const char* help;
};

constexpr Binding kBindings[] = {
    {"Defaults", "w s a d space z ctrl shift q e",
     "A W S D\nspace - прыжок\nctrl - векторы\nshift+q (e) - кувырки\nz - присесть\n"
     "lm- левый вектор\nlr-правый вектор\nбить с размаху мышью\nили точно попасть c lm или lr"},
    {"Azerty", "z s q d space w ctrl shift a e",
     "Q Z S D\nspace - прыжок\nctrl - векторы\nshift+a (e) - кувырки\nw - присесть\n"
     "lm- левый вектор\nlr-правый вектор\nбить с размаху мышью\nили точно попасть c lm или lr"},
    {"CrouchOnCtrlLeanOnQ", "w s a d space ctrl x shift q e",
     "A W S D\nspace - прыжок\nx - векторы\nshift+q (e) - кувырки\nctrl - присесть\n"
     "lm- левый вектор\nlr-правый вектор\nбить с размаху мышью\nили точно попасть c lm или lr"},
    {"VectorsOnALetter", "w s a d 0 c v space q e",
     "A W S D\n0 - прыжок\nv - векторы\nspace+q (e) - кувырки\nc - присесть\n"
     "lm- левый вектор\nlr-правый вектор\nбить с размаху мышью\nили точно попасть c lm или lr"},
};

class Bindings : public ::testing::TestWithParam<Binding> {};

bool hasRussian(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Saved on the options panel, in either language: the help panel names the keys as bound.
TEST_P(Bindings, TheHelpPanelShowsThem) {
  for (const CaptionLanguage language : {CaptionLanguage::Russian, CaptionLanguage::English}) {
    TestGame game;
    ASSERT_TRUE(game.started);
    TForm1& form = *game.form;
    ScriptedHost& host = game.host;
    GameOptions options;
    options.language = language;
    form.useOptions(options);
    form.OptionsButtonClick();
    host.setCaption(Component::KeysEdit, GetParam().keys);
    form.OptionsSaveClick();
    ASSERT_TRUE(host.boxes.empty());
    const std::string help = host.caption(Component::Memo1);
    if (language == CaptionLanguage::Russian) {
      EXPECT_EQ(help, GetParam().help);
    } else {
      EXPECT_EQ(help, inLanguage(GetParam().help, language));
      EXPECT_FALSE(hasRussian(help)) << help;
      EXPECT_EQ(help.substr(0, help.find('\n')),
                std::string(GetParam().help).substr(0, help.find('\n')));
    }
  }
}

// Ctrl+Q asks whether the left Ctrl itself is held, whatever the keys make of it (the window
// tells: see the Qt host's test). In a running match that is the fight's; elsewhere it quits.
TEST_P(Bindings, TheLeftCtrlWithQNeverQuitsARunningMatchAndCtrlQQuitsTheMenu) {
  TestGame game;
  ASSERT_TRUE(game.started);
  TForm1& form = *game.form;
  GameOptions options;
  options.keys = *parseKeyBindings(GetParam().keys).bindings;
  form.useOptions(options);
  EXPECT_TRUE(form.quitKeyQuits(true));
  EXPECT_TRUE(form.quitKeyQuits(false));
  form.Button1Click();
  EXPECT_TRUE(form.quitKeyQuits(true));  // picked, not started
  form.Panel1Click();
  EXPECT_FALSE(form.quitKeyQuits(true));
  EXPECT_TRUE(form.quitKeyQuits(false));  // the right Ctrl is nobody's
  form.pauseKey();
  EXPECT_TRUE(form.quitKeyQuits(true));  // paused, the keys are nobody's
  form.pauseKey();
  EXPECT_FALSE(form.quitKeyQuits(true));
  form.leaveMatch();
  EXPECT_TRUE(form.quitKeyQuits(true));
}

INSTANTIATE_TEST_SUITE_P(Keys, Bindings, ::testing::ValuesIn(kBindings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bindings, AtTheDefaultsTheHelpIsTheFormsOwn) {
  EXPECT_EQ(helpText(KeyBindings{}), kHelpText);
  EXPECT_EQ(kBindings[0].help, std::string(kHelpText));
}

}  // namespace
}  // namespace kestrane
