// Over a network the run asks the client library for an encrypted connection and SRP logins
// only, and refuses a server that cannot give both before any password or data goes out; the
// operator's --allow-insecure-server lifts that. Against the second test server (Firebird 4 on
// 127.0.0.1:3054, restarted here as sites configure it: the name is an address, so it counts
// as a network server), and on the wire itself through the recording proxy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/DelayProxy.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/TestKit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFb4Port = 3054;

std::string Fb4Password() {
  const char* password = std::getenv("QOR_FB4_PASSWORD");
  return password ? password : "";
}

// Restarts the Firebird 4 server with these firebird.conf lines (none: as installed).
void RestartFb4(const std::vector<std::string>& lines) {
  std::vector<std::string> command{std::string(QOR_SOURCE_DIR) + "/scripts/fb4-server.sh", "start"};
  command.insert(command.end(), lines.begin(), lines.end());
  const fbenv::RunResult r = fbenv::Run(command);
  ASSERT_EQ(r.status, 0) << r.output;
}

// isql against the Firebird 4 server as its administrator, as installed (encrypted, SRP).
fbenv::RunResult Fb4Isql(const std::string& statements) {
  fbtest::TempDir dir;
  const fs::path script = dir.Path() / "script.sql";
  std::ofstream(script, std::ios::binary) << statements;
  return fbenv::Run({"isql-fb", "-q", "-i", script.string()}, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + Fb4Password()});
}

std::string Fb4Name(const std::string& file) {
  return "127.0.0.1/" + std::to_string(kFb4Port) + ":/var/lib/firebird/4.0/data/" + file;
}

struct RulesCase {
  const char* name;
  std::vector<std::string> serverLines;
  bool allow;              // --allow-insecure-server
  std::string password;    // the administrator's, empty: the server's own
  int status;
  const char* firstLine;   // a part of the failure's first line, or of the output when done
};

void PrintTo(const RulesCase& c, std::ostream* os) { *os << c.name; }

// QOR on the second server, which the runs create; gone again, as the server had it not.
void DropFb4Qor() {
  const std::string scratch = Fb4Name("qortest-users-" + apptest::RandomName() + ".fdb");
  Fb4Isql("CREATE DATABASE '" + scratch + "';\n"
          "SET TERM ^;\nEXECUTE BLOCK AS BEGIN\n"
          "  IF (EXISTS(SELECT 1 FROM SEC$USERS WHERE SEC$USER_NAME = 'QOR')) THEN EXECUTE STATEMENT 'DROP USER QOR';\n"
          "END^\nSET TERM ;^\nCOMMIT;\nDROP DATABASE;\n");
}

class NetworkRules : public testing::TestWithParam<RulesCase> {
protected:
  static void TearDownTestSuite() {
    RestartFb4({});
    DropFb4Qor();
  }
};

TEST_P(NetworkRules, TheServerIsRefusedBeforeAnythingIsSentUnlessAllowed) {
  const RulesCase& c = GetParam();
  ASSERT_FALSE(Fb4Password().empty()) << "QOR_FB4_PASSWORD is not set (scripts/test.sh sets it)";
  RestartFb4(c.serverLines);
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  const std::string file = "qortest-rules-" + apptest::RandomName() + ".fdb";
  std::vector<std::string> command{(dir.Path() / "qorsetup").string(), "--unattended", "--no-keywords",
                                   "--database", Fb4Name(file)};
  if (c.allow) command.push_back("--allow-insecure-server");
  const fbenv::RunResult r =
      fbenv::Run(command, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + (c.password.empty() ? Fb4Password() : c.password)});
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_NE(r.output.find(c.firstLine), std::string::npos) << r.output;

  RestartFb4({});
  // A refused run created nothing on the server; a run that went ahead made the database.
  const fbenv::RunResult exists = Fb4Isql("CONNECT '" + Fb4Name(file) + "';\nSELECT 'OPEN' FROM RDB$DATABASE;\n");
  EXPECT_EQ(exists.output.find("OPEN") != std::string::npos, c.status == 0) << exists.output;
  if (exists.output.find("OPEN") != std::string::npos) Fb4Isql("CONNECT '" + Fb4Name(file) + "';\nDROP DATABASE;\n");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkRules,
    testing::Values(
        RulesCase{"AsInstalled", {}, false, "", 0, "vom Server angelegt"},
        RulesCase{"WireInTheClear", {"WireCrypt=Disabled"}, false, "", 1, "verschlüsselt die Verbindung nicht"},
        RulesCase{"WireInTheClearAllowed", {"WireCrypt=Disabled"}, true, "", 0, "vom Server angelegt"},
        // The package's security database has a legacy administrator with the well-known password.
        RulesCase{"LegacyLoginOnly", {"AuthServer=Legacy_Auth", "WireCrypt=Enabled"}, false, "masterkey", 1,
                  "bietet keine Anmeldung über SRP an"},
        RulesCase{"LegacyLoginOnlyAllowed", {"AuthServer=Legacy_Auth", "WireCrypt=Enabled"}, true, "masterkey", 0,
                  "vom Server angelegt"}),
    [](const testing::TestParamInfo<RulesCase>& info) { return std::string(info.param.name); });

// What crosses the line: through a network name no password and no catalogue word passes in
// the clear. The same recording of a run the operator allowed to go in the clear shows both,
// so the recording would see them.
TEST(NetworkRulesOnTheWire, NoPasswordAndNoCatalogueWordInTheClear) {
  ASSERT_FALSE(Fb4Password().empty()) << "QOR_FB4_PASSWORD is not set (scripts/test.sh sets it)";
  const std::vector<std::string> secrets = {"kurbelrad", "Mecklenburg-Vorpommern", "Brandenburger Tor"};
  struct Way {
    const char* name;
    std::vector<std::string> serverLines;
    bool allow;
    bool clear;
  } ways[] = {{"as installed", {}, false, false}, {"in the clear, allowed", {"WireCrypt=Disabled"}, true, true}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    // QOR's password goes out only when the run creates QOR.
    RestartFb4({});
    DropFb4Qor();
    RestartFb4(w.serverLines);
    fbtest::TempDir dir;
    apptest::CopyProgramFolder(dir.Path());
    const std::string file = "qortest-wire-" + apptest::RandomName() + ".fdb";
    std::string recorded;
    {
      fbenv::DelayProxy proxy({.targetPort = kFb4Port, .lifetime = std::chrono::seconds(120), .record = true});
      std::vector<std::string> command{(dir.Path() / "qorsetup").string(), "--unattended", "--database",
                                       "127.0.0.1/" + std::to_string(proxy.Port()) +
                                           ":/var/lib/firebird/4.0/data/" + file};
      if (w.allow) command.push_back("--allow-insecure-server");
      const fbenv::RunResult r = fbenv::Run(command, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + Fb4Password()});
      EXPECT_EQ(r.status, 0) << r.output;
      recorded = proxy.Recorded();
    }
    EXPECT_GT(recorded.size(), 10000u);
    for (const std::string& secret : secrets)
      EXPECT_EQ(recorded.find(secret) != std::string::npos, w.clear) << secret;
    EXPECT_EQ(recorded.find(Fb4Password()), std::string::npos);
    RestartFb4({});
    Fb4Isql("CONNECT '" + Fb4Name(file) + "';\nDROP DATABASE;\n");
  }
  DropFb4Qor();
}

}  // namespace
