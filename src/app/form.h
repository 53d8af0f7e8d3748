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
#include <string>

#include "app/form_view.h"
#include "app/options.h"
#include "base/host.h"
#include "base/socket.h"
#include "base/world.h"
#include "net/lan_discovery.h"

namespace kestrane {

// Makes the device on the arena panel's surface; null when it cannot.
using DeviceFactory = std::function<std::unique_ptr<GraphicsDevice>(int32_t width, int32_t height)>;

class TForm1 : public SocketEvents, public LanEvents {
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

  // The options panel: open it, flip the inverted look or the language, keep what it shows.
  void OptionsButtonClick();
  void InvertButtonClick();
  void LanguageButtonClick();
  void OptionsSaveClick();

  // Network panel and socket events.
  void Button7Click();
  void Button8Click();
  void Button9Click();
  // "отмена": stops hosting, abandons a connection attempt or closes the duel's connection.
  void Button10Click();
  // Data has arrived on the client's connection, or on one the server accepted.
  void ClientSocket1Read(SocketConnection& socket) override;
  void ServerSocket1ClientRead(SocketConnection& socket) override;
  // What the connection is doing, on the network panel's status line.
  void showNetworkStatus(const std::string& text) override;
  // The duel's connection closed: a match under way ends on its next tick.
  void peerConnectionClosed() override;
  // The games heard on the LAN, on the network panel's game buttons; a click on one fills
  // "адрес сервера" with its address.
  void showLanGames(const std::vector<LanGame>& games) override;
  void LanGameClick(int index);
  void LanGame1Click() { LanGameClick(0); }
  void LanGame2Click() { LanGameClick(1); }
  void LanGame3Click() { LanGameClick(2); }
  // "ваш адрес": this machine's addresses, for the server's player to read out.
  void showOwnAddresses(const std::string& addresses);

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
  std::vector<LanGame> lanGames_;  // as the game buttons show them
};

// The device with the game's projection and lighting off; false on failure.
bool createDevice(World& w, const DeviceFactory& factory, int32_t width, int32_t height);

// The sounds: the collection, its listener and the four items.
void createSounds(World& w);

}  // namespace kestrane
