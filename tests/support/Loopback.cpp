/*
 * Provides IPv4 loopback addresses and sockets for tests: a blocking client connect and a listener
 * set up by kind. The listener binds to port 0, reads back the chosen port, and listens or not.
 * The Dropping kind then fills its own backlog with non-blocking connects. Close releases the
 * filler sockets and then the listening socket; the destructor and a failed fill both call it.
 */
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fbenv {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

LoopbackListener::LoopbackListener(Kind kind) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in a = LoopbackAddress(0);
  socklen_t len = sizeof a;
  // getsockname reads back the port the system gave for port 0. Closed never listens, so requests
  // are refused. Dropping asks for a backlog of 0 so that its queue fills after a few connections.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      (kind != Kind::Closed && ::listen(fd_, kind == Kind::Dropping ? 0 : 16) != 0) ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error("loopback listener: " + why);
  }
  port_ = ntohs(a.sin_port);
  if (kind != Kind::Dropping) return;
  // Fill the queue until a connection request stays unanswered.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd p{fd, POLLOUT, 0};
    // A connect still pending after 300 ms means the queue is full, so the listener is ready.
    if (::poll(&p, 1, 300) == 0) return;
  }
  Close();
  throw std::runtime_error("loopback listener: its queue did not fill");
}

LoopbackListener::~LoopbackListener() { Close(); }

void LoopbackListener::Close() {
  for (int fd : fillers_) ::close(fd);
  fillers_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace fbenv
