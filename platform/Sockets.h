// The process's own TCP connections, for ending one that hangs: which are open now, and
// shutting down the others. A shut-down socket stays open (its owner still closes it), but
// every read on it returns at once with end-of-file, so a call blocked on it comes back.
#pragma once

#include <set>

namespace platform {

// The TCP sockets (IPv4 and IPv6) this process has open, by inode number.
std::set<unsigned long> OpenTcpSockets();

enum class SocketState {
  Any,
  Connecting,  // the connection request is out, no answer yet (SYN sent)
};

// Shuts down, both ways, every TCP socket of this process in `state` that is not in `keep`;
// returns how many it shut down. Shutting down a connecting socket ends its connect at once.
int ShutDownTcpSocketsExcept(const std::set<unsigned long>& keep, SocketState state = SocketState::Any);

}  // namespace platform
