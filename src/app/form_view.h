// The form's own port on the window: the components by designer name, the two timers and the
// screen. The game's rules never see it; they get the narrow host (base/host.h), and the form
// mirrors what they decide (World::matchRunning, the volley clock's period) into it.
#pragma once

#include <cstdint>
#include <string>

#include "app/key_bindings.h"

namespace kestrane {

// The form's components, by designer name.
enum class Component {
  Form1, Panel1, edit1, edit2, label1, label2, Panel2, Panel3, Image1,
  Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, Button10,
  Panel4, Memo1, Panel5, Label3, Label4, Edit3, Edit4,
  NetStatus,  // one line in Panel5 saying what the network connection is doing
  // The options: the menu's button and the panel it opens, with the look's sensitivity, the
  // volume, the inverted look, the language, the window size (empty for the whole screen) and
  // the button that keeps them.
  OptionsButton, OptionsPanel, SensitivityLabel, SensitivityEdit, VolumeLabel, VolumeEdit,
  InvertButton, LanguageButton, WindowLabel, WindowEdit, OptionsSave,
  HudNetStatus,  // the same line on the arena, shown while a network match is chosen
  // The games heard on the LAN, on the network panel: a click fills "адрес сервера".
  LanGame1, LanGame2, LanGame3,
  ReplayButton,  // "повтор": plays the last match recorded
  // The options panel's button that closes it keeping nothing; what the arena says while a match
  // is paused; the help panel's second column (the keys beyond the fight's own); the options
  // panel's keys of the fight, typed in the order of the help.
  OptionsCancel, PauseLabel, HelpKeys, KeysLabel, KeysEdit,
  RenderScaleButton,  // the options panel's switch of the render scale: auto, 100, 75, 50
  FramePaceButton,    // the options panel's switch of the pictures a second: 33, 60, 120, screen
  StartHint,          // what the arena says after a pick, until the match starts: how to start
  ReplayLine,         // where a demo playing is, its length and speed (kept with its last frame)
};

enum class TimerId { Timer1, Timer2 };

struct Bounds {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class FormView {
 public:
  virtual ~FormView() = default;

  // The screen the form is on.
  virtual Bounds screenBounds() = 0;
  // Borderless and always on top.
  virtual void makeFormBorderlessOnTop() = 0;
  // An ordinary window again, of the size set next, which the player cannot change.
  virtual void makeFormFramed() = 0;
  // Closes the main form, which ends the program.
  virtual void closeForm() = 0;

  // Components: place relative to the parent, caption (or an edit box's text), visibility.
  virtual Bounds bounds(Component c) = 0;
  virtual void setBounds(Component c, const Bounds& b) = 0;
  virtual std::string caption(Component c) = 0;
  virtual void setCaption(Component c, const std::string& text) = 0;
  virtual bool visible(Component c) = 0;
  virtual void setVisible(Component c, bool visible) = 0;
  // A button shown pressed in: the menu's mark on the line-up the next arena click starts.
  virtual bool checked(Component c) = 0;
  virtual void setChecked(Component c, bool checked) = 0;

  // The keys the window reads the fight's actions from.
  virtual void setKeyBindings(const KeyBindings& bindings) = 0;

  virtual bool timerEnabled(TimerId t) = 0;
  virtual void setTimerEnabled(TimerId t, bool enabled) = 0;
  virtual int32_t timerInterval(TimerId t) = 0;
  // Setting the interval restarts a running timer's period.
  virtual void setTimerInterval(TimerId t, int32_t ms) = 0;
  // What is left of a running timer's period, in ms; -1 when it is not running.
  virtual int32_t timerRemaining(TimerId t) = 0;
};

}  // namespace kestrane
