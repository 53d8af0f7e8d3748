// The main form's behaviour: start-up, the frame clock, the volley clock, the menu, the arena
// click and the network panel. The platform's window forwards its events here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/socket.h"
#include "base/world.h"

namespace kestrane {

// Makes the device on the arena panel's surface; null when it cannot.
using DeviceFactory = std::function<std::unique_ptr<GraphicsDevice>(int32_t width, int32_t height)>;

class TForm1 : public SocketEvents {
 public:
  TForm1(World& world, DeviceFactory deviceFactory);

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

  // Network panel and socket events.
  void Button7Click();
  void Button8Click();
  void Button9Click();
  // Data has arrived on the client's connection, or on one the server accepted.
  void ClientSocket1Read(SocketConnection& socket) override;
  void ServerSocket1ClientRead(SocketConnection& socket) override;

  World& world() { return w_; }

 private:
  World& w_;
  DeviceFactory deviceFactory_;
};

// The device on Panel1 with the game's projection and lighting off; false on failure.
bool createDevice(World& w, const DeviceFactory& factory, int32_t width, int32_t height);
// createDevice with Panel1's size, and the error box when it fails.
bool startDevice(World& w, const DeviceFactory& factory);

// The sounds: the collection, its listener and the four items.
void createSounds(World& w);

}  // namespace kestrane
