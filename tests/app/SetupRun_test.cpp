// "Datenbank anlegen" on the file side: the field check, the done marker, placing the
// template, the state file, and what each way of ending leaves behind.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/Check.h"
#include "tests/app/SetupFixture.h"

namespace fs = std::filesystem;

namespace {

// The length is given because the literal holds a NUL: "template" (8) + NUL (1) + "database" (8) +
// 0xFF (1) + " bytes" (6) = 24. Without it, the string would stop at the NUL. Comparing against
// these bytes checks that the copy is byte-exact, including bytes that text handling would lose.
const std::string kTemplateBytes = std::string("template\0database\xFF bytes", 24);

// The server stands in: it "opens" whatever was placed (or refuses, when told to), and the
// server steps only count.
class SetupRun : public SetupFixture {
protected:
  // No seeded bytes are passed, so the program folder's db/emtpy.gdb and db/schlagworte.gdb hold
  // the same bytes. The window's database hooks are replaced only after StartWindow has built it.
  // Tests that need other behaviour reassign a hook before calling Click.
  void SetUp() override {
    StartWindow(kTemplateBytes);
    // Records the path exactly as typed, so tests can tell whether verification was reached and
    // for which path. It throws ESetupError only when verifyFailure is set.
    fmain->Setup.VerifyDatabase = [this](const TDatabaseLocation& location, const TSetupInput&) {
      verified.push_back(location.typed);
      if (verifyFailure) throw ESetupError(verifyFailure);
    };
    // Counts each call, so serverSteps shows how far a run got. It throws when serverFailure is
    // set; the text becomes the message that the tests expect in the error box.
    fmain->Setup.ServerSteps = [this](const TDatabaseLocation&, const TSetupInput&) {
      ++serverSteps;
      if (serverFailure) throw std::runtime_error(serverFailure);
    };
    // Accepts every database it is handed. One test replaces this hook to refuse one.
    fmain->Setup.ExamineFoundDatabase = [](const TDatabaseLocation&, const TSetupInput&) {};
  }
  // The path field is read only when the button is clicked, so this has to come before Click.
  void SetPath(const std::string& p) { fmain->Controls().EDBPfad->setText(QString::fromStdString(p)); }

  int serverSteps = 0;
  // Null means the step succeeds. The pointed-to text becomes the exception message, so it must
  // outlive the click; the string literals used here do.
  const char* serverFailure = nullptr;
  const char* verifyFailure = nullptr;
  std::vector<std::string> verified;
};

// folder ends with "/" (the fixture appends it), so a folder of "/tmp/x/" gives
// "/tmp/x/db/qor.gdb".
TEST_F(SetupRun, DefaultPathIsTheProgramFolder) {
  EXPECT_EQ(fmain->Controls().EDBPfad->text().toStdString(), folder + "db/qor.gdb");
}

// Each field is emptied alone and refilled afterwards, so every click has exactly one empty field.
// boxes is cleared each time, so the comparison sees only that click's box.
TEST_F(SetupRun, EmptyFieldGivesTheNoticeAndNothingElse) {
  for (QLineEdit* field : {fmain->Controls().EDBPfad, fmain->Controls().EName, fmain->Controls().EPasswd}) {
    SCOPED_TRACE(field->objectName().toStdString());
    QString kept = field->text();
    field->clear();
    boxes.clear();
    Click();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("notice:Bitte füllen Sie alle Felder aus")});
    EXPECT_TRUE(fmain->isVisible());
    field->setText(kept);
  }
  EXPECT_FALSE(IniExists());
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_EQ(serverSteps, 0);
}

// A single space passes the field check. The run reaches the server steps once and shows no box.
TEST_F(SetupRun, BlankFieldsCountAsFilled) {
  fmain->Controls().EName->setText(" ");
  fmain->Controls().EPasswd->setText(" ");
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(serverSteps, 1);
}

// The state file uses lower-case "[main]" and "runsetup", while other tests write
// "[MAIN]"/"RUNSETUP". Both count, so section and key are matched without regard to case. The file
// must stay byte-for-byte as it was.
TEST_F(SetupRun, AlreadyRunGivesTheNoticeAndCloses) {
  std::ofstream(dir.Path() / "database.ini") << "[main]\nrunsetup=TRUE\n";
  Click();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("notice:Setup wurde schon ausgeführt")});
  EXPECT_FALSE(fmain->isVisible());
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_EQ(Ini(), "[main]\nrunsetup=TRUE\n");
  EXPECT_EQ(serverSteps, 0);
}

