// Ending the program on a termination request (SIGTERM, SIGINT, SIGHUP: a `kill`, Ctrl-C, a
// desktop logout) the way a normal close ends it. The handlers only note the request and
// wake the program through a pipe; the program closes its windows or stops its run at the
// next safe point, so nothing is left half-written.
//
// The Firebird client library installs handlers of its own for SIGINT and SIGTERM on its
// first call, which only shut its connections down and keep the process alive. It chains to
// handlers that were there before it, so these must be installed before the library is
// first used.
#pragma once

namespace platform {

// Installs the handlers (once; later calls return the same descriptor). Returns the read end
// of the wake-up pipe: non-blocking, one byte per request.
int InstallTerminationHandlers();

// Whether a termination request arrived, and which signal it was (0 for none).
bool TerminationRequested();
int TerminationSignal();

// Reads what the pipe holds, so that a notifier on it calms down.
void DrainTerminationPipe();

}  // namespace platform
