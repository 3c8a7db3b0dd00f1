// The delaying proxy against a small echo server of the test's own: every turn costs the
// round-trip time, turns and bytes are counted as the server and client exchange them, a
// frozen proxy keeps a connection open without an answer, and the limits hold.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/DelayProxy.h"
#include "support/Loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

using fbenv::ConnectLoopback;

// Answers each chunk it reads with the same bytes, on one connection at a time, until closed.
class EchoServer {
public:
  EchoServer() : listener_(fbenv::LoopbackListener::Kind::Listening) {
    thread_ = std::thread([this] {
      for (int c; (c = ::accept(listener_.Fd(), nullptr, nullptr)) >= 0;) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;) ::send(c, buffer, n, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~EchoServer() {
    ::shutdown(listener_.Fd(), SHUT_RDWR);
    thread_.join();
  }
  int Port() const { return listener_.Port(); }

private:
  fbenv::LoopbackListener listener_;
  std::thread thread_;
};

// Waits up to `ms` for `size` bytes; returns what came.
std::string Receive(int fd, std::size_t size, int ms) {
  std::string got;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(DelayProxy, EveryTurnCostsTheRoundTripAndIsCounted) {
  EchoServer echo;
  // A turn costs its round trip, and less than one more: without delay less than the delayed
  // round trip, with it less than two. The bound leaves a busy machine 150 ms per turn.
  constexpr int kRtt = 150;
  for (int rtt : {0, kRtt}) {
    SCOPED_TRACE(rtt);
    fbenv::DelayProxy proxy({.targetPort = echo.Port(), .roundTripMs = rtt});
    const int fd = ConnectLoopback(proxy.Port());
    ASSERT_GE(fd, 0);
    const std::string messages[] = {"eins", "zwei zwei", "drei drei drei"};
    std::size_t bytes = 0;
    for (const std::string& m : messages) {
      const auto t0 = Clock::now();
      ASSERT_EQ(::send(fd, m.data(), m.size(), 0), static_cast<ssize_t>(m.size()));
      EXPECT_EQ(Receive(fd, m.size(), 5000), m);
      const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      EXPECT_GE(ms, rtt);
      EXPECT_LT(ms, rtt + kRtt);
      bytes += m.size();
    }
    ::close(fd);
    const fbenv::DelayProxy::Counts c = proxy.Read();
    EXPECT_EQ(c.turns, 3);
    EXPECT_EQ(c.bytesToServer, static_cast<std::int64_t>(bytes));
    EXPECT_EQ(c.bytesToClient, static_cast<std::int64_t>(bytes));
    EXPECT_EQ(c.connections, 1);
  }
}

TEST(DelayProxy, FrozenItAcceptsAndNeverAnswersUntilThawed) {
  EchoServer echo;
  fbenv::DelayProxy proxy({.targetPort = echo.Port()});
  const int fd = ConnectLoopback(proxy.Port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "a", 1, 0), 1);
  ASSERT_EQ(Receive(fd, 1, 5000), "a");
  proxy.Freeze(true);
  ASSERT_EQ(::send(fd, "b", 1, 0), 1);
  EXPECT_EQ(Receive(fd, 1, 300), "");
  proxy.Freeze(false);
  EXPECT_EQ(Receive(fd, 1, 5000), "b");
  ::close(fd);

  // Frozen from the start: the connection is taken and held, nothing comes back.
  fbenv::DelayProxy silent({.targetPort = echo.Port(), .frozen = true});
  const int held = ConnectLoopback(silent.Port());
  ASSERT_GE(held, 0);
  ASSERT_EQ(::send(held, "c", 1, 0), 1);
  EXPECT_EQ(Receive(held, 1, 300), "");
  ::close(held);
}

TEST(DelayProxy, RefusesConnectionsBeyondItsLimitAndStopsAfterItsLifetime) {
  EchoServer echo;
  fbenv::DelayProxy proxy({.targetPort = echo.Port(), .maxConnections = 1, .lifetime = std::chrono::seconds(1)});
  const int first = ConnectLoopback(proxy.Port());
  const int second = ConnectLoopback(proxy.Port());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);  // the kernel completes the handshake; the proxy then closes it
  EXPECT_EQ(Receive(second, 1, 2000), "");
  ASSERT_EQ(::send(first, "x", 1, 0), 1);
  EXPECT_EQ(Receive(first, 1, 2000), "x");
  const auto t0 = Clock::now();
  while (proxy.Running() && Clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(proxy.Running());
  EXPECT_EQ(Receive(first, 1, 1000), "");  // closed with the proxy
  EXPECT_LT(ConnectLoopback(proxy.Port()), 0);
  ::close(first);
  ::close(second);
}

}  // namespace

namespace {

// Sends `message` and reads what comes back within `ms`, and whether the proxy closed.
struct Echoed {
  std::string bytes;
  bool closed = false;
};
Echoed Exchange(int fd, const std::string& message, int ms) {
  EXPECT_EQ(::send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  Echoed e;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      e.closed = true;
      break;
    }
    e.bytes.append(buffer, static_cast<std::size_t>(n));
    if (e.bytes.size() >= message.size()) break;
  }
  return e;
}

int BitsApart(const std::string& a, const std::string& b) {
  int bits = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) bits += __builtin_popcount(static_cast<unsigned char>(a[i] ^ b[i]));
  return bits;
}

}  // namespace

// Each fault spoils exactly the reply it is set for; the replies before it pass unchanged.
TEST(DelayProxy, AHostileLinkSpoilsTheReplyItIsSetFor) {
  EchoServer echo;
  const std::string first = "die erste Antwort bleibt heil";
  const std::string second(200, 'x');
  using Fault = fbenv::DelayProxy::Fault;
  for (Fault fault : {Fault::FlipBit, Fault::Cut, Fault::Garble, Fault::Stall}) {
    SCOPED_TRACE(static_cast<int>(fault));
    fbenv::DelayProxy proxy({.targetPort = echo.Port(), .fault = fault, .faultAtReply = 2, .seed = 7});
    const int fd = ConnectLoopback(proxy.Port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, first, 5000).bytes, first);
    const Echoed spoilt = Exchange(fd, second, fault == Fault::Stall || fault == Fault::Cut ? 1000 : 5000);
    switch (fault) {
      case Fault::FlipBit:
        ASSERT_EQ(spoilt.bytes.size(), second.size());
        EXPECT_EQ(BitsApart(spoilt.bytes, second), 1);
        break;
      case Fault::Cut:
        EXPECT_TRUE(spoilt.closed);
        EXPECT_LT(spoilt.bytes.size(), second.size());
        EXPECT_EQ(second.compare(0, spoilt.bytes.size(), spoilt.bytes), 0);
        break;
      case Fault::Garble:
        ASSERT_EQ(spoilt.bytes.size(), second.size());
        EXPECT_GT(BitsApart(spoilt.bytes, second), 100);
        break;
      case Fault::Stall:
        EXPECT_FALSE(spoilt.closed);
        EXPECT_LT(spoilt.bytes.size(), second.size());
        EXPECT_EQ(second.compare(0, spoilt.bytes.size(), spoilt.bytes), 0);
        // Nothing more comes on it, not even for a further request.
        EXPECT_EQ(Exchange(fd, "mehr", 300).bytes, "");
        break;
      case Fault::None:
        break;
    }
    EXPECT_EQ(proxy.Read().faults, 1);
    ::close(fd);
  }
}
