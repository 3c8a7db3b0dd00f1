// Ending the program on a termination request (SIGTERM, SIGINT, SIGHUP: a `kill`, Ctrl-C, a
// desktop logout) the way a normal close ends it. The request is noted and the program woken
// through a pipe; the program closes its windows or stops its run at the next safe point, so
// nothing is left half-written.
//
// The Firebird client library installs handlers of its own for SIGINT and SIGTERM on its
// first call. Its handler wakes a thread of the library's that shuts every connection down at
// once, while the program's own thread may still be inside a call on one of them: the
// process then crashes. So the three signals are blocked in every thread and taken by a
// watcher thread of ours with sigwait(): no handler, neither ours nor the library's, ever
// runs for them, and the library is shut down only by the normal exit, after the run has
// stopped. The mask is inherited by threads started later, so InstallTerminationHandlers must
// come first in main, before any thread (and before the client library is loaded).
#pragma once

#include <chrono>
#include <string>

namespace platform {

// Blocks the signals and starts the watcher (once; later calls return the same descriptor).
// Returns the read end of the wake-up pipe: non-blocking, one byte per request. A handler
// that notes the request stays installed as well, for a thread that was started earlier.
int InstallTerminationHandlers();

// Whether a termination request arrived, and which signal it was (0 for none).
bool TerminationRequested();
int TerminationSignal();

// Reads what the pipe holds, so that a notifier on it calms down.
void DrainTerminationPipe();

// The last resort for a program stuck inside a call that does not return (a server gone
// silent in the middle of a request): once a request has arrived and the process still runs
// `grace` later, the watcher writes `line` (when not empty) to standard error and ends the
// process with `status` at once, without exit handlers, so the client library is not shut
// down under the stuck call either.
void EndAfterGrace(std::chrono::milliseconds grace, const std::string& line, int status);

}  // namespace platform