// Each value is written over the previous state file, so an earlier iteration's RUNSETUP=TRUE
// never carries over. show() is needed because a completed run hides the window, and serverSteps
// is reset so each iteration counts one run.
TEST_F(SetupRun, OnlyExactTrueCountsAsRun) {
  for (const char* value : {"true", "1", "TRUEX", "\"TRUE\"x"}) {
    SCOPED_TRACE(value);
    std::ofstream(dir.Path() / "database.ini") << "[MAIN]\nRUNSETUP=" << value << "\n";
    fmain->show();
    serverSteps = 0;
    Click();
    EXPECT_EQ(serverSteps, 1);
    EXPECT_EQ(Ini().find("RUNSETUP=TRUE\n") != std::string::npos, true);
  }
}

// The operator's comment and foreign section stay in place. The [MAIN] section is appended after
// them, with DATABASE before RUNSETUP.
TEST_F(SetupRun, CopiesTheTemplateRecordsItAndMarksDone) {
  std::ofstream(dir.Path() / "database.ini") << "; operator's note\n[OTHER]\nkey=value\n";
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), kTemplateBytes);
  EXPECT_EQ(Ini(), "; operator's note\n[OTHER]\nkey=value\n[MAIN]\nDATABASE=" + folder +
                       "db/qor.gdb\nRUNSETUP=TRUE\n");
  EXPECT_EQ(serverSteps, 1);
  EXPECT_FALSE(fmain->isVisible());
}

// Each pass uses its own database path, so the second pass doesn't find the first pass's copy and
// reuse it. The state file is removed so the first run's marker doesn't stop the second.
TEST_F(SetupRun, TheCatalogueBoxChoosesTheTemplate) {
  // Templates that can be told apart: the seeded one goes where the catalogue is asked for.
  const std::string seeded = "seeded template";
  std::ofstream(dir.Path() / "db" / "schlagworte.gdb", std::ios::binary | std::ios::trunc) << seeded;
  for (const bool tick : {true, false}) {
    SCOPED_TRACE(tick);
    const fs::path database = dir.Path() / (tick ? "mit.gdb" : "ohne.gdb");
    fs::remove(IniPath());
    fmain->show();
    SetPath(database.string());
    fmain->Controls().CSchlagworte->setChecked(tick);
    Click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(Slurp(database), tick ? seeded : kTemplateBytes);
  }
}

// flock on a separately opened descriptor conflicts with the run's own flock even inside this
// process. This stands in for a second running setup.
TEST_F(SetupRun, ASecondRunOnTheFolderIsRefusedAndChangesNothing) {
  // Another run holds the program folder's lock.
  const int held = ::open((dir.Path() / "database.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Click();
  // rfind(prefix, 0) == 0 is a prefix test, so the notice may go on after this sentence.
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString().rfind("notice:Ein anderes QOR-Setup richtet diese Installation gerade ein", 0), 0u)
      << boxes.first().toStdString();
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(serverSteps, 0);
  EXPECT_TRUE(fmain->isVisible());

  // The other run ends (it removes its lock file, then lets go): the next click runs.
  ::unlink((dir.Path() / "database.lock").c_str());
  ::close(held);
  // The lock file is removed before the descriptor is closed, so the next run must create a new
  // lock file rather than reuse this one.
  boxes.clear();
  bool lockedDuringRun = false;
  fmain->Setup.ServerSteps = [&](const TDatabaseLocation&, const TSetupInput&) {
    ++serverSteps;
    // Opened without O_CREAT, so a probe below zero means the run has no lock file at that moment,
    // and lockedDuringRun stays false.
    const int probe = ::open((dir.Path() / "database.lock").c_str(), O_RDWR);
    // LOCK_NB makes a held lock fail at once instead of blocking this hook, which runs inside the
    // click.
    lockedDuringRun = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
    struct stat st {};
    if (probe >= 0 && ::fstat(probe, &st) == 0) {
      // No group or other permission bits are allowed on the lock file.
      EXPECT_EQ(st.st_mode & 0077, 0u) << std::oct << st.st_mode;
    }
    if (probe >= 0) ::close(probe);
  };
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_TRUE(lockedDuringRun);
  EXPECT_EQ(serverSteps, 1);
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\nRUNSETUP=TRUE\n");
  // Nothing of the run stays in the program folder but the state file.
  EXPECT_FALSE(fs::exists(dir.Path() / "database.lock"));
}

// A file already at the path is not overwritten. It is still verified under the typed path, and
// the server steps still run once.
TEST_F(SetupRun, ExistingFileIsUsedUnchangedAndRecorded) {
  std::ofstream(dir.Path() / "db" / "qor.gdb", std::ios::binary) << "the operator's data";
  Click();
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), "the operator's data");
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\nRUNSETUP=TRUE\n");
  EXPECT_EQ(verified, std::vector<std::string>{folder + "db/qor.gdb"});
  EXPECT_EQ(serverSteps, 1);
}

