// The quick end: stdio flushed, then _exit. A sanitizer build ends normally instead: its
// leak check at exit needs the client library's threads stopped first (its tracer crashes on
// them), which the library's own shutdown at exit does.
#include "platform/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace platform {

void EndProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  std::exit(status);
#else
  ::_exit(status);
#endif
}

}  // namespace platform
