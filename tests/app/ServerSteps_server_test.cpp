// The whole setup run against the local Firebird server: the administrator's login at the
// service manager, the server user QOR, the seeded catalogue, and what a failure at each
// server step leaves behind.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <unistd.h>
#include <sstream>

#include "platform/FileCopy.h"
#include "support/DelayProxy.h"
#include "tests/app/TestKit.h"
#include "tests/app/SetupFixture.h"

namespace fs = std::filesystem;

namespace {

// Counts in the database, read as the application user (which also proves its password).
std::string CountsAsQor(const fs::path& database) {
  return fbtest::RunIsql(fbtest::IsqlConnectAs(fbtest::ServerName(database), "QOR", "kurbelrad") +
                         "SELECT 'W=' || COUNT(*) FROM WOERTER;\n"
                         "SELECT 'S=' || COUNT(*) FROM SCHLUESSEL;\n"
                         "SELECT 'R=' || COUNT(*) FROM SCHLUESSEL WHERE KEYRUBRIKID IS NULL;\n");
}

class ServerSteps : public SetupFixture {
protected:
  void SetUp() override {
    StartWindowWithBuiltTemplates();
    fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
    fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
  }
  std::filesystem::path Database() const { return dir.Path() / "db" / "qor.gdb"; }

  fbtest::AppUser qor;
};

TEST_F(ServerSteps, FullRunAddsTheUserSeedsTheCatalogueAndMarksDone) {
  qor.Drop();
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_TRUE(fbtest::AppUser::Exists());
  std::string counts = CountsAsQor(Database());
  EXPECT_NE(counts.find("W=68"), std::string::npos) << counts;
  EXPECT_NE(counts.find("S=68"), std::string::npos) << counts;
  EXPECT_NE(counts.find("R=4"), std::string::npos) << counts;
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\nRUNSETUP=TRUE\n");
  EXPECT_FALSE(fmain->IBUser.Active());
  EXPECT_FALSE(fmain->Catalogue.dhaupt().Connected());
  EXPECT_FALSE(fmain->isVisible());
}

TEST_F(ServerSteps, ExistingUserIsKeptAndTheRunSucceeds) {
  qor.SetPassword("kurbelrad");
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_NE(CountsAsQor(Database()).find("S=68"), std::string::npos);
}

TEST_F(ServerSteps, WrongAdministratorPasswordStopsTheRunAndAnotherClickRecovers) {
  fmain->Controls().EPasswd->setText(QStringLiteral("wrong-password"));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  // The German sentence first, then the server's own text unchanged. The server refuses the
  // check of the placed copy already, so the copy goes again and nothing is recorded.
  EXPECT_EQ(boxes.first(), QString::fromStdString("error:Anmeldung als Administrator „" + fbtest::AdminUser() +
                                                  "“ beim Firebird-Server auf diesem Rechner abgelehnt: Name "
                                                  "oder Passwort prüfen.\nYour user name and password are not "
                                                  "defined. Ask your database administrator to set up a Firebird "
                                                  "login."));
  EXPECT_FALSE(fmain->IBUser.Active());
  EXPECT_TRUE(fmain->isVisible());
  EXPECT_FALSE(fs::exists(Database()));
  EXPECT_FALSE(IniExists());

  // The operator corrects the password and clicks again: the new login replaces the old
  // one, and the run completes.
  fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  ASSERT_EQ(fmain->IBUser.Params().Count(), 3);
  EXPECT_EQ(fmain->IBUser.Params().Strings(0), "utf8_filename=");
  EXPECT_EQ(fmain->IBUser.Params().Strings(1), "user_name=" + fbtest::AdminUser());
  EXPECT_EQ(fmain->IBUser.Params().Strings(2), "password=" + fbtest::AdminPassword());
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\nRUNSETUP=TRUE\n");
}

TEST_F(ServerSteps, WrongAdministratorNameCanBeCorrected) {
  fmain->Controls().EName->setText(QStringLiteral("kuigrk"));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\nRUNSETUP=TRUE\n");
}

TEST_F(ServerSteps, RefusedUserAddLogsOutSoTheNextClickCanLogIn) {
  // An ordinary user may log in to the service manager but not add users.
  fbtest::TempUser plain("QORSETUP_PLAIN", "plainpw");
  qor.Drop();
  fmain->Controls().EName->setText(QString::fromStdString(plain.Name()));
  fmain->Controls().EPasswd->setText(QString::fromStdString(plain.Password()));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().left(6), QStringLiteral("error:"));
  EXPECT_FALSE(fmain->IBUser.Active());
  EXPECT_FALSE(fbtest::AppUser::Exists());

  fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
  fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_TRUE(fbtest::AppUser::Exists());
}

TEST_F(ServerSteps, FailedClicksLeaveNoAttachmentOnTheServer) {
  // An ordinary server user may log in to the service manager but not add users: every
  // click fails at the add request, after the service manager has been attached.
  fbtest::TempUser plain("QORSETUP_PLAIN", "plainpw");
  qor.Drop();
  fmain->Controls().EName->setText(QString::fromStdString(plain.Name()));
  fmain->Controls().EPasswd->setText(QString::fromStdString(plain.Password()));
  fmain->Controls().CSchlagworte->setChecked(false);
  // The copy of an earlier run; this user may open it, as any server user may.
  std::ofstream(Database(), std::ios::binary) << Slurp(fbtest::TemplateDatabase());
  ASSERT_TRUE(platform::GrantServerAccess(Database().string()));
  const int before = fbtest::ConnectionsToServer();
  for (int click = 0; click < 3; ++click) {
    boxes.clear();
    Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NE(boxes.first().indexOf(QStringLiteral("PLG$SRP")), -1) << boxes.first().toStdString();
    EXPECT_FALSE(fmain->IBUser.Active());
  }
  EXPECT_EQ(fbtest::ConnectionsToServer(), before);
  EXPECT_FALSE(fbtest::AppUser::Exists());
}

TEST_F(ServerSteps, ACopyInAFolderClosedToTheServerIsRemovedAndNotRecorded) {
  // A private folder: its owner may write there, the server's user may not enter it.
  const fs::path closed = dir.Path() / "privat";
  fs::create_directory(closed);
  ::chmod(closed.c_str(), 0700);
  const fs::path database = closed / "qor.gdb";
  fmain->Controls().EDBPfad->setText(QString::fromStdString(database.string()));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString().rfind("error:Der Firebird-Server auf diesem Rechner darf die Datenbankdatei „" +
                                                  database.string() + "“ nicht öffnen. Der Server läuft als Benutzer firebird",
                                              0),
            0u)
      << boxes.first().toStdString();
  EXPECT_FALSE(fs::exists(database));
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(fmain->isVisible());
}

TEST_F(ServerSteps, ANameWithServerAndPortIsPlacedByThatServer) {
  // The server named by address and port, as a server on another host is named.
  const std::string path = "/var/lib/firebird/3.0/data/qortest-" + std::to_string(::getpid()) + ".fdb";
  const std::string typed = "127.0.0.1/3050:" + path;
  fmain->Controls().EDBPfad->setText(QString::fromStdString(typed));
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(fmain->IBUser.ServiceName(), "127.0.0.1/3050:service_mgr");
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + typed + "\nRUNSETUP=TRUE\n");
  const std::string counts = fbtest::RunIsql(fbtest::IsqlConnectAs(typed, "QOR", "kurbelrad") +
                                             "SELECT 'S=' || COUNT(*) FROM SCHLUESSEL;\n");
  EXPECT_NE(counts.find("S=68"), std::string::npos) << counts;
  fbtest::RunIsql(fbtest::IsqlConnect(typed) + "DROP DATABASE;\n");
}

TEST_F(ServerSteps, APlacementByTheServerLogsInOnceAtTheServiceManagerAndOnceAsQor) {
  // Over a network every login costs several round trips: the user step goes on over the
  // restore's login, the add request included, and QOR's look needs only its own. A proxy
  // on the loopback counts the connections the run opens.
  qor.Drop();
  apptest::ServerDatabase database{"logins"};  // dropped after the proxy is gone
  fbenv::DelayProxy proxy({.roundTripMs = 0, .maxConnections = 10, .lifetime = std::chrono::seconds(120)});
  const std::string typed = "127.0.0.1/" + std::to_string(proxy.Port()) + ":" + database.Path();
  fmain->Controls().EDBPfad->setText(QString::fromStdString(typed));
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(proxy.Read().connections, 2);
  EXPECT_TRUE(fbtest::AppUser::Exists());
  EXPECT_FALSE(fmain->IBUser.Active());
  EXPECT_FALSE(fmain->IBRestore.Active());
  const std::string counts = CountsAsQor(database.Path());
  EXPECT_NE(counts.find("S=68"), std::string::npos) << counts;
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + typed + "\nRUNSETUP=TRUE\n");
}

