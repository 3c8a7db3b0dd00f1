// A termination request (SIGTERM, SIGINT, SIGHUP) that lands in the middle of a slow run: the
// program runs unattended against the local server through a delaying proxy, and the signal
// comes at different moments of the run: after a number of request/response turns the proxy
// has relayed, so that a slow start on a busy machine does not move it. Each time the program
// must end by itself, with the
// stop line and exit status 1, never by a signal (a crash, or a default action); the next
// run, straight to the server, completes the setup.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SetupMessages.h"
#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/TestKit.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using apptest::Slurp;

struct Landing {
  int signal;
  int afterTurns;  // relayed since the program started
};

// Waits until the proxy has relayed `turns` turns or the program ended; false when neither
// happened within `limit`.
bool WaitForTurns(const fbenv::DelayProxy& proxy, std::int64_t turns, pid_t run, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (proxy.Read().turns >= turns) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(run), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(TerminationRun, EveryRequestEndsTheRunCleanlyAndTheNextRunCompletes) {
  fbtest::AppUser qor;  // QOR is given back as it was found
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  apptest::ServerDatabase database{"termination"};
  // 100 ms per turn: a run of any shape takes seconds, so each signal finds it under way.
  fbenv::DelayProxy proxy({.roundTripMs = 100, .maxConnections = 200, .lifetime = std::chrono::seconds(240)});
  const std::string program = (dir.Path() / "qorsetup").string();
  const std::string throughProxy = "127.0.0.1/" + std::to_string(proxy.Port()) + ":" + database.Path();
  const fs::path output = dir.Path() / "ausgabe.txt";

  // At 100 ms a turn these are the moments 0.4 s to 4 s into a run on an idle machine.
  const Landing landings[] = {{SIGTERM, 3},  {SIGINT, 6},   {SIGHUP, 9},   {SIGTERM, 13},
                              {SIGINT, 18}, {SIGHUP, 24}, {SIGTERM, 31}, {SIGTERM, 39}};
  int stopped = 0;
  bool completed = false;
  for (const Landing& l : landings) {
    SCOPED_TRACE(testing::Message() << "signal " << l.signal << " after " << l.afterTurns << " turns");
    proxy.Reset();
    const pid_t run = apptest::StartWithLogin({program, "--unattended", "--database", throughProxy}, output, output);
    ASSERT_NE(run, 0);
    if (!WaitForTurns(proxy, l.afterTurns, run, std::chrono::seconds(60))) {
      ::kill(run, SIGKILL);
      ::waitpid(run, nullptr, 0);
      FAIL() << "neither the turns nor the end came within 60 s:\n" << Slurp(output);
    }
    int early = 0;
    if (::waitpid(run, &early, WNOHANG) == run) {
      // It ended by itself: only a completed setup may do that.
      ASSERT_TRUE(WIFEXITED(early) && WEXITSTATUS(early) == 0) << Slurp(output);
      completed = true;
      break;
    }
    ASSERT_EQ(::kill(run, l.signal), 0);
    const int status = apptest::WaitAtMost(run, std::chrono::seconds(30));
    const std::string text = Slurp(output);
    ASSERT_NE(status, -1) << "still running 30 s after the signal:\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << (WCOREDUMP(status) ? " (core)" : "")
                                   << ":\n" << text;
    if (WEXITSTATUS(status) == 0) {  // the setup was complete before the signal was heard
      completed = true;
      break;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find(WithFinalFullStop(StoppedByTermination()) + "\n"), std::string::npos) << text;
    ++stopped;
  }
  EXPECT_GE(stopped, 4);

  // Straight to the server now: the run takes up where the stopped ones left off.
  const fbenv::RunResult last = apptest::RunWithLogin({program, "--unattended", "--database", fbenv::LocalName(database.Path())});
  EXPECT_EQ(last.status, completed ? 3 : 0) << last.output;
  EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database.Path())), 68);
}

}  // namespace
