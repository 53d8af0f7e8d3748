// Kestrane: one window, run by its message loop until it closes.
#include <QApplication>
#include <cstdlib>

#include "app/platform/game_shell.h"
#include "app/platform/quit_on_signal.h"

int main(int argc, char** argv) {
  // The window, the arena's back buffer and the mouse look all count screen pixels.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  kestrane::GameShell shell;
  if (!shell.start()) return EXIT_FAILURE;
  kestrane::quitOnTerminationSignals();
  return shell.run();
}
