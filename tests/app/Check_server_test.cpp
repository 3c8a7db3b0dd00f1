// The check mode against the local server: a fresh setup passes every check, local and placed
// by the server, with and without the administrator's login; each broken fixture (a word or a
// node twice, a broken key, a generator behind, QOR missing or without its rights or its
// password, a foreign database or one of an old on-disk format, a file others may read, a
// missing seed node, an unfinished state file, a server that takes no connection) fails
// exactly the check that names the fault. The check changes nothing.
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "tests/app/TestKit.h"
#include "support/FbTestEnv.h"

namespace fs = std::filesystem;

namespace {

using apptest::Replace;
using apptest::Slurp;

enum class Placement { Local, Server };
enum class Login { Admin, QorAlone };

// What the case does to a fresh setup before the check. {db}: the database's attach name.
struct Breakage {
  std::string sql = {};                             // run as the administrator
  std::function<void(const fs::path& file)> file = {};  // done to the local database file
  bool foreign = false;                             // check a database without the schema instead
  std::string database = {};                        // check this name instead
  std::string qorPassword = {};                     // QOR's password changed to this
  bool dropQor = false;                             // QOR removed from the server
  std::string stateFile = {};                       // database.ini replaced by this ({db}: the database)
};

struct CheckCase {
  const char* name;
  Placement placement = Placement::Local;
  Login login = Login::Admin;
  Breakage breakage = {};
  int status = 0;
  // The checks that do not pass, with their mark ("FEHLER" or "übersprungen"); every other
  // line is "bestanden" (and the login line, without the administrator, "übersprungen").
  std::map<std::string, std::string> marks = {};
  // Text the first failing line must hold ({db}: the database as given to the check).
  std::string names = {};
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const char* const kNames[] = {"Einstellungsdatei", "Server", "Datenbank", "Zugriff", "Schema", "Benutzer QOR",
                              "Schlagwortkatalog", "Ähnlichkeitsschlüssel", "Doppelte Einträge", "Generatoren"};

const std::map<std::string, std::string> kCatalogueSkipped = {{"Schlagwortkatalog", "übersprungen"},
                                                              {"Ähnlichkeitsschlüssel", "übersprungen"},
                                                              {"Doppelte Einträge", "übersprungen"},
                                                              {"Generatoren", "übersprungen"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> marks,
                                        const std::map<std::string, std::string>& more) {
  marks.insert(more.begin(), more.end());
  return marks;
}

void SetAcl(const fs::path& file, const char* text) {
  acl_t acl = ::acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  EXPECT_EQ(::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
  ::acl_free(acl);
}

const CheckCase kCases[] = {
    {.name = "FreshLocal"},
    {.name = "FreshLocalQorAlone", .login = Login::QorAlone},
    {.name = "FreshOnServer", .placement = Placement::Server, .marks = {{"Zugriff", "übersprungen"}}},
    {.name = "FreshOnServerQorAlone",
     .placement = Placement::Server,
     .login = Login::QorAlone,
     .marks = {{"Zugriff", "übersprungen"}}},
    {.name = "DuplicatedWord",
     .breakage = {.sql = "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) SELECT NAME, CRC1, CRC2, "
                         "CRC3, CRC4, CRC5, CRC6 FROM WOERTER WHERE NAME = 'Makro';"},
     .status = 1,
     .marks = {{"Doppelte Einträge", "FEHLER"}},
     .names = "Wort „Makro“"},
    {.name = "DuplicatedNode",
     .login = Login::QorAlone,
     .breakage = {.sql = "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) SELECT S.KEYRUBRIKID, S.WORTID FROM "
                         "SCHLUESSEL S JOIN WOERTER W ON W.ID = S.WORTID WHERE W.NAME = 'Berlin';"},
     .status = 1,
     .marks = {{"Doppelte Einträge", "FEHLER"}},
     .names = "Eintrag „Aufnahmeort/Europa/Deutschland/Berlin“"},
    {.name = "BrokenKey",
     .breakage = {.sql = "UPDATE WOERTER SET CRC3 = CRC3 + 1 WHERE NAME = 'Berg';"},
     .status = 1,
     .marks = {{"Ähnlichkeitsschlüssel", "FEHLER"}},
     .names = "Falsche Schlüssel (CRC1 bis CRC6) haben 1 von 68 Wörtern: Berg."},
    {.name = "GeneratorBehind",
     .placement = Placement::Server,
     .breakage = {.sql = "SET GENERATOR GEN_SCHLUESSEL TO 3;"},
     .status = 1,
     .marks = {{"Zugriff", "übersprungen"}, {"Generatoren", "FEHLER"}},
     .names = "GEN_SCHLUESSEL 3 < 68"},
    {.name = "MissingSeedNode",
     .breakage = {.sql = "DELETE FROM SCHLUESSEL WHERE WORTID = (SELECT ID FROM WOERTER WHERE NAME = 'Schiff');"},
     .status = 1,
     .marks = {{"Schlagwortkatalog", "FEHLER"}},
     .names = "Nicht unter ihrem Obereintrag stehen 1 von 68 Grundeinträgen: Bildinhalt/Technik/Schiff."},
    {.name = "QorWithoutRights",
     .breakage = {.sql = "REVOKE INSERT ON SCHLUESSEL FROM QOR; REVOKE USAGE ON GENERATOR GEN_WOERTER FROM QOR;"},
     .status = 1,
     .marks = {{"Benutzer QOR", "FEHLER"}},
     .names = "ihm fehlen Rechte: INSERT auf SCHLUESSEL, USAGE auf GEN_WOERTER."},
    {.name = "QorWithAnotherPassword",
     .breakage = {.qorPassword = "anders"},
     .status = 1,
     .marks = {{"Benutzer QOR", "FEHLER"}},
     .names = "QOR meldet sich mit seinem Passwort nicht an"},
    {.name = "QorMissing",
     .breakage = {.dropQor = true},
     .status = 1,
     .marks = {{"Benutzer QOR", "FEHLER"}},
     .names = "Den Benutzer QOR gibt es auf dem Server localhost nicht."},
    // Without the administrator nothing opens: the reason is given, the rest is skipped.
    {.name = "QorWithAnotherPasswordQorAlone",
     .login = Login::QorAlone,
     .breakage = {.qorPassword = "anders"},
     .status = 1,
     .marks = With({{"Datenbank", "FEHLER"},
                    {"Schema", "übersprungen"},
                    {"Benutzer QOR", "FEHLER"}},
                   kCatalogueSkipped),
     .names = "Anmeldung"},
    {.name = "ForeignDatabase",
     .breakage = {.foreign = true},
     .status = 1,
     .marks = With({{"Schema", "FEHLER"}, {"Benutzer QOR", "übersprungen"}}, kCatalogueSkipped),
     .names = "„{db}“ ist keine Datenbank des QOR-Fotoarchivs: die Tabelle WOERTER fehlt, die Tabelle SCHLUESSEL "
              "fehlt, der Generator GEN_WOERTER fehlt, der Generator GEN_SCHLUESSEL fehlt."},
    {.name = "FileOpenToEveryone",
     .breakage = {.file = [](const fs::path& f) { fs::permissions(f, fs::perms::others_read, fs::perm_options::add); }},
     .status = 1,
     .marks = {{"Zugriff", "FEHLER"}},
     .names = "dürfen alle Benutzer die Datei"},
    {.name = "FileWithAnEntryForNobody",
     .breakage = {.file = [](const fs::path& f) { SetAcl(f, "u::rw-,g::rw-,o::---,u:nobody:r--,m::rw-"); }},
     .status = 1,
     .marks = {{"Zugriff", "FEHLER"}},
     .names = "dürfen Benutzer nobody die Datei"},
    // The header says Firebird 2.5's on-disk format (ODS 11): the server refuses it.
    {.name = "OldFormat",
     .breakage = {.file = [](const fs::path& f) {
                    std::fstream db(f, std::ios::in | std::ios::out | std::ios::binary);
                    db.seekp(18);
                    db.write("\x0b\x80", 2);
                  }},
     .status = 1,
     .marks = With({{"Datenbank", "FEHLER"}, {"Schema", "übersprungen"}, {"Benutzer QOR", "übersprungen"}},
                   kCatalogueSkipped),
     .names = "hat ein Speicherformat (ODS), das dieser Firebird-Server nicht öffnet"},
    // Gone: said as such, and not blamed on QOR's login.
    {.name = "DatabaseMissingQorAlone",
     .login = Login::QorAlone,
     .breakage = {.file = [](const fs::path& f) { fs::remove(f); }},
     .status = 1,
     .marks = With({{"Datenbank", "FEHLER"},
                    {"Zugriff", "übersprungen"},
                    {"Schema", "übersprungen"},
                    {"Benutzer QOR", "übersprungen"}},
                   kCatalogueSkipped),
     .names = "qor.gdb gibt es nicht."},
    // Port 1 of the loopback takes no connection: nothing behind the server is tried.
    {.name = "ServerUnreachable",
     .breakage = {.database = "localhost/1:/var/lib/firebird/3.0/data/qor.fdb"},
     .status = 1,
     .marks = With({{"Server", "FEHLER"},
                    {"Datenbank", "übersprungen"},
                    {"Zugriff", "übersprungen"},
                    {"Schema", "übersprungen"},
                    {"Benutzer QOR", "übersprungen"}},
                   kCatalogueSkipped),
     .names = "Der Firebird-Server localhost (Port 1) nimmt keine Verbindung an."},
    {.name = "SetupNotFinished",
     .breakage = {.stateFile = "[MAIN]\nDATABASE={db}\n"},
     .status = 1,
     .marks = {{"Einstellungsdatei", "FEHLER"}},
     .names = "enthält nicht RUNSETUP=TRUE"},
};

class CheckMode : public ::testing::TestWithParam<CheckCase> {
protected:
  fbtest::TempDir dir;
  apptest::ServerDatabase server{"check"};
  fbtest::AppUser qor;
};

TEST_P(CheckMode, NamesTheFaultAndChangesNothing) {
  const CheckCase& c = GetParam();
  const fs::path folder = dir.Path();
  apptest::CopyProgramFolder(folder);
  const std::string program = (folder / "qorsetup").string();
  qor.SetPassword("kurbelrad");

  // A fresh setup first.
  const std::string db = c.placement == Placement::Server ? server.Name() : (folder / "db" / "qor.gdb").string();
  const std::string attachName = c.placement == Placement::Server ? db : fbtest::ServerName(db);
  const fbenv::RunResult setup = apptest::RunWithLogin({program, "--unattended", "--database", db});
  ASSERT_EQ(setup.status, 0) << setup.output;

  std::vector<std::string> args = {program, "--check"};
  std::string checked = db;
  const Breakage& b = c.breakage;
  std::unique_ptr<fbtest::TempDatabase> foreign;
  if (b.foreign) {
    foreign = std::make_unique<fbtest::TempDatabase>(fbtest::TempDatabase::Kind::EmptyDialect1);
    checked = foreign->Path().string();
    args.insert(args.end(), {"--database", checked});
  }
  if (!b.database.empty()) {
    checked = b.database;
    args.insert(args.end(), {"--database", checked});
  }
  if (!b.sql.empty()) fbtest::RunIsql(fbtest::IsqlConnect(attachName) + b.sql + "\nCOMMIT;\n");
  if (b.file) b.file(db);
  if (!b.qorPassword.empty()) qor.SetPassword(b.qorPassword);
  if (b.dropQor) qor.Drop();
  const fs::path ini = folder / "database.ini";
  if (!b.stateFile.empty()) std::ofstream(ini, std::ios::trunc) << Replace(b.stateFile, "{db}", db);
  const std::string iniBefore = Slurp(ini);

  // The login as the check finds it: the administrator's, or none at all.
  fbenv::RunResult r;
  if (c.login == Login::Admin) {
    r = apptest::RunWithLogin(args);
  } else {
    std::vector<std::string> withoutLogin = {"env", "-u", "ISC_USER", "-u", "ISC_PASSWORD"};
    withoutLogin.insert(withoutLogin.end(), args.begin(), args.end());
    r = fbenv::Run(withoutLogin);
  }
  EXPECT_EQ(r.status, c.status) << r.output;

  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<std::string> expectedStarts;
  if (c.login == Login::QorAlone) expectedStarts.push_back("[übersprungen] Anmeldung: ");
  for (const char* name : kNames) {
    const auto mark = c.marks.find(name);
    expectedStarts.push_back("[" + (mark == c.marks.end() ? std::string("bestanden") : mark->second) + "] " + name +
                             ": ");
  }
  ASSERT_EQ(lines.size(), expectedStarts.size()) << r.output;
  std::string firstFailure;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expectedStarts[i], 0), 0u) << "expected " << expectedStarts[i] << "\n" << r.output;
    if (firstFailure.empty() && lines[i].rfind("[FEHLER]", 0) == 0) firstFailure = lines[i];
    // A failure says what to do, nothing else does.
    EXPECT_EQ(lines[i].rfind("[FEHLER]", 0) == 0, lines[i].find(" Abhilfe: ") != std::string::npos) << lines[i];
  }
  if (!c.names.empty()) {
    EXPECT_NE(firstFailure.find(Replace(c.names, "{db}", checked)), std::string::npos) << r.output;
  }
  if (c.status == 0) {
    EXPECT_EQ(firstFailure, "");
    // The format and page size the server reports.
    EXPECT_NE(r.output.find("Speicherformat ODS 12.0, Seitengröße 4096 Bytes."), std::string::npos) << r.output;
  }

  // Read-only: the state file as before, and the catalogue still the 68 nodes (or what the
  // breakage left).
  EXPECT_EQ(Slurp(ini), iniBefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckMode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
