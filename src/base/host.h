// The host port: what the game's rules ask of the window system, and no more. Input is polled,
// the pointer is read and put back in the arena's own pixels, the clock is read, the two health
// counters are written, and a match ends with a modal box. The form's components, timers and
// layout are the form's own business (app/form_view.h).
#pragma once

#include <cstdint>
#include <string>

namespace kestrane {

enum class Key { A, D, E, Q, S, W, Z, Space, LeftCtrl, LeftShift, LeftButton, RightButton };

struct Point {
  int32_t x = 0, y = 0;
};

// A width and a height in pixels.
struct Size {
  int32_t width = 0, height = 0;
};

// The health counters at the top of the arena: the player's on the left, the opponent's on the
// right.
enum class Counter { Player, Opponent };

class Host {
 public:
  virtual ~Host() = default;

  // Polled input. The left Ctrl and left Shift keys are told apart from the right ones.
  virtual bool keyDown(Key key) = 0;
  // The pointer in pixels from the arena's top-left corner (outside it too), and moving it there.
  virtual Point cursorPos() = 0;
  virtual void setCursorPos(Point arena) = 0;
  // Milliseconds from a monotonic clock, wrapping at 2^32.
  virtual uint32_t tickCount() = 0;

  virtual void setCounterText(Counter counter, const std::string& text) = 0;

  // A modal box with one OK button; window events (the sockets among them) keep flowing while it
  // is open. The rules open it only to end a match, from inside a tick, once they have cleared
  // World::matchRunning.
  virtual void messageBox(const std::string& text, const std::string& caption) = 0;
};

}  // namespace kestrane
