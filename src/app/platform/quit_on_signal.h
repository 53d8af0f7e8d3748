// Ends the game the normal way (the window closes, everything is released, status 0) when the
// desktop session or a terminal asks it to: SIGTERM, SIGINT or SIGHUP.
#pragma once

namespace kestrane {

// Call once, after the QApplication exists and before its event loop runs.
void quitOnTerminationSignals();

}  // namespace kestrane
