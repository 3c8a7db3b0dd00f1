// An administrator whose password has umlauts logs in, whatever the locale the program runs
// under, and a database path with umlauts and blanks works as well. For the length of the
// test SYSDBA gets such a password; it gets its own back at the end, also when the test fails.
// This changes the server's administrator, so the program runs alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "db/IBUserAdmin.h"
#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kUmlautPassword = "S\xC3\xBC\xC3\x9F-Pr\xC3\xBC" "fung";  // "Süß-Prüfung", UTF-8

std::vector<std::string> Login(const std::string& password) {
  // The tools read the login under a UTF-8 locale; this process may run under C.
  return {"ISC_USER=" + fbenv::Admin().user, "ISC_PASSWORD=" + password, "LC_ALL=C.UTF-8"};
}

// Logged in with `current`, gives the administrator the password `wanted`, through a
// throw-away database made and dropped in the same script.
bool SetAdminPassword(const std::string& current, const std::string& wanted) {
  fbtest::TempDir dir;
  const fs::path script = dir.Path() / "passwort.sql";
  {
    std::ofstream out(script, std::ios::binary);
    // The password literal is UTF-8, as every login sends it.
    out << "SET NAMES UTF8;\nCREATE DATABASE '" << fbenv::LocalName(dir.Path() / "passwort.fdb") << "';\n"
        << "ALTER USER " << fbenv::Admin().user << " PASSWORD '" << wanted << "';\nCOMMIT;\nDROP DATABASE;\n";
  }
  ::chmod(script.c_str(), 0600);
  return fbenv::Run({"isql-fb", "-q", "-bail", "-i", script.string()}, Login(current)).status == 0;
}

// SYSDBA with an umlaut password while it lives.
class UmlautAdministrator {
public:
  UmlautAdministrator() { changed_ = SetAdminPassword(fbenv::Admin().password, kUmlautPassword); }
  ~UmlautAdministrator() {
    if (!changed_ || SetAdminPassword(kUmlautPassword, fbenv::Admin().password)) return;
    // The server would not take the old password back: as root, set it with the server
    // stopped, through the security database itself.
    ADD_FAILURE() << "the administrator's password could not be given back through the server";
    if (::geteuid() != 0) return;
    fbtest::StopServer();
    const fs::path script = fs::temp_directory_path() / ("qor-passwort-" + std::to_string(::getpid()) + ".sql");
    {
      std::ofstream out(script, std::ios::binary);
      out << "ALTER USER " << fbenv::Admin().user << " PASSWORD '" << fbenv::Admin().password << "';\nCOMMIT;\n";
    }
    ::chmod(script.c_str(), 0600);
    fbenv::Run({"isql-fb", "-q", "-user", fbenv::Admin().user, "-i", script.string(),
                "/var/lib/firebird/3.0/system/security3.fdb"});
    fs::remove(script);
    fbtest::StartServer();
  }
  bool Changed() const { return changed_; }

private:
  bool changed_ = false;
};

class UmlautLogin : public ::testing::TestWithParam<const char*> {};

TEST_P(UmlautLogin, TheUnattendedSetupLogsInAndPlacesAnUmlautPath) {
  fbtest::AppUser qor;
  qor.SetPassword("kurbelrad");
  fbtest::TempDir program;
  apptest::CopyProgramFolder(program.Path());
  const fs::path folder = program.Path() / "Fotos J\xC3\xBCrgen Gr\xC3\xB6\xC3\x9F" "e";
  fs::create_directory(folder);
  const fs::path database = folder / "qor.gdb";

  UmlautAdministrator admin;
  ASSERT_TRUE(admin.Changed());
  const fbenv::RunResult run =
      fbenv::Run({(program.Path() / "qorsetup").string(), "--unattended", "--database", database.string()},
                 {"ISC_USER=" + fbenv::Admin().user, "ISC_PASSWORD=" + kUmlautPassword, std::string("LC_ALL=") + GetParam(),
                  "LANG=", "LANGUAGE="});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Schlagwortkatalog eingetragen: 68 von 68"), std::string::npos) << run.output;
  EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database)), 68);
}

INSTANTIATE_TEST_SUITE_P(Locales, UmlautLogin, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' && info.param[1] == 0 ? "C" : "Utf8"); });

TEST(UmlautLoginInProcess, TheServiceLoginIsSentAsUtf8UnderTheCLocale) {
  // This process never leaves the C locale: the marker alone must carry the password.
  UmlautAdministrator admin;
  ASSERT_TRUE(admin.Changed());
  TIBSecurityService service;
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName("localhost");
  service.SetLoginPrompt(false);
  service.Params().Add("utf8_filename=");
  service.Params().Add("user_name=" + fbenv::Admin().user);
  service.Params().Add("password=" + kUmlautPassword);
  EXPECT_NO_THROW(service.SetActive(true));
  EXPECT_TRUE(service.Active());
  service.SetActive(false);
}

}  // namespace
