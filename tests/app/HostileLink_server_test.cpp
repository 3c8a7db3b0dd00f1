// A link that spoils one reply of the server: one bit flipped, the reply cut short, the reply
// replaced by random bytes, or the server stopping in the middle of a reply (the delaying
// proxy's faults, each at a reply and with a seed from the table). The unattended run through
// it must end by itself within the run's bounds, never by a signal; report done only for a
// sound setup; begin its failure in German; and one more run without the fault completes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/TestKit.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Fault = fbenv::DelayProxy::Fault;

namespace {

struct HostileCase {
  const char* name;
  Fault fault;
  int atReply;
  std::uint32_t seed;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

struct Ended {
  int wait = 0;  // the wait status
  std::string out, err;
  double seconds = 0;
};

// Runs the program with the administrator's login in its environment, standard output and
// standard error apart; a run still going after `limit` is killed (and fails the bound).
Ended RunApart(const std::vector<std::string>& argv, const fs::path& folder, std::chrono::seconds limit) {
  const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  const auto t0 = Clock::now();
  Ended ended;
  const pid_t pid = apptest::StartWithLogin(argv, out, err);
  ended.wait = pid == 0 ? -1 : apptest::WaitAtMost(pid, limit);
  ended.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ended.out = apptest::Slurp(out);
  ended.err = apptest::Slurp(err);
  return ended;
}

// The failure's first line reads as German: the setup's sentences all hold one of these,
// the client library's English texts none.
bool ReadsGerman(const std::string& line) {
  for (const char* mark : {" Sie ", " und ", " nicht ", " ist ", "ü", "ä", "ö", "ß"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

class HostileLink : public testing::TestWithParam<HostileCase> {};

// A stall costs the 30 s bound of a single call; the start and the stop add little.
constexpr std::chrono::seconds kRunBound{50};

TEST_P(HostileLink, NoCrashNoHangNoFalseSuccessAGermanFirstLineAndTheNextRunCompletes) {
  const HostileCase& c = GetParam();
  fbtest::AppUser qor;  // QOR is given back as it was found
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  apptest::ServerDatabase database{"hostile"};
  const std::string program = (dir.Path() / "qorsetup").string();
  Ended ended;
  std::int64_t faults = 0;
  {
    fbenv::DelayProxy proxy({.maxConnections = 20,
                             .lifetime = std::chrono::seconds(120),
                             .fault = c.fault,
                             .faultAtReply = c.atReply,
                             .seed = c.seed});
    const std::string name = "127.0.0.1/" + std::to_string(proxy.Port()) + ":" + database.Path();
    ended = RunApart({program, "--unattended", "--database", name}, dir.Path(), kRunBound);
    faults = proxy.Read().faults;
  }
  const std::string report = "stdout:\n" + ended.out + "stderr:\n" + ended.err;

  ASSERT_TRUE(WIFEXITED(ended.wait)) << (WIFSIGNALED(ended.wait) ? "ended by signal " : "did not end, ")
                                     << (WIFSIGNALED(ended.wait) ? WTERMSIG(ended.wait) : 0) << "\n" << report;
  EXPECT_LT(ended.seconds, static_cast<double>(kRunBound.count())) << report;
  const int status = WEXITSTATUS(ended.wait);
  const std::string state = apptest::Slurp(dir.Path() / "database.ini");
  if (status == 0) {
    // Done only when it is: recorded, and the catalogue whole for QOR over a clean line.
    EXPECT_NE(state.find("RUNSETUP=TRUE"), std::string::npos) << report;
    EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database.Path())), 68) << report;
  } else {
    EXPECT_EQ(status, 1) << report;
    EXPECT_EQ(state.find("RUNSETUP=TRUE"), std::string::npos) << report;
    const std::string first = ended.err.substr(0, ended.err.find('\n'));
    EXPECT_TRUE(ReadsGerman(first)) << "the failure begins with: " << first << "\n" << report;
    // Both logins are right: a line that only broke is no refused password, and never a
    // reason to reset or delete QOR.
    EXPECT_EQ(ended.err.find("Name oder Passwort prüfen"), std::string::npos) << report;
    EXPECT_EQ(ended.err.find("zurücksetzen oder den Benutzer löschen"), std::string::npos) << report;
  }
  // The fault met a reply of this run (the table's reply numbers stay within a run).
  EXPECT_EQ(faults, 1) << report;

  // Straight to the server now: the run takes up where the spoilt one left off.
  const fbenv::RunResult next =
      apptest::RunWithLogin({program, "--unattended", "--database", fbenv::LocalName(database.Path())});
  EXPECT_EQ(next.status, status == 0 ? 3 : 0) << next.output;
  EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database.Path())), 68) << next.output;
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, HostileLink,
    testing::Values(HostileCase{"FlipInTheFirstReply", Fault::FlipBit, 1, 11},
                    HostileCase{"FlipInTheAdministratorsLogin", Fault::FlipBit, 2, 12},
                    HostileCase{"FlipDuringTheRestore", Fault::FlipBit, 5, 13},
                    HostileCase{"FlipInTheUserStep", Fault::FlipBit, 10, 14},
                    HostileCase{"FlipInQorsLogin", Fault::FlipBit, 14, 15},
                    HostileCase{"FlipInTheCatalogue", Fault::FlipBit, 19, 16},
                    HostileCase{"CutTheFirstReply", Fault::Cut, 1, 21},
                    HostileCase{"CutDuringTheRestore", Fault::Cut, 6, 22},
                    HostileCase{"CutInTheUserStep", Fault::Cut, 11, 23},
                    HostileCase{"CutInQorsLogin", Fault::Cut, 15, 24},
                    HostileCase{"GarbleTheFirstReply", Fault::Garble, 1, 31},
                    HostileCase{"GarbleTheAdministratorsLogin", Fault::Garble, 3, 32},
                    HostileCase{"GarbleDuringTheRestore", Fault::Garble, 7, 33},
                    HostileCase{"GarbleInTheUserStep", Fault::Garble, 12, 34},
                    HostileCase{"GarbleQorsLogin", Fault::Garble, 16, 35},
                    HostileCase{"GarbleTheCatalogue", Fault::Garble, 20, 36},
                    HostileCase{"StallInTheAdministratorsLogin", Fault::Stall, 2, 41},
                    HostileCase{"StallInQorsLogin", Fault::Stall, 15, 42}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
