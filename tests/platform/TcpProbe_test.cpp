// The bounded probe on the loopback: a listening port is taken, a closed one refused, one
// that never answers ends at the bound.
#include "platform/TcpProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/Loopback.h"

namespace {

using fbenv::LoopbackListener;

std::string PortOf(const LoopbackListener& l) { return std::to_string(l.Port()); }

TEST(TcpProbe, AListeningPortIsTakenAClosedOneRefused) {
  {
    LoopbackListener open(LoopbackListener::Kind::Listening);
    EXPECT_EQ(platform::ProbeTcp("127.0.0.1", PortOf(open), 2000), platform::ProbeResult::Taken);
  }
  // Bound but not listening: nobody takes the connection.
  LoopbackListener closed(LoopbackListener::Kind::Closed);
  EXPECT_EQ(platform::ProbeTcp("127.0.0.1", PortOf(closed), 2000), platform::ProbeResult::Refused);
}

// A port whose accept queue is full drops every further connection request unanswered, as a
// server behind a dead link would: the probe gives up at its bound.
TEST(TcpProbe, ANoAnswerEndsAtTheBound) {
  LoopbackListener full(LoopbackListener::Kind::Dropping);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::ProbeTcp("127.0.0.1", PortOf(full), 300), platform::ProbeResult::TimedOut);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
