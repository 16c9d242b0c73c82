#pragma once

namespace karvo {

// SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, the session ending) quit the event
// loop like the Quit item does, so a run is stopped and the user's clipboard put back
// instead of the process dying mid-run. Call once, after the application exists.
void quitOnTerminationSignals();

} // namespace karvo
