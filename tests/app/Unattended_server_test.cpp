// The built program without a window, run as a provisioning script runs it: a program
// folder of its own (the program, the templates and their backups), the login in ISC_USER and
// ISC_PASSWORD, and then the exit status, standard output and standard error, the state
// file, the database and what the server holds.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unattended.h"
#include "qor_version.h"
#include "support/FbTestEnv.h"
#include "tests/app/TestKit.h"
#include "support/Scoped.h"

namespace fs = std::filesystem;

namespace {

using apptest::Replace;
using apptest::Slurp;

enum class Login { Admin, WrongPassword, NoUser, NoPassword };
enum class Folder {
  Fresh,          // the program and its template, nothing else
  Done,           // a state file that says the setup was run
  StateReadOnly,  // a state file the program may not write (as root: database.ini mode 0444)
};
enum class Qor { AsFound, Present, Absent };
// Where the run's database must be afterwards; None: nowhere, and no copy left behind.
enum class Placed { None, Here, Server };

// In `args` and the expected texts: {folder} the program folder (with its "/"), {server} a
// fresh database name on the local server, {db} the run's database as given (or the
// default), {ini} the state file, {admin} the administrator's name, {foreign} a database
// without the archive's schema, {textfile} a text file in the program folder, {oldformat} a
// database of an on-disk format the server does not open.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  Login login = Login::Admin;
  Folder folder = Folder::Fresh;
  Qor qor = Qor::AsFound;
  std::string subfolder = {};    // the program folder below the test's folder, when not empty
  const char* locale = nullptr;  // LC_ALL of the run
  int status = 0;
  // Standard output line by line; "{usage}" alone: the usage text; "{any}" alone: not read.
  std::vector<std::string> out = {};
  std::string errStart = {};  // standard error begins with this; empty and no usage: it is empty
  bool usage = false;    // standard error ends with the usage text
  Placed placed = Placed::None;
  int keywords = -1;     // rows in SCHLUESSEL, read as QOR; -1: not read
  bool recorded = false;  // the state file names {db} and says RUNSETUP=TRUE; else it is as before
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const char* const kCopied = "Datenbankvorlage nach {db} kopiert.";
const char* const kUserMade = "Server-Benutzer QOR angelegt.";
const char* const kUserThere = "Server-Benutzer QOR ist vorhanden.";
const char* const kSeeded = "Schlagwortkatalog eingetragen: 68 von 68 Einträgen.";
const char* const kDone = "Setup abgeschlossen.";

const RunCase kRuns[] = {
    {.name = "Done",
     .args = {"--unattended"},
     .qor = Qor::Absent,
     .out = {kCopied, kUserMade, kSeeded, kDone},
     .placed = Placed::Here,
     .keywords = 68,
     .recorded = true},
    // A script's locale is often C; the client library must still take the umlauts of the
    // folder's name.
    {.name = "DoneUnderTheCLocaleInAFolderWithUmlauts",
     .args = {"--unattended"},
     .qor = Qor::Present,
     .subfolder = "Einrichtung für Prüfer",
     .locale = "C",
     .out = {kCopied, kUserThere, kSeeded, kDone},
     .placed = Placed::Here,
     .keywords = 68,
     .recorded = true},
    {.name = "AlreadyDone",
     .args = {"--unattended"},
     .folder = Folder::Done,
     .status = 3,
     .out = {"Setup wurde schon ausgeführt"}},
    // The server refuses the check of the copy already: the copy goes, nothing is recorded.
    {.name = "WrongAdministratorPassword",
     .args = {"--unattended"},
     .login = Login::WrongPassword,
     .status = 1,
     .out = {"{any}"},
     .errStart = "Anmeldung als Administrator „{admin}“ beim Firebird-Server auf diesem Rechner abgelehnt: "
                 "Name oder Passwort prüfen.\n"},
    {.name = "NoIscUser", .args = {"--unattended"}, .login = Login::NoUser, .status = 2, .usage = true},
    {.name = "NoIscPassword", .args = {"--unattended"}, .login = Login::NoPassword, .status = 2, .usage = true},
    {.name = "UnknownOption",
     .args = {"--unattended", "--gibt-es-nicht"},
     .status = 2,
     .errStart = "Unbekannte Angabe: --gibt-es-nicht\n",
     .usage = true},
    {.name = "StateFileNotWritable",
     .args = {"--unattended"},
     .folder = Folder::StateReadOnly,
     .status = 1,
     .errStart = "QOR-Setup darf die Einstellungsdatei {ini} nicht schreiben"},
    // Another local file, given with "=": placed and recorded as given, no catalogue.
    {.name = "NoKeywordsElsewhere",
     .args = {"--unattended", "--database={folder}anderer Name.gdb", "--no-keywords"},
     .qor = Qor::Present,
     .out = {kCopied, kUserThere, kDone},
     .placed = Placed::Here,
     .keywords = 0,
     .recorded = true},
    {.name = "PlacedByTheServer",
     .args = {"--unattended", "--database", "{server}"},
     .qor = Qor::Present,
     .out = {"Datenbank {db} vom Server angelegt.", kUserThere, kSeeded, kDone},
     .placed = Placed::Server,
     .keywords = 68,
     .recorded = true},
    // A database found at the name is checked before anything is recorded or made.
    {.name = "ForeignDatabaseRefused",
     .args = {"--unattended", "--database", "{foreign}"},
     .status = 1,
     .errStart = "„{db}“ ist keine Datenbank des QOR-Fotoarchivs: die Tabelle WOERTER fehlt, die Tabelle "
                 "SCHLUESSEL fehlt, der Generator GEN_WOERTER fehlt, der Generator GEN_SCHLUESSEL fehlt."},
    {.name = "TextFileRefused",
     .args = {"--unattended", "--database", "{textfile}"},
     .status = 1,
     .errStart = "Die Datei „{db}“ ist keine Firebird-Datenbank. Wählen Sie einen anderen Namen für die Datenbank "
                 "oder entfernen Sie die Datei."},
    {.name = "OldFormatRefused",
     .args = {"--unattended", "--database", "{oldformat}"},
     .status = 1,
     .errStart = "Die Datenbank „{db}“ hat ein Speicherformat (ODS), das dieser Firebird-Server nicht öffnet"},
    // A drive path given to this Linux server: the restore's refusal in German first.
    {.name = "DrivePathRefusedByTheServer",
     .args = {"--unattended", "--no-keywords", "--database", "localhost:D:\\QOR\\qor.fdb"},
     .status = 1,
     .errStart = "Der Firebird-Server auf diesem Rechner kann unter dem Namen „D:\\QOR\\qor.fdb“ keine Datenbank "
                 "anlegen"},
    {.name = "NameWithLineBreakRefused",
     .args = {"--unattended", "--database", "{folder}zwei\nZeilen.gdb"},
     .status = 1,
     .errStart = "Der Datenbankname enthält ein Steuerzeichen"},
    {.name = "Help", .args = {"--help"}, .out = {"{usage}"}},
    {.name = "Version", .args = {"--version"}, .out = {std::string("qorsetup ") + QOR_VERSION}},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files below a folder, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), folder).string());
  return files;
}

