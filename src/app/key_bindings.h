// The player's keys: which key on the keyboard does each action of the fight. The rules ask for
// an action by the key it has at the defaults (Key::W is "walk forward"); the window reports a
// key by its name and the bindings say which action, if any, it does. At the defaults every
// key does what it always did.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/host.h"

namespace kestrane {

// The actions a player can bind, in the order the options panel lists their keys: walk forward,
// back, left, right, jump, crouch, vectors, the roll's modifier, lean left, lean right.
inline constexpr std::array<Key, 10> kBoundActions{
    Key::W, Key::S,        Key::A,         Key::D, Key::Space,
    Key::Z, Key::LeftCtrl, Key::LeftShift, Key::Q, Key::E};

struct KeyBindings {
  // The name of each action's key, in the order of kBoundActions: a Latin letter or digit as it
  // is written on the key, "space", "ctrl" (the left one) or "shift" (the left one).
  std::array<std::string, kBoundActions.size()> keys{"w", "s",    "a",     "d", "space",
                                                     "z", "ctrl", "shift", "q", "e"};
  bool operator==(const KeyBindings&) const = default;
};

// The action a key does; nothing for a key that does none.
std::optional<Key> actionOfKey(const KeyBindings& bindings, const std::string& keyName);
// The name of the key bound to an action; empty for an action that is not in kBoundActions.
std::string keyOfAction(const KeyBindings& bindings, Key action);

// The keys as the options panel shows them: the names in order, one space apart.
std::string keyBindingsText(const KeyBindings& bindings);

// The keys as the player types them. A text that cannot be used gives no bindings and a message
// (in Russian, the game's own language) saying why: a key that cannot be bound (P pauses),
// too few or too many keys, or one key for two actions.
struct ParsedKeyBindings {
  std::optional<KeyBindings> bindings;
  std::string refusal;
};
ParsedKeyBindings parseKeyBindings(const std::string& text);

// Whether a key of that name can be bound.
bool isBindableKey(const std::string& keyName);

}  // namespace kestrane
