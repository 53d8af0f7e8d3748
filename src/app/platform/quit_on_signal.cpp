#include "app/platform/quit_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

namespace kestrane {

namespace {

// A signal handler may only write to a pipe; the event loop reads the other end and quits.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  const ssize_t written = write(signalPipe[1], &byte, 1);
  (void)written;
}

}  // namespace

void quitOnTerminationSignals() {
  if (signalPipe[0] >= 0 || pipe(signalPipe) != 0) return;
  for (int fd : signalPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char drain[16];
    while (read(signalPipe[0], drain, sizeof drain) > 0) {
    }
    QApplication::closeAllWindows();
    QApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace kestrane
