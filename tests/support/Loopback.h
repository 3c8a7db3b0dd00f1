// The other end of a test's or a benchmark's connection on the loopback (127.0.0.1 only):
// its address, a plain connect, and a listener that takes, refuses or drops connections.
#pragma once

#include <netinet/in.h>

#include <vector>

namespace fbenv {

// 127.0.0.1:port (0: a port of the system's choice, for bind).
sockaddr_in LoopbackAddress(int port);

// A blocking TCP connection to 127.0.0.1:port; -1 when it is not made.
int ConnectLoopback(int port);

// A TCP socket bound to 127.0.0.1 at a port of the system's choice.
// - Closed: bound, not listening: a connection request is refused.
// - Listening: takes connections into its queue; accepting them is the owner's business.
// - Dropping: never accepts, and its queue is filled by connections of its own, so that a
//   further connection request gets no answer at all, as from a firewall that drops it.
// Throws std::runtime_error when the socket cannot be set up.
class LoopbackListener {
public:
  enum class Kind { Closed, Listening, Dropping };
  explicit LoopbackListener(Kind kind);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return fd_; }
  int Port() const { return port_; }

private:
  void Close();

  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;  // Dropping: the connections in its queue
};

}  // namespace fbenv
