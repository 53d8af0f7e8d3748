/*
 * Converts between the player's typed keys and KeyBindings, and looks keys up in both directions.
 * Position is the only link: keys[i] does kBoundActions[i], so both arrays must keep the same
 * order. parseKeyBindings fills its result only after the names, the count and the repeats have
 * passed, in that order.
 */
#include "app/key_bindings.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace kestrane {

namespace {

// P pauses the match, so it cannot also be a fighting key.
constexpr char kPauseKey = 'p';

}  // namespace

bool isBindableKey(const std::string& keyName) {
  if (keyName == "space" || keyName == "ctrl" || keyName == "shift") return true;
  if (keyName.size() != 1) return false;
  const char c = keyName[0];
  // Only lower case passes, so "W" is refused here; parseKeyBindings lowers each name before
  // asking.
  return ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) && c != kPauseKey;
}

std::optional<Key> actionOfKey(const KeyBindings& bindings, const std::string& keyName) {
  for (size_t i = 0; i < kBoundActions.size(); ++i)
    if (bindings.keys[i] == keyName) return kBoundActions[i];
  return std::nullopt;
}

std::string keyOfAction(const KeyBindings& bindings, Key action) {
  for (size_t i = 0; i < kBoundActions.size(); ++i)
    if (kBoundActions[i] == action) return bindings.keys[i];
  return {};
}

std::string keyBindingsText(const KeyBindings& bindings) {
  std::string text;
  for (const std::string& key : bindings.keys) {
    if (!text.empty()) text += ' ';
    text += key;
  }
  return text;
}

ParsedKeyBindings parseKeyBindings(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> names;
  for (std::string name; in >> name;) {
    // The unsigned char matters: std::tolower is undefined for the negative values that bytes of
    // non-Latin text can have.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.push_back(name);
  }
  ParsedKeyBindings parsed;
  for (const std::string& name : names) {
    if (!isBindableKey(name)) {
      parsed.refusal = "клавиша " + name + " не подходит";
      return parsed;
    }
  }
  // Past this check the sizes are equal, which keeps the copy into the fixed array within bounds.
  if (names.size() != kBoundActions.size()) {
    parsed.refusal = "нужно " + std::to_string(kBoundActions.size()) + " клавиш";
    return parsed;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // The search starts after i, so a name never matches itself; for the last name the range is
    // empty.
    if (std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end(), names[i]) !=
        names.end()) {
      parsed.refusal = "клавиша " + names[i] + " назначена двум действиям";
      return parsed;
    }
  }
  KeyBindings bindings;
  std::copy(names.begin(), names.end(), bindings.keys.begin());
  parsed.bindings = bindings;
  return parsed;
}

}  // namespace kestrane
