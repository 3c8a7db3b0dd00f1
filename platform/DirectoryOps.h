// The file system as the drive and directory lists see it: the drives, the process's
// current directory (and the one each drive last had, since Linux keeps only one), folder
// listings and the existence tests. A refused change of directory becomes EInOutError with
// the operator's German text. Tests install their own instance, fed with a mount table
// fixture, or derive from it to make the file system refuse something.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Mounts.h"
#include "platform/SystemError.h"

namespace platform {

struct DirectoryEntry {
  std::string Name;
  bool IsDirectory = false;  // links are followed
  bool Hidden = false;       // a name beginning with "."
};

class DirectoryOps {
public:
  // Reads the mount table through `mountTable` each time the drives are asked for, so a
  // stick plugged in later shows up; labels come from the links in `labelFolder`.
  explicit DirectoryOps(std::function<MountTableText()> mountTable = ReadSystemMountTable,
                        std::string labelFolder = "/dev/disk/by-label");
  virtual ~DirectoryOps() = default;
  DirectoryOps(const DirectoryOps&) = delete;
  DirectoryOps& operator=(const DirectoryOps&) = delete;

  std::vector<Drive> Drives() const;
  // The drive a path lies on: the listed mount point that is its longest leading part.
  Drive DriveOf(const std::string& path) const;

  // Absolute, without a final "/" except at "/". When the process's directory has been
  // removed under it, the process moves to "/" rather than report a path that is gone.
  virtual std::string CurrentDirectory();
  // Throws EInOutError and stays where it was when the system refuses.
  virtual void SetCurrentDirectory(const std::string& path);
  // Goes to the directory the process last had on this drive, else to its mount point.
  void EnterDrive(const std::string& mountPoint);

  virtual bool DirectoryExists(const std::string& path) const;
  // True for anything but a folder, as the lists' "is there a file of that name" test wants.
  virtual bool FileExists(const std::string& path) const;
  // All names in the folder except "." and ".."; an unreadable folder lists nothing.
  virtual std::vector<DirectoryEntry> ListDirectory(const std::string& path) const;

private:
  void Remember(const std::string& directory);

  std::function<MountTableText()> mountTable_;
  std::string labelFolder_;
  std::map<std::string, std::string> driveDirectories_;
};

// The instance the controls use: the system's own unless a test has installed another
// (nullptr puts the system's back). The caller keeps ownership of what it installs.
DirectoryOps& ActiveDirectoryOps();
void InstallDirectoryOps(DirectoryOps* ops);

}  // namespace platform
