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
#include <vector>

#include "app/demo_session.h"
#include "app/form_view.h"
#include "app/options.h"
#include "base/host.h"
#include "base/socket.h"
#include "base/world.h"
#include "net/lan_discovery.h"

namespace kestrane {

// Makes the device on the arena panel's surface; null when it cannot.
using DeviceFactory = std::function<std::unique_ptr<GraphicsDevice>(int32_t width, int32_t height)>;

class TForm1 : public SocketEvents, public LanEvents, private DemoStage {
 public:
  // The arena panel's size now.
  Size arenaSize() override;
  // `host` and `view` are the window's two ports (one object on every platform so far). The
  // world's rules are given the demo session as their host: `host`, recorded or answered from a
  // demo, with its end-of-match box framed by the form.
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
  // The window closes (the game quits): a match under way is left, its demo kept, and a playback
  // ends. Then FormDestroy lets go of what start-up made.
  void FormClose();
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
  // does not pause (the peer's match goes on); a playback of one does.
  void pauseKey();
  bool paused() const { return paused_; }

  // Ctrl+Q: whether it quits. In a running match the left Ctrl with Q is the fight's, whatever
  // the keys do there (vectors out while leaning, a crouch bound to ctrl): it never quits one.
  // `leftCtrl` is the left Ctrl key itself held, whatever it is bound to.
  bool quitKeyQuits(bool leftCtrl) const { return !(leftCtrl && w_.matchRunning && !paused_); }

  // F11: the whole screen, or back to a window (the one asked for, or the form's own size).
  void fullScreenKey();
  // How the platform gives the device's surface a new size (the window system's side of F11).
  void useDeviceResizer(std::function<void(int32_t width, int32_t height)> resize) {
    resizeDevice_ = std::move(resize);
  }
  // Hears the render scale in use (see render/render_scale.h) whenever the options set it.
  void useRenderScaler(std::function<void(int32_t choice)> scale) {
    scaleRender_ = std::move(scale);
  }
  // Hears the pictures a second asked for (see render/frame_blend.h) whenever the options set it.
  void useFramePacer(std::function<void(int32_t pace)> pace) { paceFrames_ = std::move(pace); }

  // The options panel: open it, flip the inverted look or the language, keep what it shows.
  void OptionsButtonClick();
  void InvertButtonClick();
  void LanguageButtonClick();
  // Steps the render scale on: auto, 100, 75, 50, auto.
  void RenderScaleButtonClick();
  // Steps the pictures a second on: 33, 60, 120, the screen's, 33.
  void FramePaceButtonClick();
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

  // Demos: the recording of every match, and playbacks. The menu's "повтор" plays the last one.
  DemoSession& demos() { return demos_; }
  void ReplayButtonClick() { demos_.replayLast(); }

 private:
  // Ends the match, from inside a tick with a box when `text` is not empty. The frame clock
  // stops before the box opens, so that no tick runs while it is open (the sockets are still
  // served); once it is closed what the end used up is set back, and then the menu comes back.
  void endMatch(MatchEnd end, const std::string& text, const std::string& caption) override;
  // What the end of a match sets back for the next: the healths, the peer's report, its watch.
  void resetAfterMatch(MatchEnd end);
  // The device on Panel1's surface, or the error box.
  bool startDevice();
  // A line-up button: the match the next arena click starts, the menu hidden.
  void pickLineUp(Component button);
  // Marks the line-up the next arena click starts on the menu; the arena's network status line
  // shows only while that is a network match.
  void markLineUp(Component button);
  // The arena panel's size now.
  // One frame tick of the rules with the arena's size the tick began with, and the click that
  // starts a match, as the rules see them.
  void rulesTick(Size arena) override;
  void startMatch() override;
  void fireVolley() override;
  void showCounters() override;
  // A text of the game's in the chosen language.
  std::string inChosenLanguage(const std::string& russian) const override;
  float volume() const override;
  // Puts the options into effect: the look, the captions, and the volume (at start only when it
  // is not the full volume, so that the default start makes no call the game never made).
  void applyOptions(bool atStart);
  // The options panel's two switches, as `pending` has them.
  void showOptionSwitches(const GameOptions& pending);

  World& w_;
  Host& host_;
  FormView& view_;
  DemoSession demos_;
  DeviceFactory deviceFactory_;
  GameOptions options_;
  GameOptions pendingOptions_;
  OptionsStore* optionsStore_ = nullptr;
  std::vector<LanGame> lanGames_;  // as the game buttons show them

  // Ends a pause; the clocks start again only when the match goes on.
  void endPause(bool goOn);
  bool paused_ = false;
  bool volleyWasRunning_ = false;
  int32_t volleyLeft_ = 0;  // what was left of the volley clock's period when the pause began
  // The volley clock's whole period while it runs what a pause left of it.
  std::optional<int32_t> volleyPeriod_;
  // The network status line as it reads now, in Russian, and as it read before it said that the
  // opponent does not answer.
  std::string networkStatus_;
  std::string statusBeforeSilence_;
  // Places the form (full screen or a window) and fits the arena, the HUD and the menu to it.
  void placeForm();
  bool fullScreen_ = true;
  std::optional<WindowSize> windowSize_;  // the window asked for, fitted to the screen
  std::function<void(int32_t, int32_t)> resizeDevice_;
  std::function<void(int32_t)> scaleRender_;
  std::function<void(int32_t)> paceFrames_;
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
