// Test fixtures for everything that talks to the local Firebird server, over the framework-
// free environment of ServerEnv: the administrator's login, isql scripts, folders the server
// may use (and no other local user), throw-away databases and server users, and the
// application user QOR in a known state. Each fixture removes what it made when it goes out
// of scope; a failure to do so fails the test.
#pragma once

#include <filesystem>
#include <string>

#include "support/ServerEnv.h"

namespace fbtest {

// The server's administrator (see fbenv::Admin). A missing password fails the test.
std::string AdminUser();
std::string AdminPassword();

// "localhost:" + path: the local server over loopback, never the in-process engine.
std::string ServerName(const std::filesystem::path& path);

// Runs an isql-fb script logged in as the administrator (see fbenv::Isql); returns its
// output. Fails the test when isql-fb exits non-zero.
std::string RunIsql(const std::string& script);

// The isql line that connects to the database as the administrator, or as another user.
std::string IsqlConnect(const std::string& databaseName);
std::string IsqlConnectAs(const std::string& databaseName, const std::string& user, const std::string& password);

// A fresh folder that its owner and the server (user firebird) may enter and write, and no
// other local user; removed with everything in it at the end.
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

// Runs SQL of the security database (CREATE USER, DROP USER ...) as the administrator,
// through a throw-away database.
std::string RunUserSql(const std::string& statements);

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

// The application's server user QOR, put into the state a test needs and given back as it
// was found at the end: dropped when it was absent, else present again with the
// application's password (the only one QOR ever has outside a test).
class AppUser {
public:
  enum class State { Absent, Present };
  AppUser();
  ~AppUser();
  AppUser(const AppUser&) = delete;
  AppUser& operator=(const AppUser&) = delete;

  static bool Exists();
  void Drop();
  // Creates QOR, or changes its password, so that it logs in with `password`.
  void SetPassword(const std::string& password);

private:
  State found_;
};

// Stops and starts the local server with the project's scripts (scripts/fb-stop.sh,
// scripts/fb-start.sh). A test that stops it holds a ServerRunning, which starts it again at
// the end whatever happened. Only for tests that run alone (*_serial_test.cpp).
void StopServer();
void StartServer();
class ServerRunning {
public:
  ServerRunning() = default;
  ~ServerRunning() { StartServer(); }
  ServerRunning(const ServerRunning&) = delete;
  ServerRunning& operator=(const ServerRunning&) = delete;
};

// The connections this process holds open to the local server (established TCP connections
// to port 3050): every attachment, to a database or a service manager, is one of them.
int ConnectionsToServer();

// The template database the build made (bin/db/emtpy.gdb), and its backup (emtpy.fbk).
std::filesystem::path TemplateDatabase();
std::filesystem::path TemplateBackup();

}  // namespace fbtest
