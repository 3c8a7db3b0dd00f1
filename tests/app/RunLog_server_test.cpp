// The log of every run: the unattended runs and the check append to setup.log beside
// database.ini, with its owner and protection; the lines name the version, the mode, the
// database, each step and the end, a failure with its kind and the server's text, and never
// a password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "qor_version.h"
#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/TestKit.h"

namespace fs = std::filesystem;

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST(RunLog, EveryRunAppendsWhatItDidAndNoPassword) {
  fbtest::AppUser qor;  // QOR is given back as it was found
  fbtest::TempDir dir;
  apptest::CopyProgramFolder(dir.Path());
  apptest::ServerDatabase database{"runlog"};
  const std::string program = (dir.Path() / "qorsetup").string();
  const fs::path log = dir.Path() / "setup.log";

  // A refused login first: the failure's kind and the server's text, not the wrong password.
  const std::string wrong = "Falsches-Passwort-7";
  const fbenv::RunResult refused = fbenv::Run({program, "--unattended", "--database", database.Name()},
                                              {"ISC_USER=" + fbtest::AdminUser(), "ISC_PASSWORD=" + wrong});
  ASSERT_EQ(refused.status, 1) << refused.output;
  std::string text = apptest::Slurp(log);
  EXPECT_NE(text.find("qorsetup " QOR_VERSION), std::string::npos) << text;
  EXPECT_NE(text.find("ohne Fenster: Beginn, Datenbank „" + database.Name() + "“ (Server localhost, mit Schlagwortkatalog)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Fehler (Anmeldung abgelehnt): Anmeldung als Administrator"), std::string::npos) << text;
  EXPECT_NE(text.find("Your user name and password are not defined"), std::string::npos) << text;
  EXPECT_EQ(text.find(wrong), std::string::npos) << text;

  // The whole setup, then a second run: each appends, in order.
  const fbenv::RunResult done = apptest::RunWithLogin({program, "--unattended", "--database", database.Name()});
  ASSERT_EQ(done.status, 0) << done.output;
  const fbenv::RunResult again = apptest::RunWithLogin({program, "--unattended", "--database", database.Name()});
  ASSERT_EQ(again.status, 3) << again.output;
  const fbenv::RunResult check = apptest::RunWithLogin({program, "--check"});
  text = apptest::Slurp(log);
  EXPECT_EQ(Count(text, ": Beginn, "), 4u) << text;
  const std::size_t placed = text.find("Schritt: Datenbank " + database.Name() + " vom Server angelegt.");
  const std::size_t completed = text.find("Ende: Setup abgeschlossen");
  const std::size_t already = text.find("Ende: Setup wurde schon ausgeführt");
  const std::size_t checked = text.find("Prüfung: Schritt: [bestanden]");
  EXPECT_NE(placed, std::string::npos) << text;
  EXPECT_LT(placed, completed) << text;
  EXPECT_LT(completed, already) << text;
  EXPECT_LT(already, checked) << text;
  EXPECT_NE(text.find("Schritt: Server-Benutzer QOR"), std::string::npos) << text;
  // Neither the administrator's password nor QOR's, and one line per line.
  EXPECT_EQ(text.find(fbtest::AdminPassword()), std::string::npos);
  EXPECT_EQ(text.find("kurbelrad"), std::string::npos);
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} [+-]\d{4} qorsetup [^ ]+ \[\d+\] [^:]+: .*)");
  for (std::size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    EXPECT_TRUE(std::regex_match(text.substr(at, next - at), line)) << text.substr(at, next - at);

  // The state file's owner and protection.
  struct stat ini {}, logged {};
  ASSERT_EQ(::stat((dir.Path() / "database.ini").c_str(), &ini), 0);
  ASSERT_EQ(::stat(log.c_str(), &logged), 0);
  EXPECT_EQ(logged.st_uid, ini.st_uid);
  EXPECT_EQ(logged.st_gid, ini.st_gid);
  EXPECT_EQ(logged.st_mode & 07777, ini.st_mode & 07777);
}

}  // namespace