TEST_F(ServerSteps, AMissingTemplateBackupIsReportedAndTheNextClickRestores) {
  const std::string path = "/var/lib/firebird/3.0/data/qortest-backup-" + std::to_string(::getpid()) + ".fdb";
  const std::string typed = "localhost:" + path;
  fmain->Controls().EDBPfad->setText(QString::fromStdString(typed));
  // The backup of the seeded template, which a run with the catalogue restores.
  const fs::path backup = dir.Path() / "db" / "schlagworte.fbk";
  fs::rename(backup, dir.Path() / "weg.fbk");
  Click();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first().toStdString(), "error:Die Sicherungsdatei " + backup.string() +
                                             " kann nicht gelesen werden: Datei oder Verzeichnis nicht gefunden.");
  EXPECT_FALSE(fmain->IBRestore.Active());
  EXPECT_FALSE(IniExists());

  // The backup is back: the same window restores it now.
  fs::rename(dir.Path() / "weg.fbk", backup);
  boxes.clear();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + typed + "\nRUNSETUP=TRUE\n");
  fbtest::RunIsql(fbtest::IsqlConnect(typed) + "DROP DATABASE;\n");
}

TEST_F(ServerSteps, AnExistingEmptyCatalogueIsCompletedNodeByNodeWithProgress) {
  // The operator's database from the empty template: the run completes it row by row.
  std::ofstream(Database(), std::ios::binary) << Slurp(fbtest::TemplateDatabase());
  ASSERT_TRUE(platform::GrantServerAccess(Database().string()));
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  fmain->Setup.OnProgress = [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); };
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  const std::string counts = CountsAsQor(Database());
  EXPECT_NE(counts.find("W=68"), std::string::npos) << counts;
  EXPECT_NE(counts.find("S=68"), std::string::npos) << counts;
  ASSERT_EQ(progress.size(), 68u);
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], std::make_pair(i + 1, std::size_t{68}));

  // A copy of the seeded template needs no registration: no progress.
  fs::remove(IniPath());
  fmain->show();
  progress.clear();
  fmain->Controls().EDBPfad->setText(QString::fromStdString((dir.Path() / "neu.gdb").string()));
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_NE(CountsAsQor(dir.Path() / "neu.gdb").find("S=68"), std::string::npos);
  EXPECT_TRUE(progress.empty());
}

TEST_F(ServerSteps, AFileAtTheServersNameThatIsNoDatabaseIsNeitherReplacedNorRecorded) {
  // The restore may not replace it; an open then tells the operator why it cannot be used.
  std::ofstream(Database(), std::ios::binary) << "not a database";
  ASSERT_TRUE(platform::GrantServerAccess(Database().string()));
  fmain->Controls().EDBPfad->setText(QString::fromStdString("localhost:" + Database().string()));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  // It says what the file is and what to do.
  EXPECT_EQ(boxes.first().toStdString().rfind("error:Die Datei „localhost:" + Database().string() +
                                                  "“ ist keine Firebird-Datenbank. Wählen Sie einen anderen Namen "
                                                  "für die Datenbank oder entfernen Sie die Datei.\n",
                                              0),
            0u)
      << boxes.first().toStdString();
  EXPECT_EQ(Slurp(Database()), "not a database");
  EXPECT_FALSE(IniExists());
}

TEST_F(ServerSteps, WithoutSeedingTheDatabaseIsNeverConnected) {
  fmain->Controls().CSchlagworte->setChecked(false);
  Click();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(fmain->Catalogue.dhaupt().Params().Count(), 4);
  std::string counts = CountsAsQor(Database());
  EXPECT_NE(counts.find("W=0"), std::string::npos) << counts;
  EXPECT_NE(counts.find("S=0"), std::string::npos) << counts;
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\nRUNSETUP=TRUE\n");
}

TEST_F(ServerSteps, AFileThatIsNoDatabaseIsNeitherRecordedNorSeeded) {
  std::ofstream(Database(), std::ios::binary) << "not a database";
  ASSERT_TRUE(platform::GrantServerAccess(Database().string()));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  // It says what the file is and what to do, whatever its rights.
  EXPECT_EQ(boxes.first().toStdString(), "error:Die Datei „" + Database().string() +
                                             "“ ist keine Firebird-Datenbank. Wählen Sie einen anderen Namen für die "
                                             "Datenbank oder entfernen Sie die Datei.")
      << boxes.first().toStdString();
  EXPECT_FALSE(IniExists());
  EXPECT_FALSE(fmain->Catalogue.dhaupt().Connected());
  EXPECT_EQ(fmain->Catalogue.dhaupt().Params().Count(), 4);
  // The operator's file, not a copy of this run: it stays as it was.
  EXPECT_EQ(Slurp(Database()), "not a database");
}

}  // namespace
