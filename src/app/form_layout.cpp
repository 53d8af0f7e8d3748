#include "app/form_layout.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace kestrane {

namespace {

using C = Component;
using K = ComponentKind;

constexpr std::array kComponents{
    // The form is shown by the program once start-up has placed it.
    ComponentLayout{
        C::Form1, C::Form1, K::Form, {255, 134, 719, 548}, "Kestrane v1.0 (prototype)", false},
    // The arena, and the counters with their names on it.
    ComponentLayout{C::Panel1, C::Form1, K::Panel, {8, 16, 689, 481}, "", true},
    ComponentLayout{C::edit1, C::Panel1, K::Panel, {56, 0, 49, 25}, "100", true},
    ComponentLayout{C::edit2, C::Panel1, K::Panel, {544, 0, 49, 25}, "100", true},
    ComponentLayout{C::label1, C::Panel1, K::Panel, {0, 0, 57, 25}, "YSEL", true},
    ComponentLayout{C::label2, C::Panel1, K::Panel, {592, 0, 89, 25}, "BRASK", true},
    // What the connection is doing, under the player's counter, while a network match is chosen.
    ComponentLayout{C::HudNetStatus, C::Panel1, K::Panel, {0, 25, 481, 21}, "", false},
    // Says that the match is paused and how to go on; start-up puts it in the arena's middle.
    ComponentLayout{C::PauseLabel, C::Panel1, K::Panel, {0, 0, 321, 33}, kPausedText, false},
    // Says how to start the match a pick has set up, in the same place (the menu covers it).
    ComponentLayout{C::StartHint, C::Panel1, K::Panel, {0, 0, 321, 33}, kStartHintText, false},
    // Where a demo playing is, under the network status line.
    ComponentLayout{C::ReplayLine, C::Panel1, K::Panel, {0, 46, 321, 21}, "", false},
    ComponentLayout{C::Panel2, C::Form1, K::Panel, {8, 448, 689, 33}, "", false},
    // The menu: the title picture, the line-ups, the help panel and the network panel.
    ComponentLayout{C::Panel3, C::Form1, K::Panel, {88, 24, 585, 417}, "", true},
    ComponentLayout{C::Image1, C::Panel3, K::Picture, {1, 1, 583, 415}, "", true},
    ComponentLayout{C::Button1, C::Panel3, K::Button, {72, 8, 75, 25}, "1 на 1", true},
    ComponentLayout{C::Button2, C::Panel3, K::Button, {72, 40, 75, 25}, "против ILVI", true},
    ComponentLayout{C::Button3, C::Panel3, K::Button, {72, 72, 75, 25}, "мясо", true},
    ComponentLayout{C::Button5, C::Panel3, K::Button, {72, 304, 75, 25}, "управление", true},
    ComponentLayout{C::Button4, C::Panel3, K::Button, {72, 336, 75, 25}, "выход", true},
    ComponentLayout{C::Panel4, C::Panel3, K::Panel, {216, 8, 361, 145}, "", true},
    ComponentLayout{C::Memo1, C::Panel4, K::Memo, {8, 8, 177, 129}, kHelpText, true},
    ComponentLayout{C::Button6, C::Panel4, K::Button, {288, 112, 65, 25}, "понятно", true},
    ComponentLayout{C::HelpKeys, C::Panel4, K::Memo, {192, 8, 161, 97}, kHelpKeysText, true},
    ComponentLayout{C::Panel5, C::Panel3, K::Panel, {216, 264, 361, 145}, "", true},
    ComponentLayout{C::Label3, C::Panel5, K::Label, {8, 16, 75, 13}, "адрес сервера", true},
    ComponentLayout{C::Label4, C::Panel5, K::Label, {8, 48, 75, 13}, "ваш адрес", true},
    // What the connection is doing: written by the sockets, empty until a network button is used.
    ComponentLayout{C::NetStatus, C::Panel5, K::Label, {8, 84, 345, 16}, "", true},
    ComponentLayout{C::Edit3, C::Panel5, K::Edit, {88, 8, 121, 21}, "127.0.0.1", true},
    ComponentLayout{C::Edit4, C::Panel5, K::Edit, {88, 40, 121, 21}, "127.0.0.1", true},
    ComponentLayout{C::Button8, C::Panel5, K::Button, {216, 8, 75, 25}, "коннект", true},
    ComponentLayout{C::Button9, C::Panel5, K::Button, {216, 40, 75, 25}, "создать", true},
    ComponentLayout{C::Button7, C::Panel5, K::Button, {296, 8, 57, 25}, "пингануть", true},
    ComponentLayout{C::Button10, C::Panel5, K::Button, {280, 112, 75, 25}, "отмена", true},
    // Games heard on the LAN, shown as they are heard.
    ComponentLayout{C::LanGame1, C::Panel5, K::Button, {8, 112, 87, 25}, "", false},
    ComponentLayout{C::LanGame2, C::Panel5, K::Button, {98, 112, 87, 25}, "", false},
    ComponentLayout{C::LanGame3, C::Panel5, K::Button, {188, 112, 87, 25}, "", false},
    // The options: a button in the menu's free column, and a panel in the free band between the
    // help and the network panels, shown by the button.
    ComponentLayout{C::OptionsButton, C::Panel3, K::Button, {72, 272, 75, 25}, "настройки", true},
    ComponentLayout{C::OptionsPanel, C::Panel3, K::Panel, {216, 157, 361, 103}, "", false},
    ComponentLayout{C::SensitivityLabel, C::OptionsPanel, K::Label, {8, 7, 60, 13}, "мышь", true},
    ComponentLayout{C::SensitivityEdit, C::OptionsPanel, K::Edit, {88, 3, 49, 21}, "1", true},
    ComponentLayout{C::VolumeLabel, C::OptionsPanel, K::Label, {142, 7, 62, 13}, "громкость", true},
    ComponentLayout{C::VolumeEdit, C::OptionsPanel, K::Edit, {206, 3, 31, 21}, "100", true},
    ComponentLayout{
        C::FramePaceButton, C::OptionsPanel, K::Button, {240, 2, 113, 23}, "кадры: экран", true},
    ComponentLayout{
        C::InvertButton, C::OptionsPanel, K::Button, {8, 27, 113, 23}, "инверсия: нет", true},
    ComponentLayout{
        C::LanguageButton, C::OptionsPanel, K::Button, {124, 27, 113, 23}, "язык: русский", true},
    ComponentLayout{C::RenderScaleButton,
                    C::OptionsPanel,
                    K::Button,
                    {240, 27, 113, 23},
                    "качество: авто",
                    true},
    ComponentLayout{C::WindowLabel, C::OptionsPanel, K::Label, {8, 56, 75, 13}, "окно ШxВ", true},
    ComponentLayout{C::WindowEdit, C::OptionsPanel, K::Edit, {88, 52, 121, 21}, "", true},
    ComponentLayout{
        C::OptionsSave, C::OptionsPanel, K::Button, {278, 51, 75, 23}, "сохранить", true},
    ComponentLayout{
        C::OptionsCancel, C::OptionsPanel, K::Button, {214, 51, 60, 23}, "отмена", true},
    // The fight's keys, typed in the order of the help: forward, back, left, right, jump,
    // crouch, vectors, roll, lean left, lean right.
    ComponentLayout{C::KeysLabel, C::OptionsPanel, K::Label, {8, 82, 75, 13}, "клавиши", true},
    ComponentLayout{C::KeysEdit, C::OptionsPanel, K::Edit, {88, 78, 265, 21}, "", true},
    // The last match again, from the menu's free column.
    ComponentLayout{C::ReplayButton, C::Panel3, K::Button, {72, 240, 75, 25}, "повтор", true},
};

// The frame clock runs only while a match does; the volley clock always runs, and the gunman
// fires only during a match.
constexpr std::array kTimers{
    TimerLayout{TimerId::Timer1, 30, false},
    TimerLayout{TimerId::Timer2, 5000, true},
};

constexpr std::array kFitted{C::Panel1, C::label2,     C::edit2,
                             C::Panel3, C::PauseLabel, C::StartHint};

}  // namespace

