#include "support/scripted_host.h"

namespace kestrane {

ScriptedHost::ScriptedHost(int32_t screenWidth, int32_t screenHeight)
    : screen_{0, 0, screenWidth, screenHeight} {
  auto put = [&](Component c, Bounds b, std::string caption = "", bool visible = true) {
    components_[c] = {b, std::move(caption), visible};
  };
  put(Component::Form1, {255, 134, 719, 548}, "Kestrane v1.0 (prototype)");
  put(Component::Panel1, {8, 16, 689, 481});
  put(Component::edit1, {56, 0, 49, 25}, "100");
  put(Component::edit2, {544, 0, 49, 25}, "100");
  put(Component::label1, {0, 0, 57, 25}, "YSEL");
  put(Component::label2, {592, 0, 89, 25}, "BRASK");
  put(Component::Panel2, {8, 448, 689, 33}, "", false);
  put(Component::Panel3, {88, 24, 585, 417});
  put(Component::Image1, {1, 1, 583, 415});
  put(Component::Button1, {72, 8, 75, 25}, "1 на 1");
  put(Component::Button2, {72, 40, 75, 25}, "против ILVI");
  put(Component::Button3, {72, 72, 75, 25}, "мясо");
  put(Component::Button5, {72, 304, 75, 25}, "управление");
  put(Component::Button4, {72, 336, 75, 25}, "выход");
  put(Component::Panel4, {216, 8, 361, 145});
  put(Component::Memo1, {8, 8, 177, 129});
  put(Component::Button6, {288, 112, 65, 25}, "понятно");
  put(Component::Panel5, {216, 264, 361, 145});
  put(Component::Label3, {8, 16, 75, 13}, "адрес сервера");
  put(Component::Label4, {8, 48, 53, 13}, "ваш адрес");
  put(Component::Edit3, {88, 8, 121, 21}, "127.0.0.1");
  put(Component::Edit4, {88, 40, 121, 21}, "127.0.0.1");
  put(Component::Button8, {216, 8, 75, 25}, "коннект");
  put(Component::Button9, {216, 40, 75, 25}, "создать");
  put(Component::Button7, {296, 8, 57, 25}, "пингануть");
  put(Component::Button10, {280, 112, 75, 25}, "отмена");
  timers_[TimerId::Timer1] = {false, 30};
  timers_[TimerId::Timer2] = {true, 5000};
}

void ScriptedHost::messageBox(const std::string& text, const std::string& caption) {
  boxes.push_back({text, caption});
  if (onMessageBox) onMessageBox();
}

Point ScriptedHost::clientOrigin() {
  const Bounds form = components_[Component::Form1].bounds;
  return {form.left, form.top};
}

}  // namespace kestrane
