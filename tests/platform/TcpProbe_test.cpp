// The bounded probe on the loopback: a listening port is taken, a closed one refused.
#include "platform/TcpProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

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

}  // namespace
