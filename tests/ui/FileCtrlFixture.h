// Shared by the tests of the drive and directory lists and of the location dialog: a
// temporary folder tree, mount table lines for it, and a DirectoryOps that reads such a
// table and can be told to refuse folders (tests run as root, where permissions refuse
// nothing). The process's current directory is put back when a fixture ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/DirectoryOps.h"

namespace filetest {

// One /proc/self/mountinfo line; blanks in the mount point escaped as the kernel does.
inline std::string MountLine(const std::string& mountPoint, const std::string& type, const std::string& source) {
  std::string escaped;
  for (char c : mountPoint) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
  return "30 1 8:1 / " + escaped + " rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

class FixtureOps : public platform::DirectoryOps {
public:
  explicit FixtureOps(std::string table, std::string labelFolder = "/nonexistent-label-folder")
      : platform::DirectoryOps([this] { return platform::MountTableText{Table, true}; }, std::move(labelFolder)),
        Table(std::move(table)) {}

  void SetCurrentDirectory(const std::string& path) override {
    if (Refused.count(path)) throw platform::EInOutError(EACCES);
    platform::DirectoryOps::SetCurrentDirectory(path);
  }

  std::string Table;
  std::set<std::string> Refused;
};

// A fresh folder (its real path, links resolved), removed at the end; the process's current
// directory is restored too.
class TempTree {
public:
  TempTree() : saved_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-files-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = std::filesystem::canonical(pattern).string();
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }
  std::string MakeDirs(const std::string& rel) const {
    std::filesystem::create_directories(*this / rel);
    return *this / rel;
  }
  void MakeFile(const std::string& rel) const { std::ofstream(*this / rel) << "x"; }

private:
  std::filesystem::path saved_;
  std::string root_;
};

// Makes `ops` the one the controls use, for one scope.
class ScopedOps {
public:
  explicit ScopedOps(platform::DirectoryOps& ops) { platform::InstallDirectoryOps(&ops); }
  ~ScopedOps() { platform::InstallDirectoryOps(nullptr); }
  ScopedOps(const ScopedOps&) = delete;
  ScopedOps& operator=(const ScopedOps&) = delete;
};

inline std::string Cwd() { return std::filesystem::current_path().string(); }

}  // namespace filetest