std::string helpText(const KeyBindings& keys) {
  const auto key = [&](Key action) { return keyOfAction(keys, action); };
  // The walking keys as the keyboard shows its letters.
  const auto onKeyboard = [&](Key action) {
    std::string name = key(action);
    if (name.size() == 1)
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  };
  // The lines about the mouse follow the five about the keys, whatever the keys are.
  std::string_view mouseLines = kHelpText;
  for (int line = 0; line < 5; ++line) mouseLines.remove_prefix(mouseLines.find('\n') + 1);
  return onKeyboard(Key::A) + " " + onKeyboard(Key::W) + " " + onKeyboard(Key::S) + " " +
         onKeyboard(Key::D) + "\n" + key(Key::Space) + " - прыжок\n" + key(Key::LeftCtrl) +
         " - векторы\n" + key(Key::LeftShift) + "+" + key(Key::Q) + " (" + key(Key::E) +
         ") - кувырки\n" + key(Key::Z) + " - присесть\n" + std::string(mouseLines);
}

std::span<const ComponentLayout> formLayout() {
  return kComponents;
}

const ComponentLayout& layoutOf(Component c) {
  for (const ComponentLayout& row : kComponents)
    if (row.component == c) return row;
  std::abort();  // every component has its row: the layout test checks it
}

std::span<const TimerLayout> timerLayout() {
  return kTimers;
}

const TimerLayout& layoutOf(TimerId t) {
  for (const TimerLayout& row : kTimers)
    if (row.timer == t) return row;
  std::abort();
}

Component counterComponent(Counter counter) {
  return counter == Counter::Player ? C::edit1 : C::edit2;
}

std::span<const Component> fittedComponents() {
  return kFitted;
}

Bounds fittedPlace(Component c, int32_t formWidth, int32_t formHeight) {
  Bounds b = layoutOf(c).place;
  switch (c) {
    case C::Form1:
    case C::Panel1:
      return {0, 0, formWidth, formHeight};
    case C::label2:
      b.left = formWidth - b.width;
      break;
    case C::edit2:
      b.left = formWidth - b.width - layoutOf(C::label2).place.width;
      break;
    case C::Panel3:
    case C::PauseLabel:
    case C::StartHint:
      b.left = formWidth / 2 - b.width / 2;
      b.top = formHeight / 2 - b.height / 2;
      break;
    default:
      break;
  }
  return b;
}

Bounds fittedScreenPlace(Component c, int32_t screenWidth, int32_t screenHeight) {
  Bounds place = fittedPlace(c, screenWidth, screenHeight);
  for (Component at = c; at != C::Form1;) {
    at = layoutOf(at).parent;
    const Bounds parent = fittedPlace(at, screenWidth, screenHeight);
    place.left += parent.left;
    place.top += parent.top;
  }
  return place;
}

Size minimumFormSize() {
  const Bounds menu = layoutOf(C::Panel3).place;
  const int32_t counters = layoutOf(C::edit1).place.height;
  return {menu.width, menu.height + 2 * counters};
}

}  // namespace kestrane
