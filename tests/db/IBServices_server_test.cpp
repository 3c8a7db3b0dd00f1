// The service connection and the security service against the real local Firebird server,
// reached over loopback as the setup run reaches it. Every user a test adds is removed again.
#include "db/IBUserAdmin.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace dbtest;

std::string UniqueUserName() {
  static std::mt19937 rng{std::random_device{}()};
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name = "QORSVC_";
  for (int i = 0; i < 8; ++i) name += letters[rng() % 26];
  return name;
}

// A user the code under test is about to add; dropped through isql at the end unless the
// test saw it deleted already.
class AddedUser {
public:
  AddedUser() : name_(UniqueUserName()) {}
  ~AddedUser() {
    if (!present_) return;
    fbtest::RunUserSql("DROP USER " + name_ + ";");
  }
  const std::string& Name() const { return name_; }
  void Deleted() { present_ = false; }

private:
  std::string name_;
  bool present_ = true;
};

// The security service as the setup window holds it, with a login appended as the setup run
// appends it.
std::unique_ptr<TIBSecurityService> LocalService(const std::string& user, const std::string& password) {
  auto service = std::make_unique<TIBSecurityService>();
  service->SetProtocol(TProtocol::TCP);
  service->SetServerName("localhost");
  service->SetLoginPrompt(false);
  service->Params().Add("user_name=" + user);
  service->Params().Add("password=" + password);
  return service;
}

std::unique_ptr<TIBSecurityService> AdminService() {
  return LocalService(fbtest::AdminUser(), fbtest::AdminPassword());
}

std::vector<std::string> ListedNames(TIBSecurityService& service) {
  std::vector<std::string> names;
  for (int i = 0; i < service.UserCount(); ++i) names.push_back(service.UserEntry(i)->UserName);
  return names;
}

bool Listed(TIBSecurityService& service, const std::string& name) {
  std::vector<std::string> names = ListedNames(service);
  return std::find(names.begin(), names.end(), name) != names.end();
}

void Reattach(TIBSecurityService& service) {
  service.SetActive(false);
  service.SetActive(true);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ServiceOnServer, ListsUsersAsTheAdministrator) {
  auto service = AdminService();
  service->SetActive(true);
  ASSERT_TRUE(service->Active());
  service->ListUsers();
  ASSERT_GE(service->UserCount(), 1);
  EXPECT_TRUE(Listed(*service, Upper(fbtest::AdminUser())));
  EXPECT_EQ(service->UserEntry(service->UserCount()), nullptr);
  service->SetActive(false);
  EXPECT_FALSE(service->Active());
  EXPECT_EQ(service->ServiceHandle(), 0u);
  // Detaching keeps the fetched list.
  EXPECT_GE(service->UserCount(), 1);
}

TEST(ServiceOnServer, SetupPathAddsTheMissingUser) {
  AddedUser user;
  auto service = AdminService();
  service->SetActive(true);
  service->ListUsers();
  ASSERT_FALSE(Listed(*service, user.Name()));
  service->SetUserName(user.Name());
  service->SetPassword("kurbelrad");
  service->AddUserAccount();
  service->SetActive(false);

  // The new user can log in with its password, and the administrator sees it listed.
  auto asUser = LocalService(user.Name(), "kurbelrad");
  EXPECT_NO_THROW(asUser->SetActive(true));
  service->SetActive(true);
  service->ListUsers();
  EXPECT_TRUE(Listed(*service, user.Name()));
}

TEST(ServiceOnServer, AddingAnExistingUserGivesTheServerText) {
  fbtest::TempUser existing("QORSVC", "geheim");
  auto service = AdminService();
  service->SetActive(true);
  service->SetUserName(existing.Name());
  service->SetPassword("kurbelrad");
  try {
    service->AddUserAccount();
    FAIL() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.EngineCode(), 335544754);
    EXPECT_EQ(e.Message().rfind("An error occurred while attempting to add the user.\r\n", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("PLG$SRP"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().back(), '.');
  }
  // A failed call leaves no handle, so a new attach is allowed.
  EXPECT_FALSE(service->Active());
  EXPECT_NO_THROW(service->SetActive(true));
  // The existing user keeps its password.
  auto asUser = LocalService(existing.Name(), "geheim");
  EXPECT_NO_THROW(asUser->SetActive(true));
}

TEST(ServiceOnServer, WrongPasswordLeavesTheServiceDetached) {
  const std::string admin = fbtest::AdminUser();
  auto service = LocalService(admin, "falsch");
  try {
    service->SetActive(true);
    FAIL() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.EngineCode(), 335544472);
    EXPECT_EQ(e.Message(),
              "Your user name and password are not defined. Ask your database administrator to set up a Firebird "
              "login");
  }
  EXPECT_FALSE(service->Active());
  EXPECT_FALSE(service->ParamsChanged());
  std::string block = Bytes({2, 2, 28, static_cast<int>(admin.size())}) + admin + Bytes({29, 6}) + "falsch";
  EXPECT_EQ(service->ParamBlock(), block);

  // A second run appends another pair; the block is rebuilt with both pairs in order.
  const std::string password = fbtest::AdminPassword();
  service->Params().Add("user_name=" + admin);
  service->Params().Add("password=" + password);
  EXPECT_TRUE(service->ParamsChanged());
  try {
    service->SetActive(true);
  } catch (const EIBError& e) {
    ADD_FAILURE() << "second login: " << e.Message();
  }
  EXPECT_EQ(service->ParamBlock(),
            block + Bytes({28, static_cast<int>(admin.size())}) + admin +
                Bytes({29, static_cast<int>(password.size())}) + password);
}

