// A server that does not answer: the unattended run ends well before the 30 s bound of a
// single call (and the minutes TCP would wait), at the 15 s bound of a connection request,
// with the sentence
// for a server that does not answer, the client library's own text after it, and nothing
// recorded. Two kinds of silence: a listener on the loopback that takes the connection and
// holds it, and one whose queue is full, so that its system drops the connection request as
// a firewall would (nothing answers it at all).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "support/Loopback.h"
#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

struct SilenceCase {
  const char* name;
  bool dropsTheRequest;
  const char* clientText;  // the first words of the client library's own line
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilentServer : public testing::TestWithParam<SilenceCase> {};

// The 15 s bound, the watch's one-second tick and the program's start on a busy machine fit
// in it; the 30 s bound of a single call does not.
constexpr double kBeforeTheCallBound = 28.0;

TEST_P(SilentServer, UnattendedRunGetsTheSentenceAtTheConnectBound) {
  const SilenceCase& c = GetParam();
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  std::unique_ptr<fbenv::DelayProxy> holding;
  std::unique_ptr<fbenv::LoopbackListener> dropping;
  int port = 0;
  if (c.dropsTheRequest) {
    dropping = std::make_unique<fbenv::LoopbackListener>(fbenv::LoopbackListener::Kind::Dropping);
    port = dropping->Port();
  } else {
    holding = std::make_unique<fbenv::DelayProxy>(
        fbenv::DelayProxy::Options{.maxConnections = 8, .lifetime = std::chrono::seconds(60), .frozen = true});
    port = holding->Port();
  }
  const std::string server = "127.0.0.1/" + std::to_string(port);

  const auto t0 = std::chrono::steady_clock::now();
  const fbenv::RunResult r = apptest::RunWithLogin(
      {(dir.Path() / "qorsetup").string(), "--unattended", "--database",
       server + ":/var/lib/firebird/3.0/data/qortest-silent.fdb"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_GE(seconds, 15.0) << r.output;
  EXPECT_LT(seconds, kBeforeTheCallBound);
  if (holding) {
    EXPECT_GE(holding->Read().connections, 1);
  }
  // The sentence names the server as typed; the line after it is the client library's own.
  const std::string sentence = "Der Firebird-Server „" + server + "“ antwortet nicht";
  const auto at = r.output.find(sentence);
  ASSERT_NE(at, std::string::npos) << r.output;
  const auto nextLine = r.output.find('\n', at);
  ASSERT_NE(nextLine, std::string::npos);
  const std::string clientText = c.clientText;
  EXPECT_EQ(r.output.compare(nextLine + 1, clientText.size(), clientText), 0) << r.output;
  EXPECT_FALSE(fs::exists(dir.Path() / "database.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, SilentServer,
    testing::Values(SilenceCase{"TakesTheConnectionAndHoldsIt", false, "connection rejected by remote interface"},
                    SilenceCase{"DropsTheConnectionRequest", true, "Unable to complete network request to host"}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

}  // namespace
