// "Datenbank anlegen" on the file side: the field check, the done marker, placing the
// template, the state file, and what each way of ending leaves behind.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/app/SetupFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kTemplateBytes = std::string("template\0database\xFF bytes", 24);

class SetupRun : public SetupFixture {
protected:
  void SetUp() override {
    StartWindow(kTemplateBytes);
    fmain->ServerSteps = [this] {
      ++serverSteps;
      if (serverFailure) throw std::runtime_error(serverFailure);
    };
  }
  void SetPath(const std::string& p) { fmain->Controls().EDBPfad->setText(QString::fromStdString(p)); }

  int serverSteps = 0;
  const char* serverFailure = nullptr;
};

TEST_F(SetupRun, DefaultPathIsTheProgramFolder) {
  EXPECT_EQ(fmain->Controls().EDBPfad->text().toStdString(), folder + "db/qor.gdb");
}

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

TEST_F(SetupRun, BlankFieldsCountAsFilled) {
  fmain->Controls().EName->setText(" ");
  fmain->Controls().EPasswd->setText(" ");
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(serverSteps, 1);
}

TEST_F(SetupRun, AlreadyRunGivesTheNoticeAndCloses) {
  std::ofstream(dir.Path() / "database.ini") << "[main]\nrunsetup=TRUE\n";
  Click();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("notice:Setup wurde schon ausgeführt")});
  EXPECT_FALSE(fmain->isVisible());
  EXPECT_FALSE(fs::exists(dir.Path() / "db" / "qor.gdb"));
  EXPECT_EQ(Ini(), "[main]\nrunsetup=TRUE\n");
  EXPECT_EQ(serverSteps, 0);
}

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

TEST_F(SetupRun, ExistingFileIsUsedUnchanged) {
  std::ofstream(dir.Path() / "db" / "qor.gdb", std::ios::binary) << "the operator's data";
  Click();
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), "the operator's data");
  EXPECT_EQ(Ini(), "[MAIN]\nRUNSETUP=TRUE\n");
  EXPECT_EQ(serverSteps, 1);
}

struct CopyFailure {
  const char* name;
  std::function<std::string(const fs::path& dir)> prepare;  // returns the path to type
  const char* reason;
  friend void PrintTo(const CopyFailure& c, std::ostream* os) { *os << c.name; }
};

class CopyFailures : public SetupRun, public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(CopyFailures, StopTheRunWithAMessageAndWriteNothing) {
  std::string path = GetParam().prepare(dir.Path());
  SetPath(path);
  Click();
  ASSERT_EQ(boxes.size(), 1);
  const std::string shown = boxes.first().toStdString();
  EXPECT_EQ(shown.rfind("error:", 0), 0u) << shown;
  EXPECT_NE(shown.find(path), std::string::npos) << shown;
  EXPECT_NE(shown.find(GetParam().reason), std::string::npos) << shown;
  EXPECT_FALSE(IniExists());
  EXPECT_EQ(serverSteps, 0);
  EXPECT_TRUE(fmain->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFailures,
    ::testing::Values(
        CopyFailure{"MissingTemplate",
                    [](const fs::path& d) {
                      fs::remove(d / "db" / "emtpy.gdb");
                      return (d / "qor.gdb").string();
                    },
                    "Datei oder Verzeichnis nicht gefunden"},
        CopyFailure{"PathNamesAFolder",
                    [](const fs::path& d) {
                      fs::create_directory(d / "folder.gdb");
                      return (d / "folder.gdb").string();
                    },
                    "Ist ein Verzeichnis"},
        CopyFailure{"FolderMissing", [](const fs::path& d) { return (d / "missing" / "qor.gdb").string(); },
                    "Datei oder Verzeichnis nicht gefunden"},
        CopyFailure{"NoRights",
                    [](const fs::path& d) -> std::string {
                      // Root may write anywhere a folder's mode forbids; the kernel's own
                      // tree still refuses it.
                      if (::geteuid() == 0) return "/sys/qor.gdb";
                      fs::create_directory(d / "locked");
                      ::chmod((d / "locked").c_str(), 0555);
                      return (d / "locked" / "qor.gdb").string();
                    },
                    "Zugriff verweigert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupRun, UnwritableStateFileStopsBeforeTheDoneMarker) {
  std::ofstream(dir.Path() / "db" / "qor.gdb") << "data";
  std::ofstream(dir.Path() / "database.ini") << "[MAIN]\n";
  ::chmod((dir.Path() / "database.ini").c_str(), 0444);
  Click();
  EXPECT_EQ(boxes, QStringList{QString::fromStdString("error:In " + folder + "database.ini kann nicht geschrieben werden.")});
  EXPECT_EQ(Ini(), "[MAIN]\n");
  EXPECT_EQ(serverSteps, 1);
  EXPECT_TRUE(fmain->isVisible());
}

TEST_F(SetupRun, UnwritableStateFileAfterTheCopyKeepsTheCopy) {
  std::ofstream(dir.Path() / "database.ini") << "";
  ::chmod((dir.Path() / "database.ini").c_str(), 0444);
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(Slurp(dir.Path() / "db" / "qor.gdb"), kTemplateBytes);
  EXPECT_EQ(serverSteps, 0);
  EXPECT_EQ(Ini(), "");
}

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

}  // namespace
