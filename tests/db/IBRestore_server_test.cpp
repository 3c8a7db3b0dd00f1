// The streamed restore against the real local server: the template's backup, sent over the
// service connection, becomes a database the server owns; an existing database is left
// alone; a refused login and a folder the server may not write are reported as the server
// reports them.
#include "db/IBRestore.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"
#include "db/IBUserAdmin.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Restore {
  TIBRestoreService service;
  explicit Restore(const std::string& password = fbtest::AdminPassword()) {
    service.SetProtocol(TProtocol::TCP);
    service.SetServerName("localhost");
    service.SetLoginPrompt(false);
    service.Params().Add("utf8_filename=");
    service.Params().Add("user_name=" + fbtest::AdminUser());
    service.Params().Add("password=" + password);
    service.SetBackupFile(fbtest::TemplateBackup().string());
  }
  void To(const fs::path& database) {
    service.SetDatabaseName(database.string());
    service.SetActive(true);
    service.ServiceStart();
    service.SetActive(false);
  }
};

TEST(RestoreOnServer, TheBackupBecomesADatabaseOfTheServer) {
  fbtest::TempDir dir;
  const fs::path database = dir.Path() / "neu.fdb";
  Restore restore;
  restore.To(database);
  EXPECT_FALSE(restore.service.Active());

  struct stat st {};
  ASSERT_EQ(::stat(database.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << st.st_mode;
  // The template's schema, ready for the catalogue: the tables and generators are there.
  const std::string out = fbtest::RunIsql(fbtest::IsqlConnect(fbtest::ServerName(database)) +
                                          "SELECT 'T=' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                                          "('WOERTER', 'SCHLUESSEL');\n"
                                          "SELECT 'G=' || COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME IN "
                                          "('GEN_WOERTER', 'GEN_SCHLUESSEL');\n"
                                          "SELECT 'D=' || MON$SQL_DIALECT FROM MON$DATABASE;\n");
  EXPECT_NE(out.find("T=2"), std::string::npos) << out;
  EXPECT_NE(out.find("G=2"), std::string::npos) << out;
  EXPECT_NE(out.find("D=1"), std::string::npos) << out;
}

TEST(RestoreOnServer, TheUserServiceGoesOnOverTheRestoresLogin) {
  // Right after each restore has ended, the server takes the next request on the same
  // login; a few rounds, since the restore's end on the server races the next start.
  fbtest::TempDir dir;
  for (int round = 0; round < 3; ++round) {
    Restore restore;
    restore.service.SetDatabaseName((dir.Path() / ("neu" + std::to_string(round) + ".fdb")).string());
    restore.service.SetActive(true);
    restore.service.ServiceStart();
    const isc_svc_handle handle = restore.service.ServiceHandle();

    TIBSecurityService users;
    EXPECT_EQ(dbtest::ClientErrorOf([&] { restore.service.TakeAttachment(users); }), ceServiceActive);
    users.TakeAttachment(restore.service);
    EXPECT_FALSE(restore.service.Active());
    EXPECT_EQ(users.ServiceHandle(), handle);
    EXPECT_EQ(users.ServiceName(), "localhost:service_mgr");
    EXPECT_EQ(users.Params().Text(), restore.service.Params().Text());

    users.ListUsers();
    bool admin = false;
    for (int i = 0; i < users.UserCount(); ++i) admin = admin || users.UserEntry(i)->UserName == fbtest::AdminUser();
    EXPECT_TRUE(admin) << "round " << round;
    // Nothing left to hand on: the restore service has no login any more.
    TIBSecurityService other;
    EXPECT_EQ(dbtest::ClientErrorOf([&] { other.TakeAttachment(restore.service); }), ceServiceNotActive);
    users.SetActive(false);
  }
}

TEST(RestoreOnServer, AnExistingDatabaseIsLeftAlone) {
  fbtest::TempDatabase existing;
  fbtest::RunIsql(fbtest::IsqlConnect(existing.Name()) + "INSERT INTO WOERTER (NAME) VALUES ('schon da');\nCOMMIT;\n");
  Restore restore;
  try {
    restore.To(existing.Path());
    ADD_FAILURE() << "the existing database was not refused";
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Codes().HasEngine({isc_gbak_db_exists})) << e.Message();
  }
  EXPECT_FALSE(restore.service.Active());
  // The operator's data is still there, and nothing else came in.
  const std::string out = fbtest::RunIsql(fbtest::IsqlConnect(existing.Name()) +
                                          "SELECT 'N=' || COUNT(*) || ':' || MIN(NAME) FROM WOERTER;\n");
  EXPECT_NE(out.find("N=1:schon da"), std::string::npos) << out;
}

TEST(RestoreOnServer, ARefusedLoginSendsNothing) {
  fbtest::TempDir dir;
  Restore restore("falsch");
  try {
    restore.To(dir.Path() / "neu.fdb");
    ADD_FAILURE() << "the login was not refused";
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Codes().HasEngine({isc_login})) << e.Message();
  }
  EXPECT_FALSE(restore.service.Active());
  EXPECT_FALSE(fs::exists(dir.Path() / "neu.fdb"));
}

TEST(RestoreOnServer, AFolderTheServerMayNotWriteIsReported) {
  // A folder of the caller's own that user firebird may not enter.
  fbtest::TempDir dir;
  const fs::path closed = dir.Path() / "zu";
  fs::create_directory(closed);
  ::chmod(closed.c_str(), 0700);
  Restore restore;
  try {
    restore.To(closed / "neu.fdb");
    ADD_FAILURE() << "the closed folder was not refused";
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Codes().HasEngine({isc_io_create_err})) << e.Message();
  }
  EXPECT_FALSE(restore.service.Active());
  EXPECT_FALSE(fs::exists(closed / "neu.fdb"));
}

TEST(RestoreOnServer, ABackupThatCannotBeReadIsReportedBeforeTheServerIsAsked) {
  fbtest::TempDir dir;
  Restore restore;
  restore.service.SetBackupFile((dir.Path() / "fehlt.fbk").string());
  restore.service.SetDatabaseName((dir.Path() / "neu.fdb").string());
  restore.service.SetActive(true);
  try {
    restore.service.ServiceStart();
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), "Die Sicherungsdatei " + (dir.Path() / "fehlt.fbk").string() +
                               " kann nicht gelesen werden: Datei oder Verzeichnis nicht gefunden");
  }
  restore.service.SetActive(false);
  EXPECT_FALSE(fs::exists(dir.Path() / "neu.fdb"));
}

}  // namespace
