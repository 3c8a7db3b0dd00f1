// The fixtures for tests against the local Firebird server. They rely on isql-fb on the PATH
// and on the server over loopback; the administrator's login comes from the environment or
// the Debian package's password file, and temporary folders are opened to the server's own
// user, which creates and opens the databases in them.
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace fbtest {
namespace {

struct Login {
  std::string user;
  std::string password;
};

std::string Unquote(std::string v) {
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

const Login& AdminLogin() {
  static const Login login = [] {
    Login l;
    const char* user = std::getenv("QOR_FB_USER");
    const char* pass = std::getenv("QOR_FB_PASSWORD");
    l.user = user && *user ? user : "SYSDBA";
    if (pass && *pass) {
      l.password = pass;
      return l;
    }
    std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("ISC_PASSWORD=", 0) == 0) l.password = Unquote(line.substr(13));
    }
    return l;
  }();
  return login;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string RandomSuffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
  return s;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace

std::string AdminUser() { return AdminLogin().user; }

std::string AdminPassword() {
  const std::string& p = AdminLogin().password;
  if (p.empty())
    ADD_FAILURE() << "No Firebird administrator password: set QOR_FB_PASSWORD or run the "
                     "tests through scripts/test.sh";
  return p;
}

std::string ServerName(const fs::path& path) { return "localhost:" + path.string(); }

std::string RunIsql(const std::string& script) {
  TempDir dir;
  fs::path file = dir.Path() / "script.sql";
  std::ofstream(file, std::ios::binary) << script;
  int status = 0;
  std::string out = RunCommand("isql-fb -q -bail -user " + ShellQuote(AdminUser()) + " -password " +
                                   ShellQuote(AdminPassword()) + " -i " + ShellQuote(file.string()),
                               &status);
  if (status != 0) ADD_FAILURE() << "isql-fb failed (" << status << "):\n" << out;
  return out;
}

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "qortest-XXXXXX").string();
  if (!mkdtemp(templ.data())) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  path_ = templ;
  // The server runs as its own user and must create and open files here.
  ::chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

TempDatabase::TempDatabase(Kind kind) {
  path_ = dir_.Path() / "test.gdb";
  if (kind == Kind::Template) {
    fs::copy_file(TemplateDatabase(), path_);
    ::chmod(path_.c_str(), 0666);
    return;
  }
  std::string dialect = kind == Kind::EmptyDialect1 ? "1" : "3";
  RunIsql("SET SQL DIALECT " + dialect + ";\nCREATE DATABASE '" + Name() + "' USER '" + AdminUser() +
          "' PASSWORD '" + AdminPassword() + "' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;\n");
}

TempUser::TempUser(std::string name, std::string password)
    : name_(std::move(name) + "_" + RandomSuffix()), password_(std::move(password)) {
  for (auto& c : name_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TempDatabase db(TempDatabase::Kind::EmptyDialect3);
  RunIsql("CONNECT '" + db.Name() + "' USER '" + AdminUser() + "' PASSWORD '" + AdminPassword() +
          "';\nCREATE USER " + name_ + " PASSWORD '" + password_ + "';\nCOMMIT;\n");
}

TempUser::~TempUser() {
  TempDatabase db(TempDatabase::Kind::EmptyDialect3);
  RunIsql("CONNECT '" + db.Name() + "' USER '" + AdminUser() + "' PASSWORD '" + AdminPassword() +
          "';\nDROP USER " + name_ + ";\nCOMMIT;\n");
}

fs::path TemplateDatabase() { return QOR_TEMPLATE_DB; }

}  // namespace fbtest
