// A server that takes the connection and never answers (a listener on the loopback that holds
// it): the unattended run ends well within 20 s with the sentence for a server that does not
// answer, the client library's own text after it, and nothing recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(SilentServer, UnattendedRunGetsTheSentenceWithin20Seconds) {
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  fbenv::DelayProxy silent({.maxConnections = 8, .lifetime = std::chrono::seconds(60), .frozen = true});
  const std::string server = "127.0.0.1/" + std::to_string(silent.Port());

  const auto t0 = std::chrono::steady_clock::now();
  const fbenv::RunResult r = apptest::RunWithLogin(
      {(dir.Path() / "qorsetup").string(), "--unattended", "--database",
       server + ":/var/lib/firebird/3.0/data/qortest-silent.fdb"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_LT(seconds, 20.0);
  EXPECT_GE(silent.Read().connections, 1);
  // The sentence names the server as typed; the line after it is the client library's own.
  const std::string sentence = "Der Firebird-Server „" + server + "“ antwortet nicht";
  const auto at = r.output.find(sentence);
  ASSERT_NE(at, std::string::npos) << r.output;
  const auto nextLine = r.output.find('\n', at);
  ASSERT_NE(nextLine, std::string::npos);
  EXPECT_EQ(r.output.compare(nextLine + 1, 39, "connection rejected by remote interface"), 0) << r.output;
  EXPECT_FALSE(fs::exists(dir.Path() / "database.ini"));
}

}  // namespace
