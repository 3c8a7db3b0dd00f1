// Test fixtures for everything that talks to the local Firebird server: the administrator's
// login, temporary folders the server may write into, and throw-away databases (a fresh
// copy of the project's template, or an empty one of a chosen dialect). Each fixture removes
// what it made when it goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace fbtest {

// The server's administrator, from QOR_FB_USER / QOR_FB_PASSWORD when set (scripts/test.sh
// sets them), else from the Debian package's password file. Fails the test when neither
// is available.
std::string AdminUser();
std::string AdminPassword();

// "localhost:" + path: the local server over loopback, never the in-process engine.
std::string ServerName(const std::filesystem::path& path);

// Runs an isql-fb script over the local server as the administrator; returns its output
// (stdout and stderr). Fails the test when isql-fb exits non-zero.
std::string RunIsql(const std::string& script);

// A fresh folder under the system's temp folder that the server (user firebird) can
// traverse and write into; removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A throw-away database file in its own TempDir.
class TempDatabase {
public:
  enum class Kind { Template, EmptyDialect1, EmptyDialect3 };
  explicit TempDatabase(Kind kind = Kind::Template);
  const std::filesystem::path& Path() const { return path_; }
  // The name to attach to: the local server over loopback.
  std::string Name() const { return ServerName(path_); }

private:
  TempDir dir_;
  std::filesystem::path path_;
};

// Creates a server user (removed again at the end); for tests that log in as someone
// other than the administrator.
class TempUser {
public:
  TempUser(std::string name, std::string password);
  ~TempUser();
  TempUser(const TempUser&) = delete;
  TempUser& operator=(const TempUser&) = delete;
  const std::string& Name() const { return name_; }
  const std::string& Password() const { return password_; }

private:
  std::string name_;
  std::string password_;
};

// The template database the build made (bin/db/emtpy.gdb).
std::filesystem::path TemplateDatabase();

}  // namespace fbtest