// A found database that is refused stops the run before anything is recorded or made, and
// stays as it was.
TEST_F(SetupRun, ARefusedFoundDatabaseStopsTheRunBeforeAnythingIsRecorded) {
  std::ofstream(dir.Path() / "db" / "qor.gdb", std::ios::binary) << "the operator's data";
  std::vector<std::string> examined;
  // Refusing here must stop the run before verification, the server steps and the state file.
  fmain->Setup.ExamineFoundDatabase = [&](const TDatabaseLocation& location, const TSetupInput&) {
    examined.push_back(location.typed);
    throw EDatabaseRefused("keine Datenbank des Archivs");
  };
  Click();
  EXPECT_EQ(examined, std::vector<std::string>{folder + "db/qor.gdb"});
  ASSERT_EQ(boxes.size(), 1);
  // The shown text gains a full stop after the exception text. In the later test, where the text
  // already ends with one, no second stop appears.
  EXPECT_EQ(boxes.first().toStdString(), "error:keine Datenbank des Archivs.");
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(serverSteps, 0);
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), "the operator's data");
}

// Mask 0007 checks only "others". Group bits are not checked, and the copy must belong to the
// effective user.
TEST_F(SetupRun, TheCopyIsForItsOwnerAndTheServerOnly) {
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() / "db" / "qor.gdb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << st.st_mode;
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// One way the copy can fail, and the parts the error message must contain.
struct CopyFailure {
  const char* name;
  std::function<std::string(const fs::path& dir)> prepare;  // returns the path to type
  const char* side;    // which side the message blames
  bool namesTemplate;  // the message names the template (else the path typed)
  const char* reason;
  // Prints only the name, so gtest doesn't dump the struct's raw bytes (including the
  // std::function) in failure output.
  friend void PrintTo(const CopyFailure& c, std::ostream* os) { *os << c.name; }
};

// The SetupRun fixture with a CopyFailure parameter, so each case starts with a fresh window and
// fresh counters.
class CopyFailures : public SetupRun, public ::testing::WithParamInterface<CopyFailure> {};

// prepare runs after the fixture's SetUp, so it can alter the folder the window already uses.
TEST_P(CopyFailures, StopTheRunWithAMessageAndWriteNothing) {
  std::string path = GetParam().prepare(dir.Path());
  SetPath(path);
  Click();
  ASSERT_EQ(boxes.size(), 1);
  const std::string shown = boxes.first().toStdString();
  EXPECT_EQ(shown.rfind("error:", 0), 0u) << shown;
  // With the catalogue ticked (the default), the template is the seeded one.
  EXPECT_NE(shown.find(GetParam().namesTemplate ? folder + "db/schlagworte.gdb" : path), std::string::npos) << shown;
  EXPECT_NE(shown.find(GetParam().side), std::string::npos) << shown;
  EXPECT_NE(shown.find(GetParam().reason), std::string::npos) << shown;
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(serverSteps, 0);
  EXPECT_TRUE(fmain->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFailures,
    ::testing::Values(
        CopyFailure{"MissingTemplate",
                    [](const fs::path& d) {
                      // Both templates go, so the case fails whichever template the checkbox
                      // picks. The message is expected to name db/schlagworte.gdb because the box
                      // is ticked by default.
                      fs::remove(d / "db" / "emtpy.gdb");
                      fs::remove(d / "db" / "schlagworte.gdb");
                      return (d / "qor.gdb").string();
                    },
                    "Die Datenbankvorlage", true, "Datei oder Verzeichnis nicht gefunden"},
        CopyFailure{"PathNamesAFolder",
                    [](const fs::path& d) {
                      // A directory already stands at the target path, so the copy cannot create a
                      // file there.
                      fs::create_directory(d / "folder.gdb");
                      return (d / "folder.gdb").string();
                    },
                    "kann nicht nach", false, "Ist ein Verzeichnis"},
        CopyFailure{"FolderMissing", [](const fs::path& d) { return (d / "missing" / "qor.gdb").string(); },
                    "kann nicht nach", false, "Datei oder Verzeichnis nicht gefunden"},
        CopyFailure{"NoRights",
                    [](const fs::path& d) -> std::string {
                      // Root may write anywhere a folder's mode forbids; the kernel's own
                      // tree still refuses it.
                      if (::geteuid() == 0) return "/sys/qor.gdb";
                      // Mode 0555 takes write permission away from the folder, so no file can be
                      // created inside it.
                      fs::create_directory(d / "locked");
                      ::chmod((d / "locked").c_str(), 0555);
                      return (d / "locked" / "qor.gdb").string();
                    },
                    "kann nicht nach", false, "Zugriff verweigert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupRun, ANameThatIsNeitherPathNorServerNameIsRefused) {
  // Two relative paths, a server name with no path, and a path with no server name. Each is
  // expected to be refused before anything is copied.
  for (const char* typed : {"qor.gdb", "db/qor.gdb", "localhost:", ":/srv/qor.fdb"}) {
    SCOPED_TRACE(typed);
    SetPath(typed);
    boxes.clear();
    Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().toStdString().rfind(std::string("error:„") + typed + "“ ist kein Datenbankname", 0), 0u)
        << boxes.first().toStdString();
  }
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(serverSteps, 0);
}

// Only the copy made by this run is removed. The state file is not written, and the server steps
// are not reached.
TEST_F(SetupRun, ACopyTheServerCannotOpenIsRemovedAndNotRecorded) {
  verifyFailure = "Der Firebird-Server darf die Datenbankdatei nicht öffnen.";
  Click();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("error:Der Firebird-Server darf die Datenbankdatei nicht öffnen.")});
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_FALSE(IniExists());
  EXPECT_EQ(serverSteps, 0);

  // A file that was there before is never removed.
  std::ofstream(dir.Path() / "db" / "qor.gdb", std::ios::binary) << "the operator's data";
  boxes.clear();
  Click();
  // The second click fails in verification again, but the pre-existing file stays with its bytes.
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), "the operator's data");
  EXPECT_FALSE(IniExists());
}

