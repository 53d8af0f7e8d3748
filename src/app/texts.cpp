/*
 * Looks up English for the game's Russian texts in two constant tables, one of whole texts and one
 * of fragments. inLanguage hands Russian straight back, then tries englishOf for a whole match,
 * and goes on to the fragments when that finds nothing. Matching is by exact bytes, so a text
 * reworded or respaced where it is composed must be changed here too, or it stays Russian. The
 * functions keep no state between calls.
 */
#include "app/texts.h"

#include <string_view>

#include "app/form_layout.h"

namespace kestrane {

namespace {

// Both views refer to string literals, which last for the whole run. englishOf hands out the
// English view's data() as a C string, so that column must hold null-terminated text and never a
// slice of a longer string.
struct Text {
  std::string_view russian;
  std::string_view english;
};

// Whole texts: the captions, the help lines, the boxes and the options panel.
constexpr Text kTexts[] = {
    {"1 на 1", "1 on 1"},
    {"против ILVI", "vs ILVI"},
    {"мясо", "meat"},
    {"управление", "controls"},
    {"выход", "exit"},
    {"понятно", "got it"},
    {"адрес сервера", "server address"},
    {"ваш адрес", "your address"},
    {"коннект", "connect"},
    {"создать", "create"},
    {"пингануть", "ping"},
    {"отмена", "cancel"},
    {"Вы победили", "You won"},
    {"вы победили", "you won"},
    {"Вы сдохли", "You died"},
    {"Ошибка инициализации DirectX?", "Graphics device start failed?"},
    {"настройки", "options"},
    {"мышь", "mouse"},
    {"громкость", "volume"},
    {"окно ШxВ", "window WxH"},
    {"инверсия: нет", "invert look: no"},
    {"инверсия: да", "invert look: yes"},
    {"качество: авто", "render scale: auto"},
    {"качество: ", "render scale: "},
    {"кадры: ", "frames: "},
    {"кадры: экран", "frames: screen"},
    {"сохранить", "save"},
    {"соперник вышел", "your opponent left"},
    {"соперник не отвечает", "your opponent is not answering"},
    {"сервер остановлен", "server stopped"},
    {"сервер остановлен, соединение закрыто", "server stopped, connection closed"},
    {"повтор", "replay"},
    {kPausedText, "paused: P or a click goes on"},
    {kStartHintText, "click the arena to start"},
    {"ещё не записано ни одного матча", "no match has been recorded yet"},
    {"клавиши", "keys"},
    {kHelpKeysText,
     "esc - leave the match\n"
     "p - pause\n"
     "f11 - full screen\n"
     "ctrl+q - quit\n"
     "<- -> - replay -/+10 s\n"
     "up/down - replay speed"},
};

// Phrases of the texts that carry names, numbers or keys between them: the help with the keys as
// bound, the network status lines with addresses and ports, the options' ranges, the demos'
// problems. The longer phrase first where one holds another.
constexpr Text kPhrases[] = {
    {" - прыжок", " - jump"},
    {" - векторы", " - vectors"},
    {" - кувырки", " - rolls"},
    {" - присесть", " - crouch"},
    {"lm- левый вектор", "lm- left vector"},
    {"lr-правый вектор", "lr-right vector"},
    {"бить с размаху мышью", "swing the mouse to strike"},
    {"или точно попасть c lm или lr", "or hit true with lm or lr"},
    {"целое число от ", "a whole number from "},
    {"число от ", "a number from "},
    {"размер вроде ", "a size such as "},
    {" (стороны от ", " (sides from "},
    {") или пусто - весь экран", "), or empty for the whole screen"},
    {" до ", " to "},
    {"повтор расходится с записью с ", "the demo plays out differently from "},
    {" с: он записан другой сборкой игры или на машине другого типа",
     " s on: it was recorded by another build or on another kind of machine"},
    {"повтор не проиграть: ", "the demo cannot be played: "},
    {": соединение отклонено", ": connection refused"},
    {": адрес не найден", ": address not found"},
    {": нет ответа", ": no answer"},
    {" потеряно", " lost"},
    {"соединено с ", "connected to "},
    {"соединение с ", "connection to "},
    {" закрыто", " closed"},
    {"сервер ждёт на порту ", "server waiting on port "},
    {" занят", " is in use"},
    {"порт ", "port "},
    {"подключился игрок ", "player joined: "},
    {" отклонён: идёт бой с ", " refused: already fighting "},
    {" отключился", " left"},
    {"игрок ", "player "},
    {"подключение к ", "connecting to "},
    {" отменено", " cancelled"},
    {" (бой)", " (fighting)"},
    {": неверный адрес", ": not an address"},
    {" назначена двум действиям", " is bound to two actions"},
    {" не подходит", " cannot be bound"},
    {"клавиша ", "key "},
    {"нужно ", ""},
    {" клавиш", " keys are needed"},
    {"повтор ", "replay "},
};

}  // namespace

const char* englishOf(const std::string& russian) {
  // A linear scan in table order: the first equal row wins, so a second row with the same Russian
  // would never be reached.
  for (const Text& t : kTexts)
    if (t.russian == russian) return t.english.data();
  return nullptr;
}

std::string inLanguage(const std::string& russian, CaptionLanguage language) {
  if (language == CaptionLanguage::Russian) return russian;
  // A whole match has to come first, because several whole texts also contain phrases from the
  // second table and would otherwise be translated piecemeal.
  if (const char* english = englishOf(russian)) return english;
  std::string text = russian;
  // Phrases apply in table order, each to the result of the ones before. "порт 7777 занят" first
  // becomes "порт 7777 is in use" and then "port 7777 is in use"; "нужно 8 клавиш" loses its first
  // word and ends as "8 keys are needed".
  for (const Text& phrase : kPhrases) {
    // The search resumes after the inserted English, so a replacement is not scanned again for the
    // same phrase. An empty replacement also ends, since each pass shortens the text.
    for (size_t at = text.find(phrase.russian); at != std::string::npos;
         at = text.find(phrase.russian, at + phrase.english.size()))
      text.replace(at, phrase.russian.size(), phrase.english);
  }
  return text;
}

}  // namespace kestrane
