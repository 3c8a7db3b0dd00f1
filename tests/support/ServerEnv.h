// What the tests and the benchmarks need around the local Firebird server, without any test
// framework: the administrator's login (read in this one place), programs run with a login
// that never stands on a command line, isql scripts, and folders and files that the server
// (user firebird) may use while no other local user can.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fbenv {

// The server's administrator: QOR_FB_USER / QOR_FB_PASSWORD when set (scripts/test.sh sets
// them), else SYSDBA and the value of ISC_PASSWORD in the Debian package's password file.
// The password is empty when neither is readable.
struct Login {
  std::string user;
  std::string password;
};
const Login& Admin();

// "localhost:" + path: the local server over loopback, never the in-process engine.
std::string LocalName(const std::filesystem::path& path);

struct RunResult {
  int status = -1;     // the exit status; -1 when the program did not end normally
  std::string output;  // standard output and standard error together
};

// The process's environment with `extraEnv` ("NAME=value") in place of the variables of the
// same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv);

// Pointers to the strings' characters followed by a null pointer, as exec and spawn take
// them; valid as long as `strings` is.
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

// Runs argv[0] (looked up on PATH) with the process's environment plus `extraEnv` ("NAME=value",
// replacing a variable of the same name), standard input from /dev/null.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// The environment entries that log a Firebird tool in as the administrator.
std::vector<std::string> AdminEnvironment();

// Runs an isql-fb script (-q -bail) logged in as the administrator through ISC_USER and
// ISC_PASSWORD: a CONNECT line needs no USER or PASSWORD. The script goes through a file
// readable by its owner only.
RunResult Isql(const std::string& script);

// A text as an isql string literal: in single quotes, each quote doubled.
std::string IsqlQuoted(const std::string& text);

// The isql line that connects to a database as the administrator (the login comes from the
// environment that Isql sets), and the one for another user.
std::string IsqlConnect(const std::string& databaseName);
std::string IsqlConnectAs(const std::string& databaseName, const std::string& user, const std::string& password);

// A new folder under the system's temp folder that its owner and the server's user may
// enter and write, and nobody else: group firebird with mode 2770 where the caller may give
// it that group, else mode 0700 with access-control entries for user firebird (also as the
// default for what is created inside). Throws std::runtime_error when neither works.
std::filesystem::path MakeServerFolder(const std::string& prefix = "qortest");

// A file placed for the server: readable and writable by its owner and user firebird only.
void GrantServer(const std::filesystem::path& file);

}  // namespace fbenv
