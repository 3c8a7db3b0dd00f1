// What an operator meets when something goes wrong during "Datenbank anlegen", through the
// real window against the real server: the server stopped before the click or in the middle
// of the seed, a catalogue entry the database refuses, a state file that cannot be written, a
// path changed after a failure, the server user QOR with another password. Each row checks
// the German first sentence of the message, what the failed click left (files, database.ini,
// the user, the catalogue), then removes the cause and checks that one more click in the same
// window completes with exactly the 68 catalogue entries and no duplicates.
//
// Rows stop the server and change its users, so this program runs alone.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileCopy.h"
#include "tests/app/SetupFixture.h"

namespace fs = std::filesystem;

namespace {

// What a row does and expects; `cause` prepares the fault before the first click, `remedy`
// removes it before the second.
struct Fault;

// The rows reach into the fixture, so everything is public.
class SetupFaults : public SetupFixture, public ::testing::WithParamInterface<Fault> {
public:
  void SetUp() override {
    StartWindowWithBuiltTemplates();
    fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
    fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
    qor.SetPassword("kurbelrad");
  }
  fs::path Database() const { return PathFromQt(fmain->Controls().EDBPfad->text()); }
  void SetPath(const fs::path& p) { fmain->Controls().EDBPfad->setText(PathToQt(p.string())); }

  // Counts in the database, read as the administrator: nodes, words, roots, node pairs that
  // stand twice, words that stand twice.
  struct Catalogue {
    int nodes = -1, words = -1, roots = -1, doubleNodes = -1, doubleWords = -1;
  };
  Catalogue Read(const fs::path& database) const {
    const std::string out = fbtest::RunIsql(
        fbtest::IsqlConnect(fbtest::ServerName(database)) +
        "SELECT 'N=' || COUNT(*) FROM SCHLUESSEL;\n"
        "SELECT 'W=' || COUNT(*) FROM WOERTER;\n"
        "SELECT 'R=' || COUNT(*) FROM SCHLUESSEL WHERE KEYRUBRIKID IS NULL;\n"
        "SELECT 'DN=' || COUNT(*) FROM (SELECT KEYRUBRIKID, WORTID FROM SCHLUESSEL GROUP BY 1, 2 HAVING COUNT(*) > 1);\n"
        "SELECT 'DW=' || COUNT(*) FROM (SELECT NAME FROM WOERTER GROUP BY 1 HAVING COUNT(*) > 1);\n");
    auto number = [&](const std::string& key) {
      const auto at = out.find(key + "=");
      return at == std::string::npos ? -1 : std::stoi(out.substr(at + key.size() + 1));
    };
    return {number("N"), number("W"), number("R"), number("DN"), number("DW")};
  }
  void ExpectComplete(const fs::path& database) const {
    const Catalogue c = Read(database);
    EXPECT_EQ(c.nodes, 68);
    EXPECT_EQ(c.words, 68);
    EXPECT_EQ(c.roots, 4);
    EXPECT_EQ(c.doubleNodes, 0);
    EXPECT_EQ(c.doubleWords, 0);
  }
  std::string Marked(const fs::path& database) const {
    return "[MAIN]\nDATABASE=" + database.string() + "\nRUNSETUP=TRUE\n";
  }

  // A small file system of its own for the database (root only), so that the server's disk
  // can fill up; unmounted at the end.
  class SmallDisk {
  public:
    ~SmallDisk() {
      if (!point_.empty()) fbenv::Run({"umount", "-l", point_.string()});
    }
    // Mounts a tmpfs of `size` (mount's notation) at `point`, open to the server's group.
    bool Mount(const fs::path& point, const std::string& size) {
      fs::create_directory(point);
      const std::string options = "size=" + size + ",mode=2770,gid=firebird";
      if (fbenv::Run({"mount", "-t", "tmpfs", "-o", options, "qortest", point.string()}).status != 0) return false;
      point_ = point;
      return true;
    }
    void Grow(const std::string& size) {
      EXPECT_EQ(fbenv::Run({"mount", "-o", "remount,size=" + size, point_.string()}).status, 0);
    }

  private:
    fs::path point_;
  };

