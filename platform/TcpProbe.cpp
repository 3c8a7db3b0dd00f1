// The probe: a non-blocking connect per address, waited for with poll.
#include "platform/TcpProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {

ProbeResult ProbeTcp(const std::string& host, const std::string& port, int milliseconds, std::string* detail) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The hints leave the family open, so IPv4 and IPv6 addresses both come back; a resolver failure
  // ends the probe before any socket is made.
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    if (detail) *detail = ::gai_strerror(rc);
    return ProbeResult::UnknownHost;
  }
  // The list is freed on every return, the early Taken included.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  // Refused stays unless some address times out; a TimedOut then stays even if later addresses
  // refuse.
  ProbeResult result = ProbeResult::Refused;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    bool taken = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    // Any other connect error leaves `taken` false, so that address counts as refused.
    if (!taken && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ready;
      // Each retry after EINTR waits the full bound again.
      while ((ready = ::poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {
      }
      if (ready == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT is reported on a failed connect too; SO_ERROR tells success from failure.
        taken = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      } else {
        // A zero return (no answer within the bound) lands here, and so does a poll failure other
        // than EINTR.
        result = ProbeResult::TimedOut;
      }
    }
    ::close(fd);
    if (taken) return ProbeResult::Taken;
  }
  return result;
}

}  // namespace platform
