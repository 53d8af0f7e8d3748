// Kestrane: one window, run by its message loop until it closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/demo_file.h"
#include "app/platform/demo_folder.h"
#include "app/platform/game_shell.h"
#include "app/platform/no_display.h"
#include "app/platform/quit_on_signal.h"
#include "app/platform/settings_store.h"
#include "app/platform/timedemo.h"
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
  // Read before Qt starts: --help and --version answer with no display at all.
  const kestrane::CommandLine commandLine = kestrane::parseCommandLine(argc, argv);
  if (!commandLine.startGame) {
    std::fputs(commandLine.out.c_str(), stdout);
    std::fputs(commandLine.err.c_str(), stderr);
    return commandLine.exitStatus;
  }
  // A demo named on the command line is read before anything starts: a file that is not one
  // ends the program with a plain reason, with or without a display.
  std::optional<kestrane::Demo> demo;
  const kestrane::CommandLine& start = commandLine;
  if (start.demoFile) {
    std::string error;
    if (auto file = kestrane::openDemoFile(*start.demoFile, error))
      demo = kestrane::readDemo(std::move(file), error);
    if (!demo) {
      std::fprintf(stderr, "kestrane: %s is not a demo that can be played: %s\n",
                   start.demoFile->c_str(), error.c_str());
      return kestrane::kUsageExitStatus;
    }
  }
  // Qt aborts with no display to open; say what is missing and how to get one instead.
  if (!kestrane::displayAvailable()) {
    std::fputs(kestrane::kNoDisplayMessage, stderr);
    return EXIT_FAILURE;
  }
  // The window, the arena's back buffer and the mouse look all count screen pixels.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // The heap keeps the memory software OpenGL draws each frame with (a process-wide setting).
  kestrane::keepFrameMemory();
  // Every argument is ours and has been read; Qt gets the program's name alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  kestrane::GameShell shell;
  // The stored options, with what the command line asks for this run on top (not stored).
  kestrane::SettingsStore settings;
  kestrane::GameOptions options = kestrane::withStartOptions(settings.load(), commandLine.options);
  // A timedemo answers on the command line, and the command line speaks English in everything
  // it says, its refusals included; the window shows no words during one.
  if (start.timedemo) options.language = kestrane::CaptionLanguage::English;
  shell.form().useOptions(options, &settings);
  if (commandLine.options.port) shell.setNetPort(*commandLine.options.port);
  // A demo plays with no socket open; the network starts once it is over.
  if (!shell.start(!demo)) return EXIT_FAILURE;
#if defined(__SANITIZE_ADDRESS__)
  keepGraphicsDriverMapped();
#endif
  kestrane::quitOnTerminationSignals();
  if (demo && start.timedemo) {
    const kestrane::TimedemoResult result = kestrane::runTimedemo(shell, *demo);
    if (!result.problem.empty()) {
      std::fprintf(stderr, "kestrane: %s\n", result.problem.c_str());
      return kestrane::kUsageExitStatus;
    }
    std::printf("%s\n", kestrane::timedemoLine(result).c_str());
    return EXIT_SUCCESS;
  }
  shell.recordDemos();
  if (demo) {
    kestrane::TForm1& form = shell.form();
    form.onDemoEnded = [&shell, &form](const std::string& problem) {
      form.onDemoEnded = nullptr;
      if (!problem.empty()) form.showDemoProblem(problem);
      shell.startNetwork();
    };
    std::string error;
    if (!form.playDemo(*demo, true, error)) {
      std::fprintf(stderr, "kestrane: %s is not a demo that can be played: %s\n",
                   start.demoFile->c_str(), error.c_str());
      return kestrane::kUsageExitStatus;
    }
  }
  return shell.run();
}
