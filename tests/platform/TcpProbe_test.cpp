// The bounded probe on the loopback: a listening port is taken, a closed one refused, one
// that never answers ends at the bound.
#include "platform/TcpProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A socket bound to 127.0.0.1 on a port of the system's choice; listening when asked.
struct LoopbackPort {
  int fd = -1;
  std::string port;
  explicit LoopbackPort(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no loopback port";
    port = std::to_string(ntohs(address.sin_port));
    if (listening) ::listen(fd, 4);
  }
  ~LoopbackPort() { ::close(fd); }
};

TEST(TcpProbe, AListeningPortIsTakenAClosedOneRefused) {
  {
    LoopbackPort open(true);
    EXPECT_EQ(platform::ProbeTcp("127.0.0.1", open.port, 2000), platform::ProbeResult::Taken);
  }
  // Bound but not listening: nobody takes the connection.
  LoopbackPort closed(false);
  EXPECT_EQ(platform::ProbeTcp("127.0.0.1", closed.port, 2000), platform::ProbeResult::Refused);
}

// A port whose accept queue is full drops every further connection request unanswered, as a
// server behind a dead link would: the probe gives up at its bound.
TEST(TcpProbe, ANoAnswerEndsAtTheBound) {
  LoopbackPort full(false);
  ::listen(full.fd, 0);
  // Fill the queue with connections nobody accepts.
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(full.port)));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    waiting.push_back(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::ProbeTcp("127.0.0.1", full.port, 300), platform::ProbeResult::TimedOut);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  for (int fd : waiting) ::close(fd);
}

}  // namespace