// After the failed run, DATABASE names the copy but RUNSETUP is absent. The second run, on another
// path, replaces DATABASE rather than adding a second entry.
TEST_F(SetupRun, DatabaseAlwaysNamesTheDatabaseOfTheRunThatGoesOn) {
  // The first click copies, then fails at the server steps.
  serverFailure = "Server weg";
  Click();
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\n");

  // The operator chooses another path where a file already exists: it is the one recorded.
  std::ofstream(dir.Path() / "other.gdb", std::ios::binary) << "other";
  SetPath((dir.Path() / "other.gdb").string());
  serverFailure = nullptr;
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + (dir.Path() / "other.gdb").string() + "\nRUNSETUP=TRUE\n");
}

// Making the file read-only inside ServerSteps means the DATABASE entry was written earlier in the
// run and the RUNSETUP write is the one that fails. The window stays open for another try.
TEST_F(SetupRun, UnwritableStateFileStopsBeforeTheDoneMarker) {
  std::ofstream(dir.Path() / "db" / "qor.gdb") << "data";
  std::ofstream(dir.Path() / "database.ini") << "[MAIN]\n";
  // The state file turns read-only while the server steps run.
  fmain->Setup.ServerSteps = [this](const TDatabaseLocation&, const TSetupInput&) {
    ++serverSteps;
    ::chmod((dir.Path() / "database.ini").c_str(), 0444);
  };
  Click();
  EXPECT_EQ(boxes, QStringList{QString::fromStdString("error:In " + folder + "database.ini kann nicht geschrieben werden.")});
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\n");
  EXPECT_EQ(serverSteps, 1);
  EXPECT_TRUE(fmain->isVisible());
}

// A read-only state file is detected before any copy is made or any hook is called. Once the mode
// is restored, the next click completes.
TEST_F(SetupRun, UnwritableStateFileStopsTheRunBeforeAnythingIsPlaced) {
  std::ofstream(dir.Path() / "database.ini") << "[MAIN]\n";
  ::chmod((dir.Path() / "database.ini").c_str(), 0444);
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString().rfind("error:QOR-Setup darf die Einstellungsdatei " + folder + "database.ini nicht schreiben", 0), 0u)
      << boxes.first().toStdString();
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(serverSteps, 0);
  EXPECT_EQ(Ini(), "[MAIN]\n");
  EXPECT_TRUE(fmain->isVisible());

  // Writable again: the next click completes.
  ::chmod((dir.Path() / "database.ini").c_str(), 0644);
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), kTemplateBytes);
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\nRUNSETUP=TRUE\n");
}

