// The call watch against listeners on the loopback: a connection request nobody answers is
// shut down at the connect limit and the call comes back marked as cut short, with how long
// it waited; a connection that stands is left alone at that limit, and a refused request is
// no call the watch ended.
#include "db/IBCallWatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "support/Loopback.h"

namespace {

using namespace std::chrono_literals;

// One watched call, as the client binding marks it.
template <typename Call>
auto Watched(Call&& call) {
  ClientCallStarted();
  auto result = call();
  ClientCallEnded();
  return result;
}

class CallWatch : public testing::Test {
protected:
  void SetUp() override { SetCallTimeLimit(60s, 1s); }
  void TearDown() override { SetCallTimeLimit(0s); }
};

TEST_F(CallWatch, EndsAnUnansweredConnectionRequestAndMarksTheCall) {
  fbenv::LoopbackListener dropping(fbenv::LoopbackListener::Kind::Dropping);
  const std::uint64_t cutBefore = CallsCutShort();
  const int fd = Watched([&] { return fbenv::ConnectLoopback(dropping.Port()); });
  EXPECT_LT(fd, 0);
  if (fd >= 0) ::close(fd);
  // Whichever thread ran first once the socket was shut down, the call reads as cut short.
  EXPECT_TRUE(LastCallCutShort());
  EXPECT_GE(LastCallWaited(), 1s);
  EXPECT_EQ(CallsCutShort(), cutBefore + 1);
}

TEST_F(CallWatch, LeavesAStandingConnectionAloneAtTheConnectLimit) {
  fbenv::LoopbackListener listening(fbenv::LoopbackListener::Kind::Listening);
  const int fd = fbenv::ConnectLoopback(listening.Port());
  ASSERT_GE(fd, 0);
  // A call that waits for an answer past the connect limit on a connection that stands.
  const int ready = Watched([&] {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 2500);
  });
  EXPECT_EQ(ready, 0) << "the connection was shut down under the call";
  EXPECT_FALSE(LastCallCutShort());
  EXPECT_GE(LastCallWaited(), 2500ms);
  ::close(fd);
}

TEST_F(CallWatch, ARefusedRequestIsNoCallTheWatchEnded) {
  fbenv::LoopbackListener closed(fbenv::LoopbackListener::Kind::Closed);
  const int fd = Watched([&] { return fbenv::ConnectLoopback(closed.Port()); });
  EXPECT_LT(fd, 0);
  EXPECT_FALSE(LastCallCutShort());
}

}  // namespace
