// Kestrane: one window, run by its message loop until it closes.
#include <QApplication>
#include <cstdlib>

#include "app/platform/game_shell.h"
#include "app/platform/quit_on_signal.h"
#include "render/platform/frame_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The OpenGL driver is unloaded at exit, before the leak checker runs; what the driver keeps
// until then would be reported with no name to tell it from ours. Kept mapped, it is named and
// its suppression applies.
void keepGraphicsDriverMapped() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  // The window, the arena's back buffer and the mouse look all count screen pixels.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // The heap keeps the memory software OpenGL draws each frame with (a process-wide setting).
  kestrane::keepFrameMemory();
  QApplication app(argc, argv);
  kestrane::GameShell shell;
  if (!shell.start()) return EXIT_FAILURE;
#if defined(__SANITIZE_ADDRESS__)
  keepGraphicsDriverMapped();
#endif
  kestrane::quitOnTerminationSignals();
  return shell.run();
}
