// The fixtures for tests against the local Firebird server, over the framework-free
// environment (ServerEnv): test failures where a step goes wrong, and names that cannot clash
// between test runs. They rely on isql-fb on the PATH and on the server over loopback.
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace fbtest {
namespace {

// Draws ten characters from the 36 letters and digits. The generator is seeded once per process
// from std::random_device, so suffixes differ between test runs.
std::string RandomSuffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
  return s;
}

}  // namespace

std::string AdminUser() { return fbenv::Admin().user; }

// An empty password records a test failure but is still returned, so the test goes on and fails
// where the password is used.
std::string AdminPassword() {
  const std::string& p = fbenv::Admin().password;
  if (p.empty())
    ADD_FAILURE() << "No Firebird administrator password: set QOR_FB_PASSWORD or run the "
                     "tests through scripts/test.sh";
  return p;
}

std::string ServerName(const fs::path& path) { return fbenv::LocalName(path); }

// The output is returned even when isql-fb exits non-zero, after the failure and its output are
// recorded.
std::string RunIsql(const std::string& script) {
  const fbenv::RunResult r = fbenv::Isql(script);
  if (r.status != 0) ADD_FAILURE() << "isql-fb failed (" << r.status << "):\n" << r.output;
  return r.output;
}

std::string IsqlConnect(const std::string& databaseName) { return fbenv::IsqlConnect(databaseName); }

std::string IsqlConnectAs(const std::string& databaseName, const std::string& user, const std::string& password) {
  return fbenv::IsqlConnectAs(databaseName, user, password);
}

// If the folder cannot be made, the failure is recorded and path_ stays empty, so the destructor
// then removes nothing.
TempDir::TempDir() {
  try {
    path_ = fbenv::MakeServerFolder();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

// A Template database is a copy of the template file that is then granted to the server. Every
// other kind is created empty through isql: dialect 1 for EmptyDialect1, dialect 3 otherwise.
TempDatabase::TempDatabase(Kind kind) {
  path_ = dir_.Path() / "test.gdb";
  if (kind == Kind::Template) {
    fs::copy_file(TemplateDatabase(), path_);
    try {
      fbenv::GrantServer(path_);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return;
  }
  const std::string dialect = kind == Kind::EmptyDialect1 ? "1" : "3";
  RunIsql("SET SQL DIALECT " + dialect + ";\nCREATE DATABASE " + fbenv::IsqlQuoted(Name()) +
          " PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;\n");
}

// A fresh empty database is made for each call, only to give isql something to connect to for user
// statements.
std::string RunUserSql(const std::string& statements) {
  TempDatabase db(TempDatabase::Kind::EmptyDialect3);
  return RunIsql(IsqlConnect(db.Name()) + statements + "\nCOMMIT;\n");
}

// The suffix is appended before uppercasing, so ("reader", …) yields "READER_" followed by ten
// uppercase letters or digits.
TempUser::TempUser(std::string name, std::string password)
    : name_(std::move(name) + "_" + RandomSuffix()), password_(std::move(password)) {
  for (auto& c : name_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RunUserSql("CREATE USER " + name_ + " PASSWORD " + fbenv::IsqlQuoted(password_) + ";");
}

TempUser::~TempUser() { RunUserSql("DROP USER " + name_ + ";"); }

// Whether QOR existed is recorded on construction, so the destructor can drop it when it was
// absent or reset its password otherwise.
AppUser::AppUser() : found_(Exists() ? State::Present : State::Absent) {}

AppUser::~AppUser() {
  if (found_ == State::Absent)
    Drop();
  else
    SetPassword("kurbelrad");
}

bool AppUser::Exists() {
  // The count is glued to a marker, so isql prints "FOUND1" when QOR exists and "FOUND0" when it
  // does not; only the marker is searched for in the output text.
  return RunUserSql("SELECT 'FOUND' || COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = 'QOR';").find("FOUND1") !=
         std::string::npos;
}

// Each one statement, so that nothing can come between a look and the change.
void AppUser::Drop() {
  RunUserSql("SET TERM ^;\nEXECUTE BLOCK AS BEGIN\n"
             "  IF (EXISTS(SELECT 1 FROM SEC$USERS WHERE SEC$USER_NAME = 'QOR')) THEN EXECUTE STATEMENT 'DROP USER QOR';\n"
             "END^\nSET TERM ;^");
}

void AppUser::SetPassword(const std::string& password) {
  // CREATE OR ALTER creates QOR when it is absent, so this works whether or not the user exists.
  RunUserSql("CREATE OR ALTER USER QOR PASSWORD " + fbenv::IsqlQuoted(password) + ";");
}

void StopServer() {
  const fbenv::RunResult r = fbenv::Run({std::string(QOR_SOURCE_DIR) + "/scripts/fb-stop.sh"});
  if (r.status != 0) ADD_FAILURE() << "fb-stop.sh failed (" << r.status << "):\n" << r.output;
}

void StartServer() {
  const fbenv::RunResult r = fbenv::Run({std::string(QOR_SOURCE_DIR) + "/scripts/fb-start.sh"});
  if (r.status != 0) ADD_FAILURE() << "fb-start.sh failed (" << r.status << "):\n" << r.output;
}

int ConnectionsToServer() {
  // The socket inodes this process holds ...
  std::set<std::string> mine;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    // A link reads like "socket:[4711]"; substr(8, 13 - 9) takes the 4 characters "4711", the
    // inode number.
    if (!ec && target.rfind("socket:[", 0) == 0) mine.insert(target.substr(8, target.size() - 9));
  }
  // ... that the kernel lists as established (state 01) to port 3050 (0BEA).
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // Skips the table's header line.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // The remote field is hex "address:port", so its last four characters are the port.
      if (state == "01" && remote.size() > 5 && remote.substr(remote.size() - 4) == "0BEA" && mine.count(inode)) ++count;
    }
  }
  return count;
}

fs::path TemplateDatabase() { return QOR_TEMPLATE_DB; }
fs::path TemplateBackup() { return QOR_TEMPLATE_BACKUP; }

}  // namespace fbtest
