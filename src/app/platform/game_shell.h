// The whole running game: sound, world, window, host, form and sockets, made and torn down in
// the order they depend on each other. main() and the frame-clock benchmark both run it.
#pragma once

#include <memory>

#include "app/form.h"
#include "app/platform/main_window.h"
#include "app/platform/qt_host.h"
#include "base/platform/data_folder.h"
#include "base/world.h"
#include "net/net_play.h"
#include "render/platform/mesh_reader_process.h"
#include "render/x_file.h"

namespace kestrane {

class AudioBackend;
class GlDevice;
class QtNetwork;
class QtLanDiscovery;
class RenderThread;

class GameShell {
 public:
  // Needs a QApplication. The game's files come from the working directory when it holds them,
  // else from the installation's share folder (findDataRoot).
  GameShell();
  ~GameShell();
  GameShell(const GameShell&) = delete;
  GameShell& operator=(const GameShell&) = delete;

  // Runs the form's start-up; false when there is no graphics device (the error box has been
  // shown, and the program should end). Without `network` no socket is opened until
  // startNetwork() (a demo plays first).
  bool start(bool network = true);
  void startNetwork();
  // Every match is recorded into the demo folder from now on (see demo_folder.h).
  void recordDemos();
  // The duel's TCP port (the command line's --port), before start().
  void setNetPort(uint16_t port) { netPort_ = port; }
  // The message loop until the window closes; then the form's resources are released.
  int run();

  World& world() { return world_; }
  const DataFolder& files() const { return files_; }
  TForm1& form() { return form_; }
  MainWindow& window() { return window_; }
  QtHost& host() { return host_; }
  // The thread that draws the frames; null where OpenGL cannot draw off the window's thread
  // (the tick then draws itself) or before start().
  RenderThread* renderer() { return renderer_.get(); }

 private:
  // Hears every motion of the pointer, in any of the game's windows.
  class PointerWatch : public QObject {
   public:
    explicit PointerWatch(std::function<void()> moved) : moved_(std::move(moved)) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    std::function<void()> moved_;
  };

  void destroyForm();
  // Whether the player's pointer turns the view now: a match the player plays.
  bool lookIsLive();
  // The OpenGL device when the tick draws on it itself, with no render thread; else null.
  GlDevice* directDevice();

  // First: everything after reads its files through them.
  DataFolder files_;
  MeshReaderProcess meshImporter_;
  MeshReader meshReader_;
  std::unique_ptr<AudioBackend> audio_;
  World world_;
  MainWindow window_;
  QtHost host_;
  std::unique_ptr<RenderThread> renderer_;
  TForm1 form_;
  std::unique_ptr<QtNetwork> network_;
  std::unique_ptr<QtLanDiscovery> discovery_;
  std::unique_ptr<PointerWatch> pointerWatch_;
  uint16_t netPort_ = kNetPort;
  bool started_ = false;
};

}  // namespace kestrane
