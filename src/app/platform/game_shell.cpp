#include "app/platform/game_shell.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <ctime>

#include "app/platform/demo_folder.h"
#include "audio/platform/openal_backend.h"
#include "base/log.h"
#include "game/player.h"
#include "net/platform/qt_discovery.h"
#include "net/platform/qt_network.h"
#include "render/platform/drawing_priority.h"
#include "render/platform/gl_device.h"
#include "render/platform/gl_window.h"
#include "render/platform/render_thread.h"

namespace kestrane {

GameShell::GameShell()
    : files_(findDataRoot()),
      meshImporter_(meshReaderPath()),
      meshReader_(meshImporter_),
      audio_(createOpenAlBackend(&files_)),
      window_(files_.path("title.jpg")),
      host_(window_),
      form_(world_, host_, host_,
            [this](int32_t width, int32_t height) -> std::unique_ptr<GraphicsDevice> {
              // The device draws into the arena's native window, which exists once it is shown.
              window_.showForGame();
              std::unique_ptr<GlDevice> device;
              bool threaded = false;
              // The driver starts its rasteriser threads with the first OpenGL context, which
              // may be the one made to ask whether another thread can draw.
              const std::set<int> driverThreads = threadsStartedBy([&] {
                threaded = QOpenGLContext::supportsThreadedOpenGL();
                device = GlDevice::create(window_.glWindow(), width, height);
              });
              if (!device || !threaded) return device;
              // They draw for the render thread, so they yield to the window's thread as it does.
              yieldThreads(driverThreads);
              // The tick records its frames; a thread of their own draws them.
              renderer_ = std::make_unique<RenderThread>(std::move(device));
              renderer_->setRenderScale(form_.options().renderScale);
              renderer_->setFramePace(form_.options().framePace);
              if (const QScreen* screen = window_.glWindow().screen())
                renderer_->setScreenRefresh(screen->refreshRate());
              return renderer_->makeRecorder([this] { return lookIsLive(); });
            }) {
  // The tick and a peer's answer run on this thread: they take a core the moment they are due.
  answerAtOnce();
  world_.files = &files_;
  world_.meshReader = &meshReader_;
  world_.audio = audio_.get();
  form_.useDeviceResizer([this](int32_t width, int32_t height) {
    if (renderer_) {
      renderer_->resize(width, height);
    } else if (GlDevice* device = directDevice()) {
      device->resize(width, height);
      device->setWindowState(window_.glWindow().state());
    }
  });
  // The render thread hears of the window's changes itself; a device the tick draws on directly
  // hears of them from here.
  QObject::connect(&window_.glWindow(), &GlWindow::stateChanged, &window_.glWindow(), [this] {
    if (GlDevice* device = directDevice()) device->setWindowState(window_.glWindow().state());
  });
  form_.useRenderScaler([this](int32_t choice) {
    if (renderer_) renderer_->setRenderScale(choice);
  });
  form_.useFramePacer([this](int32_t pace) {
    if (renderer_) renderer_->setFramePace(pace);
  });
  // The pointer's motion turns the pictures drawn before the next tick takes it.
  pointerWatch_ = std::make_unique<PointerWatch>([this] {
    if (renderer_ && lookIsLive())
      renderer_->lookTurned(lookSinceTick(world_, host_.cursorPos(), form_.arenaSize()));
  });
  QCoreApplication::instance()->installEventFilter(pointerWatch_.get());
  // Leaving a match answers at once: the key is not a rule's polled input.
  host_.onEscape = [this] {
    if (started_) form_.leaveMatch();
  };
  host_.onPause = [this] {
    if (started_) form_.pauseKey();
  };
  host_.onFullScreen = [this] {
    if (started_) form_.fullScreenKey();
  };
  host_.onPlaybackKey = [this](PlaybackKey key) {
    return started_ && form_.demos().controlKey(key);
  };
  host_.onQuit = [this](bool leftCtrl) {
    if (form_.quitKeyQuits(leftCtrl)) QApplication::closeAllWindows();
  };
}

GameShell::~GameShell() {
  discovery_.reset();
  network_.reset();
  destroyForm();
}

bool GameShell::start(bool network) {
  if (!form_.FormCreate()) return false;
  started_ = true;
  if (network) startNetwork();
  window_.showForGame();
  // A window keeps the size its layout was fitted to.
  if (form_.options().window) window_.setFixedSize(window_.size());
  window_.attach(&form_);
  return true;
}

void GameShell::startNetwork() {
  if (network_) return;
  network_ = std::make_unique<QtNetwork>(world_, form_, nullptr, netPort_);
  DiscoverySetup lan;
  lan.tcpPort = netPort_;
  discovery_ = std::make_unique<QtLanDiscovery>(world_, form_, lan);
  form_.showOwnAddresses(addressLine(QtNetwork::lanAddresses(), netPort_));
}

void GameShell::recordDemos() {
  const std::filesystem::path folder = demoFolder();
  form_.demos().setLastDemo(newestDemo(folder));
  form_.demos().recordInto(
      [folder](const DemoHeader& header) {
        std::string error;
        std::unique_ptr<DemoOutput> output = openDemoOutput(folder, header, error);
        if (!output) logLine("the match's demo is not kept: " + error);
        return output;
      },
      [] { return static_cast<int64_t>(std::time(nullptr)); });
}

int GameShell::run() {
  const int status = QApplication::exec();
  window_.attach(nullptr);
  destroyForm();
  return status;
}

bool GameShell::lookIsLive() {
  // A demo's look is its own, and a paused match leaves the pointer to the player.
  return world_.matchRunning && !form_.paused() && !form_.demos().playing();
}

bool GameShell::PointerWatch::eventFilter(QObject*, QEvent* event) {
  // A window that comes under the pointer hears of it as the pointer entering, not moving.
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) moved_();
  return false;
}

GlDevice* GameShell::directDevice() {
  return renderer_ ? nullptr : dynamic_cast<GlDevice*>(world_.device.get());
}

void GameShell::destroyForm() {
  if (!started_) return;
  started_ = false;
  // The game lets go of its models and its recorder first; the drawing side then frees the
  // real resources and the device.
  form_.FormClose();
  form_.FormDestroy();
  renderer_.reset();
}

}  // namespace kestrane
