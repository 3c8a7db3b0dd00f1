// The POSIX side of the directory layer: chdir/getcwd with each drive's last directory
// kept beside them, stat for the existence tests, readdir for listings.

#include "platform/DirectoryOps.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform {

DirectoryOps::DirectoryOps(std::function<MountTableText()> mountTable, std::string labelFolder)
    : mountTable_(std::move(mountTable)), labelFolder_(std::move(labelFolder)) {}

std::vector<Drive> DirectoryOps::Drives() const {
  MountTableText table = mountTable_();
  auto mounts = table.MountInfo ? ParseMountInfo(table.Text) : ParseMountsFile(table.Text);
  auto drives = DrivesFromMounts(mounts, ReadDiskLabels(labelFolder_));
  // Containers mount single files (hosts, resolv.conf); those are no drives to browse.
  std::erase_if(drives, [](const Drive& d) {
    struct stat st{};
    return ::stat(d.MountPoint.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  });
  return drives;
}

Drive DirectoryOps::DriveOf(const std::string& path) const {
  Drive best{"/", DriveKind::Fixed, {}, {}, {}};
  for (auto& d : Drives()) {
    const std::string& mp = d.MountPoint;
    bool contains = mp == "/" || path == mp ||
                    (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
    if (contains && (mp.size() >= best.MountPoint.size())) best = d;
  }
  return best;
}

std::string DirectoryOps::CurrentDirectory() {
  // Sized by the system, so a folder deeper than PATH_MAX is reported rather than left.
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  std::string path = cwd ? std::string(cwd.get()) : std::string("/");
  if (!cwd && ::chdir("/") != 0) return path;
  Remember(path);
  return path;
}

void DirectoryOps::SetCurrentDirectory(const std::string& path) {
  if (path.empty()) throw EInOutError(ENOENT);
  if (::chdir(path.c_str()) != 0) throw EInOutError(errno);
  CurrentDirectory();
}

void DirectoryOps::EnterDrive(const std::string& mountPoint) {
  auto remembered = driveDirectories_.find(mountPoint);
  if (remembered != driveDirectories_.end() && remembered->second != mountPoint) {
    try {
      SetCurrentDirectory(remembered->second);
      return;
    } catch (const EInOutError&) {
      // The folder was removed or closed to us meanwhile; the drive's top is the next best.
    }
  }
  SetCurrentDirectory(mountPoint);
}

bool DirectoryOps::DirectoryExists(const std::string& path) const {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryOps::FileExists(const std::string& path) const {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<DirectoryEntry> DirectoryOps::ListDirectory(const std::string& path) const {
  std::vector<DirectoryEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return entries;
  std::string prefix = path == "/" ? path : path + "/";
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, DirectoryExists(prefix + name), name.front() == '.'});
  }
  return entries;
}

void DirectoryOps::Remember(const std::string& directory) {
  driveDirectories_[DriveOf(directory).MountPoint] = directory;
}

namespace {
DirectoryOps* installed = nullptr;
}

DirectoryOps& ActiveDirectoryOps() {
  static DirectoryOps system;
  return installed ? *installed : system;
}

void InstallDirectoryOps(DirectoryOps* ops) { installed = ops; }

}  // namespace platform
