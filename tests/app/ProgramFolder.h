// A program folder of its own for a test: the built program with its template database and
// backup, copied into a folder, so that each run has its own database.ini; and the
// unattended program run from there with the administrator's login in its environment.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/FbTestEnv.h"

namespace apptest {

// Copies qorsetup and the templates with their backups (db/emtpy.*, db/schlagworte.*) into
// `folder` (which must exist).
inline void CopyProgramFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path built = QOR_RUN_DIR;
  fs::create_directories(folder / "db");
  fs::copy_file(built / "qorsetup", folder / "qorsetup");
  for (const char* file : {"emtpy.gdb", "emtpy.fbk", "schlagworte.gdb", "schlagworte.fbk"}) fs::copy_file(built / "db" / file, folder / "db" / file);
}

// Runs `command` (the program and its arguments, after an optional runuser prefix) with the
// administrator's login, or the given one, in its environment: never on its command line.
inline fbenv::RunResult RunWithLogin(const std::vector<std::string>& command, std::vector<std::string> env = {}) {
  std::vector<std::string> login = fbenv::AdminEnvironment();
  login.insert(login.end(), env.begin(), env.end());
  return fbenv::Run(command, login);
}

// Rows of SCHLUESSEL, read as the application user (which also proves its password); -1
// when the read fails.
inline int CatalogueNodes(const std::string& databaseName) {
  const fbenv::RunResult r =
      fbenv::Isql(fbenv::IsqlConnectAs(databaseName, "QOR", "kurbelrad") + "SELECT 'N=' || COUNT(*) FROM SCHLUESSEL;\n");
  const auto at = r.output.find("N=");
  return r.status == 0 && at != std::string::npos ? std::stoi(r.output.substr(at + 2)) : -1;
}

}  // namespace apptest
