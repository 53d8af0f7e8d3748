// The main form's layout, written once: each component with its parent, its place relative to
// the parent, its caption and whether it shows, and the two timers as the form starts them. The
// Qt window builds itself from this table, the scripted test host starts from it, and tests find
// the menu's buttons through it. Start-up then fits the form to the screen (fittedPlace).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/form_view.h"
#include "base/host.h"

namespace kestrane {

// The help panel's lines, as the memo shows them.
inline constexpr const char* kHelpText =
    "A W S D\n"
    "space - прыжок\n"
    "ctrl - векторы\n"
    "shift+q (e) - кувырки\n"
    "z - присесть\n"
    "lm- левый вектор\n"
    "lr-правый вектор\n"
    "бить с размаху мышью\n"
    "или точно попасть c lm или lr";

// The help panel's lines with the fight's keys as they are bound; kHelpText at the defaults.
std::string helpText(const KeyBindings& keys);

// The keys the game has beside the fight's, in the help panel's second column.
inline constexpr const char* kHelpKeysText =
    "esc - выйти из боя\n"
    "p - пауза\n"
    "f11 - весь экран\n"
    "ctrl+q - выход\n"
    "← → - повтор -/+10 с\n"
    "↑ ↓ - скорость повтора";

// What the arena says while a match is paused.
inline constexpr const char* kPausedText = "пауза: P или щелчок - дальше";
// What it says after a line-up is picked, until the match starts.
inline constexpr const char* kStartHintText = "щелчок по арене - начать бой";

// What a component is; the window draws each kind in its own way.
enum class ComponentKind { Form, Panel, Picture, Button, Label, Edit, Memo };

struct ComponentLayout {
  Component component;
  Component parent;  // the form's own row names the form
  ComponentKind kind;
  Bounds place;  // relative to the parent; the form's on the screen
  const char* caption;
  bool visible;
};

struct TimerLayout {
  TimerId timer;
  int32_t intervalMs;
  bool enabled;
};

// Every component, a parent before its children and, among siblings, the lower before the
// higher: the order the window creates them in.
std::span<const ComponentLayout> formLayout();
// The row of one component.
const ComponentLayout& layoutOf(Component c);
std::span<const TimerLayout> timerLayout();
const TimerLayout& layoutOf(TimerId t);

// The component that shows a health counter.
Component counterComponent(Counter counter);

// Start-up fits the form to the screen: the form and the arena fill it, the right-hand counter
// and its name go to the arena's right edge, and the menu to the middle of the form (each half
// truncated on its own). The place of `c` relative to its parent once the form is that big; the
// design place for the components start-up leaves alone.
Bounds fittedPlace(Component c, int32_t formWidth, int32_t formHeight);
// The components start-up moves, in the order it moves them (the form itself comes first).
std::span<const Component> fittedComponents();
// Where `c` lies on a screen of that size once start-up has fitted the form to it.
Bounds fittedScreenPlace(Component c, int32_t screenWidth, int32_t screenHeight);

// The smallest form that shows the whole menu with the counters above it.
Size minimumFormSize();

}  // namespace kestrane
