// Where the running program lives, from the kernel's /proc/self/exe link: the one answer
// that holds whatever the working directory and however the program was started.
#include "platform/Executable.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
  // /proc/self/exe is the kernel's own answer; argv[0] may be relative or a link.
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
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
