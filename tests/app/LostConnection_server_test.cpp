// A connection that dies in the middle of a run without a word (the delaying proxy freezes
// like a link that drops everything): the run does not wait for the system's TCP to give up,
// it ends by itself with the sentence for a lost connection, and records nothing as done.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/TestKit.h"

namespace fs = std::filesystem;

namespace {


TEST(LostConnection, TheRunEndsWithItsSentenceInsteadOfWaiting) {
  fbtest::AppUser qor;  // QOR is given back as it was found
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  apptest::ServerDatabase database{"lost"};  // declared before the proxy: dropped after the proxy is gone
  fbenv::DelayProxy proxy({.roundTripMs = 50, .maxConnections = 20, .lifetime = std::chrono::seconds(240)});
  const std::string name = "127.0.0.1/" + std::to_string(proxy.Port()) + ":" + database.Path();

  // The link goes dead once the run is well under way: past its first attach (whose wait for
  // the server's first answer has a bound of its own), in the middle of the restore's
  // requests, when no attach is under way.
  std::thread cut([&proxy] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (proxy.Read().turns < 6 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    proxy.Freeze(true);
  });
  const auto t0 = std::chrono::steady_clock::now();
  const fbenv::RunResult r = apptest::RunWithLogin({(dir.Path() / "qorsetup").string(), "--unattended", "--database", name});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  cut.join();

  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_LT(seconds, 60.0);
  EXPECT_NE(r.output.find("ist während des Setups abgebrochen"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Setup abgeschlossen"), std::string::npos) << r.output;
  std::ifstream ini(dir.Path() / "database.ini");
  std::stringstream state;
  state << ini.rdbuf();
  EXPECT_EQ(state.str().find("RUNSETUP=TRUE"), std::string::npos);
}

}  // namespace
