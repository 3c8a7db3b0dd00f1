// Where the running program lives, from the kernel's /proc/self/exe link: the one answer
// that holds whatever the working directory and however the program was started.
#include "platform/Executable.h"

#include <unistd.h>

namespace platform {

std::string LinkTarget(const std::string& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    // readlink cuts a target at the buffer's end without saying so: one that fills the buffer
    // may be longer, so it is read again with more room.
    target.resize(target.size() * 2);
  }
}

std::string ExecutablePath() {
  // /proc/self/exe is the kernel's own answer; argv[0] may be relative or a link.
  return LinkTarget("/proc/self/exe");
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ExecutableFileName() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