class UnattendedRun : public ::testing::TestWithParam<RunCase> {
protected:
  fbtest::TempDir dir;     // the program folder (or its parent)
  fbtest::TempDir errDir;  // standard error of the run
  apptest::ServerDatabase server{"unattended"};
  fbtest::AppUser qor;
  // Each row gives the login itself (or leaves it out). Last, so that the fixtures above
  // are made and removed with the environment as it was.
  scoped::Env user{"ISC_USER", std::nullopt};
  scoped::Env password{"ISC_PASSWORD", std::nullopt};
};

TEST_P(UnattendedRun, ExitStatusOutputAndWhatIsLeft) {
  const RunCase& c = GetParam();
  const fs::path built = fs::path(QOR_RUN_DIR);
  ASSERT_TRUE(fs::exists(built / "qorsetup")) << "build the program first";

  // The program folder, as the package lays it out.
  fs::path folderPath = dir.Path();
  if (!c.subfolder.empty()) {
    folderPath /= c.subfolder;
    fs::create_directory(folderPath);
  }
  fs::create_directory(folderPath / "db");
  fs::copy_file(built / "qorsetup", folderPath / "qorsetup");
  for (const char* file : {"emtpy.gdb", "emtpy.fbk", "schlagworte.gdb", "schlagworte.fbk"})
    fs::copy_file(built / "db" / file, folderPath / "db" / file);
  const std::string folder = fs::canonical(folderPath).string() + "/";
  const fs::path ini = folder + "database.ini";
  if (c.folder == Folder::Done) std::ofstream(ini) << "[MAIN]\nDATABASE=" << folder << "db/qor.gdb\nRUNSETUP=TRUE\n";
  bool folderLocked = false;
  if (c.folder == Folder::StateReadOnly) {
    if (::geteuid() == 0) {
      // Root writes anywhere; a state file without write bits is refused all the same.
      std::ofstream(ini) << "[MAIN]\n";
      fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    } else {
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
      folderLocked = true;
    }
  }
  // A file of text where the database should be, closed to everyone but its owner.
  const fs::path textFile = folder + "notizen.gdb";
  for (const std::string& a : c.args)
    if (a.find("{textfile}") != std::string::npos) {
      std::ofstream(textFile) << "Notizen, keine Datenbank\n";
      fs::permissions(textFile, fs::perms::owner_read | fs::perms::owner_write);
    }
  // The template with the on-disk format of Firebird 2.5 (ODS 11) in its header, open to the server.
  const fs::path oldFormat = folder + "alt.gdb";
  for (const std::string& a : c.args)
    if (a.find("{oldformat}") != std::string::npos) {
      fs::copy_file(built / "db" / "emtpy.gdb", oldFormat);
      std::fstream f(oldFormat, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(18);
      f.write("\x0b\x80", 2);
      f.close();
      fbenv::GrantServer(oldFormat);
    }
  std::unique_ptr<fbtest::TempDatabase> foreign;
  const std::optional<std::string> iniBefore = fs::exists(ini) ? std::optional(Slurp(ini)) : std::nullopt;
  const std::set<std::string> filesBefore = FilesBelow(folder);

  if (c.qor == Qor::Absent) qor.Drop();
  if (c.qor == Qor::Present) qor.SetPassword("kurbelrad");

  std::string db = folder + "db/qor.gdb";
  std::vector<std::string> args;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    std::string a = Replace(c.args[i], "{folder}", folder);
    if (a.find("{server}") != std::string::npos) a = Replace(a, "{server}", server.Name());
    a = Replace(Replace(a, "{textfile}", textFile.string()), "{oldformat}", oldFormat.string());
    if (a.find("{foreign}") != std::string::npos) {
      foreign = std::make_unique<fbtest::TempDatabase>(fbtest::TempDatabase::Kind::EmptyDialect1);
      a = Replace(a, "{foreign}", foreign->Path().string());
    }
    if (a.rfind("--database=", 0) == 0) db = a.substr(11);
    if (i > 0 && c.args[i - 1] == "--database") db = a;
    args.push_back(a);
  }
  auto expand = [&](const std::string& text) {
    return Replace(Replace(Replace(Replace(text, "{db}", db), "{ini}", ini.string()), "{admin}", fbtest::AdminUser()),
                   "{folder}", folder);
  };

  std::vector<std::string> env;
  if (c.login != Login::NoUser) env.push_back("ISC_USER=" + fbtest::AdminUser());
  if (c.login == Login::Admin || c.login == Login::NoUser) env.push_back("ISC_PASSWORD=" + fbtest::AdminPassword());
  if (c.login == Login::WrongPassword) env.push_back("ISC_PASSWORD=" + fbtest::AdminPassword() + "-falsch");
  if (c.locale) env.push_back(std::string("LC_ALL=") + c.locale);

  // Standard error goes to a file of its own, standard output stays with the result.
  const fs::path errFile = errDir.Path() / "stderr";
  std::vector<std::string> argv = {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh", errFile.string(),
                                   folder + "qorsetup"};
  argv.insert(argv.end(), args.begin(), args.end());
  const fbenv::RunResult r = fbenv::Run(argv, env);
  const std::string out = r.output;
  const std::string err = Slurp(errFile);
  if (folderLocked) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);

  EXPECT_EQ(r.status, c.status) << "stdout:\n" << out << "stderr:\n" << err;

  const std::string usage = UsageText("qorsetup");
  if (c.out == std::vector<std::string>{"{usage}"}) {
    EXPECT_EQ(out, usage);
  } else if (c.out == std::vector<std::string>{"{any}"}) {
    EXPECT_EQ(out.find(kDone), std::string::npos) << out;
  } else {
    std::vector<std::string> expected;
    for (const std::string& line : c.out) expected.push_back(expand(line));
    EXPECT_EQ(Lines(out), expected) << out;
  }

  if (c.errStart.empty() && !c.usage) {
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(err.rfind(expand(c.errStart), 0), 0u) << err;
  if (c.usage) {
    ASSERT_GT(err.size(), usage.size()) << err;
    EXPECT_EQ(err.substr(err.size() - usage.size()), usage) << err;
  }

  if (c.recorded) {
    EXPECT_EQ(Slurp(ini), "[MAIN]\nDATABASE=" + db + "\nRUNSETUP=TRUE\n");
  } else if (iniBefore) {
    EXPECT_EQ(Slurp(ini), *iniBefore);
  } else {
    EXPECT_FALSE(fs::exists(ini));
  }

  std::set<std::string> filesAfter = FilesBelow(folder);
  filesAfter.erase("database.ini");
  // Every run that started appends to its log (RunLog_server_test); a wrong call runs nothing.
  if (filesAfter.erase("setup.log") > 0) {
    EXPECT_NE(r.status, 2);
  }
  std::set<std::string> filesExpected = filesBefore;
  filesExpected.erase("database.ini");
  switch (c.placed) {
    case Placed::Here: {
      filesExpected.insert(fs::relative(db, folder).string());
      struct stat st {};
      ASSERT_EQ(::stat(db.c_str(), &st), 0) << db;
      // For its owner and the server only.
      EXPECT_EQ(st.st_mode & 07, 0u) << std::oct << st.st_mode;
      break;
    }
    case Placed::Server: {
      struct stat st {};
      if (::stat(server.Path().c_str(), &st) == 0) {
        const passwd* fb = ::getpwnam("firebird");
        ASSERT_NE(fb, nullptr);
        EXPECT_EQ(st.st_uid, fb->pw_uid) << "the server's own file";
      } else {
        // The server's folder is closed to this user; the count below proves the file.
        EXPECT_EQ(errno, EACCES) << server.Path();
      }
      break;
    }
    case Placed::None:
      break;
  }
  // Nothing else appears, and nothing is left of a copy that failed.
  EXPECT_EQ(filesAfter, filesExpected);

  if (c.keywords >= 0) {
    const std::string name = c.placed == Placed::Server ? db : fbtest::ServerName(db);
    const std::string count = fbtest::RunIsql(fbtest::IsqlConnectAs(name, "QOR", "kurbelrad") +
                                              "SELECT 'S=' || COUNT(*) || ';' FROM SCHLUESSEL;\n");
    EXPECT_NE(count.find("S=" + std::to_string(c.keywords) + ";"), std::string::npos) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnattendedRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
