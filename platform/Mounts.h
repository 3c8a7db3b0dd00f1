// The drives an operator may choose from. Linux has no drive letters: a drive here is a
// mounted file system that holds the operator's files (the root, a separate /home, a USB
// stick, a network share, a RAM disk), named by its mount point. The kernel's mount table
// is parsed from text, so the rules can be checked against a fixture; labels come from the
// udev links under /dev/disk/by-label.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DriveKind { Removable, Fixed, Network, CdRom, Ram };

// One line of the mount table.
struct MountEntry {
  std::string MountPoint;
  std::string FsType;
  std::string Source;
};

struct Drive {
  std::string MountPoint;
  DriveKind Kind = DriveKind::Fixed;
  std::string FsType;
  std::string Label;        // file system label, empty when there is none
  std::string NetworkName;  // the mount source of a network drive
};

// /proc/self/mountinfo text. Lines that do not parse are skipped; "\040" style escapes in
// paths are decoded.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// /proc/mounts (fstab layout) text, for kernels without mountinfo.
std::vector<MountEntry> ParseMountsFile(std::string_view text);

// The drive kind of a mount, or none when the operator has no business there (kernel and
// system file systems, container layers, mounts below /proc, /sys, /dev, /run). The root is
// always a drive.
std::optional<DriveKind> DriveKindOf(const MountEntry& mount);

// Labels by device: canonical device path -> label, read from a by-label folder of links
// ("\x20" style escapes decoded). A missing folder gives no labels.
std::map<std::string, std::string> ReadDiskLabels(const std::string& byLabelFolder);

// The drives of a mount table, sorted by mount point; a mount point mounted over several
// times counts once, with its last mount. The root is always present, even when the table
// does not list it.
std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::map<std::string, std::string>& labels);

// The system's own mount table text (mountinfo, else /proc/mounts), and whether it is in
// mountinfo layout.
struct MountTableText {
  std::string Text;
  bool MountInfo = true;
};
MountTableText ReadSystemMountTable();

// Whether names on a file system of this type differ by case, and whether it keeps the
// case it was given.
bool FsTypeCaseSensitive(const std::string& fsType);
bool FsTypePreservesCase(const std::string& fsType);

}  // namespace platform
