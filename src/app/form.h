// The main form's behaviour: start-up, the frame clock, the volley clock, the menu, the arena
// click and the network panel. The platform's window forwards its events here.
//
// The form sits between two ports. The game's rules get the narrow host (base/host.h): input,
// the clock, the counters and the box that ends a match. The form alone reaches the window's
// components and timers (FormView), and mirrors into them what the rules decide: whether a
// match runs (World::matchRunning drives the frame clock and the menu) and the volley clock's
// period.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/form_view.h"
#include "app/options.h"
#include "base/host.h"
#include "base/socket.h"
#include "base/world.h"

namespace kestrane {

// Makes the device on the arena panel's surface; null when it cannot.
using DeviceFactory = std::function<std::unique_ptr<GraphicsDevice>(int32_t width, int32_t height)>;

class TForm1 : public SocketEvents {
 public:
  // `host` and `view` are the window's two ports (one object on every platform so far). The
  // world's rules are given `host` with its end-of-match box framed by the form; see RulesHost.
  TForm1(World& world, Host& host, FormView& view, DeviceFactory deviceFactory);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The player's options, before start-up: the window, the look, the volume, the language.
  // `store`, when given, keeps what the options panel saves.
  void useOptions(const GameOptions& options, OptionsStore* store = nullptr);
  const GameOptions& options() const { return options_; }

  // Returns false when start-up could not make the graphics device; the error box has been shown
  // and the caller should end the program.
  bool FormCreate();
  void FormDestroy();

  void Timer1Timer();
  void Timer2Timer();
  void Panel1Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();

  // Esc: leaves a running match with no result, as the end of a match does but with no box. A
  // network connection stays open. Between matches it shows the menu again if a mode button hid
  // it; on the menu it does nothing.
  void leaveMatch();

  // P: pauses a match against the computer (no tick and no volley runs, the pointer is the
  // player's, the arena says so), and P again, or a click on the arena, goes on. A network duel
  // does not pause: the peer's match goes on.
  void pauseKey();
  bool paused() const { return paused_; }

  // F11: the whole screen, or back to a window (the one asked for, or the form's own size).
  void fullScreenKey();
  // How the platform gives the device's surface a new size (the window system's side of F11).
  void useDeviceResizer(std::function<void(int32_t width, int32_t height)> resize) {
    resizeDevice_ = std::move(resize);
  }

  // The options panel: open it, flip the inverted look or the language, keep what it shows.
  void OptionsButtonClick();
  void InvertButtonClick();
  void LanguageButtonClick();
  void OptionsSaveClick();
  // Closes the panel; what it shows is forgotten.
  void OptionsCancelClick();

  // Part of the arena was uncovered (the menu hidden, a box closed). A match draws it again
  // within a tick; between matches the arena is cleared at once to its look before any match,
  // so that what covered it does not stay on the screen.
  void redrawArena();

  // Network panel and socket events.
  void Button7Click();
  void Button8Click();
  void Button9Click();
  // Data has arrived on the client's connection, or on one the server accepted.
  void ClientSocket1Read(SocketConnection& socket) override;
  void ServerSocket1ClientRead(SocketConnection& socket) override;
  // What the connection is doing, on the network panel's status line.
  void showNetworkStatus(const std::string& text) override;

  World& world() { return w_; }

 private:
  // The host the rules see: the window's own, except that its box, which the rules open only to
  // end a match, is framed by the form as endMatch frames its own.
  class RulesHost : public Host {
   public:
    RulesHost(TForm1& form, Host& host) : form_(form), host_(host) {}
    bool keyDown(Key key) override { return host_.keyDown(key); }
    Point cursorPos() override { return host_.cursorPos(); }
    void setCursorPos(Point arena) override { host_.setCursorPos(arena); }
    uint32_t tickCount() override { return host_.tickCount(); }
    void setCounterText(Counter counter, const std::string& text) override {
      host_.setCounterText(counter, text);
    }
    void messageBox(const std::string& text, const std::string& caption) override {
      form_.endMatch(text, caption, [] {});
    }

   private:
    TForm1& form_;
    Host& host_;
  };

  // Ends the match from inside a tick with a box. The frame clock stops before the box opens, so
  // that no tick runs while it is open (the sockets are still served); once it is closed `reset`
  // runs, and then the menu comes back.
  void endMatch(const std::string& text, const std::string& caption,
                const std::function<void()>& reset);
  // The device on Panel1's surface, or the error box.
  bool startDevice();
  void prepareNetworkMatch(int32_t mode, Component button);
  // Marks the line-up the next arena click starts on the menu; the arena's network status line
  // shows only while that is a network match.
  void markLineUp(Component button);
  // The arena panel's size now.
  Size arenaSize();
  // A text of the game's in the chosen language.
  std::string inChosenLanguage(const std::string& russian) const;
  // Puts the options into effect: the look, the captions, and the volume (at start only when it
  // is not the full volume, so that the default start makes no call the game never made).
  void applyOptions(bool atStart);
  // The options panel's two switches, as `pending` has them.
  void showOptionSwitches(const GameOptions& pending);

  World& w_;
  Host& host_;
  FormView& view_;
  RulesHost rulesHost_;
  DeviceFactory deviceFactory_;
  GameOptions options_;
  GameOptions pendingOptions_;
  OptionsStore* optionsStore_ = nullptr;
  // Ends a pause; the clocks start again only when the match goes on.
  void endPause(bool goOn);
  bool paused_ = false;
  bool volleyWasRunning_ = false;
  // Places the form (full screen or a window) and fits the arena, the HUD and the menu to it.
  void placeForm();
  bool fullScreen_ = true;
  std::optional<WindowSize> windowSize_;  // the window asked for, fitted to the screen
  std::function<void(int32_t, int32_t)> resizeDevice_;
};

// A window of the size asked for, but never smaller than the menu nor larger than the screen
// (the screen wins when both cannot hold).
WindowSize fittedWindow(WindowSize asked, int32_t screenWidth, int32_t screenHeight);

// The game's projection for a picture of that size.
void setProjection(GraphicsDevice& device, int32_t width, int32_t height);

// The device with the game's projection and lighting off; false on failure.
bool createDevice(World& w, const DeviceFactory& factory, int32_t width, int32_t height);

// The sounds: the collection, its listener and the four items.
void createSounds(World& w);

}  // namespace kestrane
