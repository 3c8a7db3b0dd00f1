// Ending the process once its work is done, without the exit handlers. The Firebird client
// library's handler at exit shuts its threads down and waits about 50 ms for them: as long
// as the rest of a local setup's end. A process that has closed its connections loses
// nothing by leaving them out.
#pragma once

namespace platform {

// Flushes standard output and standard error, then ends the process with `status`. A
// sanitizer build ends through the exit handlers, so that its leak check runs as it always
// does.
[[noreturn]] void EndProcess(int status);

}  // namespace platform