TEST(ServiceOnServer, ChangesWhileAttachedAreRefused) {
  auto service = AdminService();
  service->SetActive(true);
  const std::vector<std::string> lines = service->Params().Lines();
  struct Change {
    const char* title;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"AppendParamsLine", [&] { service->Params().Add("password=x"); }},
      {"ClearParams", [&] { service->Params().Clear(); }},
      {"ServerName", [&] { service->SetServerName("127.0.0.1"); }},
      {"Protocol", [&] { service->SetProtocol(TProtocol::Local); }},
      {"AttachAgain", [&] { service->Attach(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.title);
    EXPECT_TRUE(RaisesClientError(change.apply, ceServiceActive,
                                  "Operation kann nicht durchgeführt werden -- Ein Service ist verbunden."));
    EXPECT_TRUE(service->Active());
  }
  EXPECT_EQ(service->Params().Lines(), lines);
  EXPECT_EQ(service->ServerName(), "localhost");
  EXPECT_EQ(service->Protocol(), TProtocol::TCP);
  // Writing the current value does nothing.
  EXPECT_NO_THROW(service->SetActive(true));

  service->SetActive(false);
  EXPECT_NO_THROW(service->Params().Add("password=x"));
}

TEST(ServiceOnServer, SmallBufferStillListsEveryUser) {
  fbtest::TempUser first("QORSVC", "eins");
  fbtest::TempUser second("QORSVC", "zwei");
  auto service = AdminService();
  service->SetActive(true);
  service->ListUsers();
  std::vector<std::string> whole = ListedNames(*service);
  ASSERT_TRUE(Listed(*service, first.Name()));
  ASSERT_TRUE(Listed(*service, second.Name()));

  // Replies of 16 bytes cut every record, most names included.
  service->SetBufferSize(16);
  service->ListUsers();
  EXPECT_EQ(ListedNames(*service), whole);

  // Too small a buffer makes the server answer without data: error 95, and the list stays.
  service->SetBufferSize(4);
  EXPECT_EQ(ClientErrorOf([&] { service->ListUsers(); }), ceOutputBufferUnexpected);
  EXPECT_EQ(ListedNames(*service), whole);
}

TEST(ServiceOnServer, ChangesAndDeletesAUser) {
  AddedUser user;
  auto service = AdminService();
  service->SetActive(true);
  service->SetUserName(user.Name());
  service->SetPassword("kurbelrad");
  service->SetFirstName("Erich");
  service->AddUserAccount();
  Reattach(*service);

  service->SetSecurityAction(TSecurityAction::ActionModifyUser);
  service->SetLastName("Kaestner");
  service->ServiceStart();
  // A change request returns before the server has finished it, and the next request on the
  // same attachment may find the service busy; a new attachment is a new service.
  Reattach(*service);
  service->ListUsers();
  const TUserInfo* entry = nullptr;
  for (int i = 0; i < service->UserCount(); ++i)
    if (service->UserEntry(i)->UserName == user.Name()) entry = service->UserEntry(i);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FirstName, "Erich");
  EXPECT_EQ(entry->LastName, "Kaestner");

  service->SetSecurityAction(TSecurityAction::ActionDeleteUser);
  service->ServiceStart();
  Reattach(*service);
  service->ListUsers();
  EXPECT_FALSE(Listed(*service, user.Name()));
  user.Deleted();
}

TEST(ServiceOnServer, BadUserNameIsRefusedBeforeSending) {
  auto service = AdminService();
  service->SetActive(true);
  service->SetUserName("A B");
  service->SetPassword("kurbelrad");
  EXPECT_EQ(ClientErrorOf([&] { service->AddUserAccount(); }), ceStartParamsError);
  EXPECT_TRUE(service->Active());
  EXPECT_EQ(service->Password(), "kurbelrad");
}

}  // namespace