// With no state file and a writable folder, the start check reports nothing.
TEST_F(SetupRun, ProgramFolderThatCannotTakeTheStateFileIsReportedAtStart) {
  fmain->CheckStateFile();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  // A read-only state file, then a folder that takes no new file: both are refused, as the
  // state file is replaced through a new file beside it. Root writes where modes forbid, so
  // root gets a file without any write bit only.
  std::ofstream(dir.Path() / "database.ini") << "";
  ::chmod((dir.Path() / "database.ini").c_str(), 0444);
  fmain->CheckStateFile();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString().rfind("notice:QOR-Setup darf die Einstellungsdatei " + folder + "database.ini nicht schreiben", 0), 0u)
      << boxes.first().toStdString();
  // The notice also refers to the application menu.
  EXPECT_NE(boxes.first().indexOf(QStringLiteral("Anwendungsmenü")), -1);
  // Restoring mode 0755 afterwards lets the temporary folder be deleted in teardown.
  if (::geteuid() != 0) {
    ::chmod((dir.Path() / "database.ini").c_str(), 0644);
    ::chmod(dir.Path().c_str(), 0555);
    boxes.clear();
    fmain->CheckStateFile();
    EXPECT_EQ(boxes.size(), 1);
    ::chmod(dir.Path().c_str(), 0755);
  }
}

// The copy and the DATABASE key stay after the server steps fail. On the second click the file is
// found again, so only the server steps repeat and serverSteps reaches 2.
TEST_F(SetupRun, ServerStepFailureLeavesTheCopyAndTheKeyButNoMarker) {
  serverFailure = "Your user name and password are not defined";
  Click();
  EXPECT_EQ(boxes, QStringList{"error:Your user name and password are not defined."});
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\n");
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), kTemplateBytes);
  EXPECT_TRUE(fmain->isVisible());

  // A second click skips the copy and repeats the server steps.
  serverFailure = nullptr;
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(serverSteps, 2);
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + folder + "db/qor.gdb\nRUNSETUP=TRUE\n");
}

// While the run blocks, two mouse clicks and a Space press/release are posted to the start button.
// processEvents after Click delivers them, and serverSteps staying at 1 shows none started another
// run. The override cursor must be the wait cursor during the run and removed afterwards.
TEST_F(SetupRun, BusyPointerWhileItRunsAndClicksMeanwhileAreNotReplayed) {
  serverFailure = "Server weg";  // the window stays open afterwards
  std::optional<Qt::CursorShape> duringRun;
  fmain->Setup.ServerSteps = [&](const TDatabaseLocation&, const TSetupInput&) {
    ++serverSteps;
    if (const QCursor* c = QApplication::overrideCursor()) duringRun = c->shape();
    // The operator clicks "Datenbank anlegen" twice and presses Enter while the window is
    // blocked: the input queues up behind the run.
    QPushButton* start = fmain->Controls().BStart;
    // The event needs the point both in the button's own coordinates and in global screen
    // coordinates.
    const QPointF centre = QPointF(start->rect().center());
    for (int i = 0; i < 2; ++i) {
      QCoreApplication::postEvent(start, new QMouseEvent(QEvent::MouseButtonPress, centre, start->mapToGlobal(centre),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(start, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                         start->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                                                         Qt::NoModifier));
    }
    QCoreApplication::postEvent(start, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(start, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
    // The failure keeps the window open, so the later Click can show that input works again.
    throw std::runtime_error(serverFailure);
  };
  Click();
  QCoreApplication::processEvents();
  EXPECT_EQ(serverSteps, 1);
  EXPECT_EQ(duringRun, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(boxes, QStringList{QStringLiteral("error:Server weg.")});

  // Input after the run is the operator's again.
  Click();
  EXPECT_EQ(serverSteps, 2);
}

TEST_F(SetupRun, AStopRequestEndsTheRunAtTheNextStepAndKeepsWhatIsDone) {
  // The program is being ended right after the database was placed.
  bool stop = false;
  // The first step report sets the flag, and StopRequested answers true from then on. The template
  // copy stays, no state file is written, and the server steps are never reached.
  fmain->Setup.OnStep = [&](const std::string&) { stop = true; };
  fmain->Setup.StopRequested = [&] { return stop; };
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString().rfind("error:Das Setup wurde abgebrochen, weil das Programm beendet wird.", 0), 0u)
      << boxes.first().toStdString();
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), kTemplateBytes);
  EXPECT_FALSE(IniExists());
  EXPECT_EQ(serverSteps, 0);
}

}  // namespace