  fbtest::AppUser qor;
  fbtest::ServerRunning server;  // whatever a row did to the server, it runs again before QOR is given back
  SmallDisk disk;
};

struct Fault {
  const char* name;
  std::function<void(SetupFaults&)> cause;
  // The message's first line begins with this; "{db}" stands for the database path.
  std::string sentence;
  std::function<void(SetupFaults&)> leftBehind;
  std::function<void(SetupFaults&)> remedy;
  bool serverText = true;
  friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

TEST_P(SetupFaults, AreReportedInGermanLeaveAConsistentStateAndOneMoreClickCompletes) {
  const Fault& fault = GetParam();
  if (fault.cause) fault.cause(*this);
  if (IsSkipped()) return;
  Click();
  ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
  const std::string shown = boxes.first().toStdString();
  EXPECT_EQ(shown.rfind("error:" + Replace(fault.sentence, "{db}", Database().string()), 0), 0u) << shown;
  // The German sentence comes first, the server's own text (where there is one) after it.
  EXPECT_EQ(shown.find('\n') != std::string::npos, fault.serverText) << shown;
  EXPECT_TRUE(fmain->isVisible());
  EXPECT_FALSE(fmain->IBUser.Active());
  EXPECT_FALSE(fmain->Catalogue.dhaupt().Connected());
  EXPECT_EQ(Ini().find("RUNSETUP"), std::string::npos) << Ini();
  if (fault.leftBehind) fault.leftBehind(*this);

  if (fault.remedy) fault.remedy(*this);
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_FALSE(fmain->isVisible());
  EXPECT_EQ(Ini(), Marked(Database()));
  ExpectComplete(Database());
  EXPECT_TRUE(fbtest::AppUser::Exists());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SetupFaults,
    ::testing::Values(
        Fault{"ServerStoppedBeforeTheClick", [](SetupFaults&) { fbtest::StopServer(); },
              "Der Firebird-Server auf diesem Rechner ist nicht erreichbar: Prüfen Sie, ob er läuft",
              [](SetupFaults& t) {
                // The copy it could not check is gone again; nothing was recorded.
                EXPECT_FALSE(fs::exists(t.Database()));
                EXPECT_FALSE(t.IniExists());
              },
              [](SetupFaults&) { fbtest::StartServer(); }},

        Fault{"ServerStoppedInTheMiddleOfTheSeed",
              [](SetupFaults& t) {
                // The operator's empty database, which the run completes row by row (a copy
                // this run places brings the catalogue with it).
                fs::copy_file(fbtest::TemplateDatabase(), t.Database());
                fbenv::GrantServer(t.Database());
                t.fmain->Catalogue.OnRegistered = [](std::size_t done) {
                  if (done == 20) fbtest::StopServer();
                };
              },
              "Der Schlagwortkatalog ist unvollständig: 48 von 68 Einträgen konnten nicht eingetragen werden. Erster "
              "Grund:\nDie Verbindung zum Firebird-Server auf diesem Rechner ist während des Setups abgebrochen",
              [](SetupFaults& t) {
                fbtest::StartServer();
                EXPECT_EQ(t.Ini(), "[MAIN]\nDATABASE=" + t.Database().string() + "\n");
                EXPECT_EQ(t.Read(t.Database()).nodes, 20);
              },
              [](SetupFaults& t) { t.fmain->Catalogue.OnRegistered = nullptr; }},

        Fault{"ACatalogueEntryTheDatabaseRefuses",
              [](SetupFaults& t) {
                // The operator's own database, whose trigger refuses one word: that node and
                // the six below it cannot be entered.
                fs::copy_file(fbtest::TemplateDatabase(), t.Database());
                fbenv::GrantServer(t.Database());
                fbtest::RunIsql(fbtest::IsqlConnect(fbtest::ServerName(t.Database())) +
                                "CREATE EXCEPTION E_KEIN_WORT 'Dieses Wort nicht';\n"
                                "GRANT USAGE ON EXCEPTION E_KEIN_WORT TO PUBLIC;\n"
                                "SET TERM ^;\n"
                                "CREATE TRIGGER WOERTER_NICHT FOR WOERTER BEFORE INSERT AS BEGIN\n"
                                "  IF (NEW.NAME = 'Berlin') THEN EXCEPTION E_KEIN_WORT;\n"
                                "END^\nSET TERM ;^\nCOMMIT;\n");
              },
              "Der Schlagwortkatalog ist unvollständig: 7 von 68 Einträgen konnten nicht eingetragen werden. Erster "
              "Grund:\n",
              [](SetupFaults& t) {
                EXPECT_NE(t.boxes.first().indexOf(QStringLiteral("Dieses Wort nicht")), -1);
                EXPECT_EQ(t.Read(t.Database()).nodes, 61);
              },
              [](SetupFaults& t) {
                fbtest::RunIsql(fbtest::IsqlConnect(fbtest::ServerName(t.Database())) +
                                "DROP TRIGGER WOERTER_NICHT;\nDROP EXCEPTION E_KEIN_WORT;\nCOMMIT;\n");
              }},

        Fault{"TheServersDiskFillsUpDuringTheSeed",
              [](SetupFaults& t) {
                // Room for the template and a few pages more, which the operator's own data
                // then takes: the seed finds no free page.
                if (::geteuid() != 0 || !t.disk.Mount(t.dir.Path() / "klein", "980k"))
                  GTEST_SKIP() << "needs root and a tmpfs mount";
                t.SetPath(t.dir.Path() / "klein" / "qor.gdb");
                fs::copy_file(fbtest::TemplateDatabase(), t.Database());
                fbenv::GrantServer(t.Database());
                std::string fill = fbtest::IsqlConnect(fbtest::ServerName(t.Database())) +
                                   "CREATE TABLE FUELLUNG (X VARCHAR(4000));\nCOMMIT;\n";
                for (int i = 0; i < 40; ++i) fill += "INSERT INTO FUELLUNG VALUES (RPAD('x', 4000, 'x'));\nCOMMIT;\n";
                const fbenv::RunResult filled = fbenv::Isql(fill);  // ends when the disk is full
                ASSERT_NE(filled.output.find("No space left on device"), std::string::npos) << filled.output;
              },
              "Der Schlagwortkatalog ist unvollständig: ",
              [](SetupFaults& t) {
                EXPECT_NE(t.boxes.first().indexOf(QStringLiteral(
                              "Erster Grund:\nDer Firebird-Server auf diesem Rechner kann nicht in die Datenbank "
                              "schreiben: Auf seinem Datenträger ist vermutlich kein Platz mehr frei.")),
                          -1);
                EXPECT_EQ(t.Ini(), "[MAIN]\nDATABASE=" + t.Database().string() + "\n");
                EXPECT_LT(t.Read(t.Database()).nodes, 68);
              },
              [](SetupFaults& t) { t.disk.Grow("16m"); }},

        Fault{"StateFileThatCannotBeWritten",
              [](SetupFaults& t) {
                std::ofstream(t.IniPath()) << "";
                ::chmod(t.IniPath().c_str(), 0444);
              },
              "QOR-Setup darf die Einstellungsdatei ",
              [](SetupFaults& t) {
                EXPECT_FALSE(fs::exists(t.Database()));
                EXPECT_EQ(t.Ini(), "");
              },
              [](SetupFaults& t) { ::chmod(t.IniPath().c_str(), 0644); }, false},

        Fault{"AnotherPathChosenAfterAFailure",
              [](SetupFaults& t) { t.qor.SetPassword("ein-anderes"); },
              "Anmeldung als Anwendungsbenutzer QOR beim Firebird-Server auf diesem Rechner abgelehnt",
              [](SetupFaults& t) { EXPECT_EQ(t.Ini(), "[MAIN]\nDATABASE=" + t.Database().string() + "\n"); },
              [](SetupFaults& t) {
                // The operator picks a database that exists already elsewhere: that one is the
                // database of the run that completes, and DATABASE names it.
                t.qor.SetPassword("kurbelrad");
                const fs::path other = t.dir.Path() / "woanders.gdb";
                fs::copy_file(fbtest::TemplateDatabase(), other);
                fbenv::GrantServer(other);
                t.SetPath(other);
              }},

        Fault{"ApplicationUserWithAnotherPassword",
              [](SetupFaults& t) {
                // An empty database of the operator's, so that nothing but the run could seed it.
                fs::copy_file(fbtest::TemplateDatabase(), t.Database());
                fbenv::GrantServer(t.Database());
                t.qor.SetPassword("ein-anderes");
              },
              "Anmeldung als Anwendungsbenutzer QOR beim Firebird-Server auf diesem Rechner abgelehnt: Der "
              "Server-Benutzer QOR besteht bereits mit einem anderen Passwort.",
              [](SetupFaults& t) {
                // QOR keeps its password: it still logs in with it, and nothing was seeded.
                const std::string out = fbtest::RunIsql(
                    fbtest::IsqlConnectAs(fbtest::ServerName(t.Database()), "QOR", "ein-anderes") +
                    "SELECT 'N=' || COUNT(*) FROM SCHLUESSEL;\n");
                EXPECT_NE(out.find("N=0"), std::string::npos) << out;
                EXPECT_EQ(t.Ini(), "[MAIN]\nDATABASE=" + t.Database().string() + "\n");
              },
              [](SetupFaults& t) { t.qor.SetPassword("kurbelrad"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
