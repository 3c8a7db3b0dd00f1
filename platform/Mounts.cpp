// Mount table parsing and the rules that turn mounts into drives: which file systems an
// operator may browse, and their kind by type and place.

#include "platform/Mounts.h"

#include <dirent.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace platform {

namespace {

// Splits on runs of spaces and tabs and drops empty fields, so "a  b\t c" gives three fields.
// Blanks inside paths arrive as "\040" and therefore never split a field.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > pos) fields.emplace_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
std::string DecodeOctalEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by exactly three octal digits is decoded. Any other backslash is
    // copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
        IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space. The extra 3 plus the loop's ++i step past the
      // escape's four characters.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// -1 marks a character that is not a hex digit, so the caller keeps the backslash as it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev writes unsafe bytes of a label as "\xNN".
std::string DecodeHexEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      // "\x20" gives 2*16 + 0 = 32, a space.
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits at LF only. A last line without a break is still passed on, a final LF adds no empty
// call, and blank lines arrive as empty views.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Compares whole path components: "/media" holds "/media/usb" and itself, but not "/mediafiles".
bool IsBelow(const std::string& path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// Kernel interfaces, container and package layers, desktop helpers: nothing to store a
// database in. An overlay at "/" is still the root drive.
const std::set<std::string, std::less<>> kSystemFsTypes = {
    "aufs",        "autofs",        "binder",          "binfmt_misc", "bpf",        "cgroup",
    "cgroup2",     "configfs",      "debugfs",         "devpts",      "devtmpfs",   "efivarfs",
    "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal",    "fuse.snapfuse", "fusectl",  "hugetlbfs",
    "mqueue",      "nfsd",          "nsfs",            "overlay",     "proc",       "pstore",
    "rootfs",      "rpc_pipefs",    "securityfs",      "selinuxfs",   "shiftfs",    "squashfs",
    "sysfs",       "tracefs"};

const std::set<std::string, std::less<>> kNetworkFsTypes = {
    "9p",   "afs",   "ceph",  "cifs",  "davfs", "fuse.davfs2", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs",
    "fuse.sshfs", "glusterfs", "ncpfs", "nfs", "nfs4", "smb3", "smbfs", "sshfs"};

}  // namespace

// Optional fields vary in number and end at the "-" separator, which is searched from field 6
// onward. Lines with fewer than 7 fields, or with nothing after the dash, are skipped; a missing
// source becomes empty.
std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  // id parent major:minor root mount-point options [optional fields...] - type source super
  std::vector<MountEntry> mounts;
  ForEachLine(text, [&](std::string_view line) {
    auto f = SplitFields(line);
    if (f.size() < 7) return;
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 1 >= f.size()) return;
    MountEntry m;
    m.MountPoint = DecodeOctalEscapes(f[4]);
    // The type is taken as it stands, without decoding escapes.
    m.FsType = f[dash + 1];
    m.Source = dash + 2 < f.size() ? DecodeOctalEscapes(f[dash + 2]) : std::string();
    mounts.push_back(std::move(m));
  });
  return mounts;
}

// Field layout is source, mount point, type. SplitFields never yields an empty field, so front()
// is valid; a line starting with '#' is skipped.
std::vector<MountEntry> ParseMountsFile(std::string_view text) {
  std::vector<MountEntry> mounts;
  ForEachLine(text, [&](std::string_view line) {
    auto f = SplitFields(line);
    if (f.size() < 3 || f[0].front() == '#') return;
    mounts.push_back({DecodeOctalEscapes(f[1]), f[2], DecodeOctalEscapes(f[0])});
  });
  return mounts;
}

// The order of checks matters. A relative mount point is refused. The root is decided before the
// type checks, so an overlay root stays Fixed. The place checks come before the type checks, and
// those before the kind rules.
std::optional<DriveKind> DriveKindOf(const MountEntry& mount) {
  const std::string& mp = mount.MountPoint;
  const std::string& type = mount.FsType;
  if (mp.empty() || mp.front() != '/') return std::nullopt;
  bool network = kNetworkFsTypes.count(type) > 0;
  if (mp == "/") return network ? DriveKind::Network : DriveKind::Fixed;

  // Media that desktops mount for the operator live under /run/media; the rest of these
  // trees belongs to the system.
  bool removablePlace = IsBelow(mp, "/media") || IsBelow(mp, "/run/media");
  // /run/media/ann/USB lies below /run but passes as a removable place, whereas /run/user/1000 is
  // dropped.
  for (std::string_view system : {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker"})
    if (IsBelow(mp, system) && !removablePlace) return std::nullopt;
  if (kSystemFsTypes.count(type)) return std::nullopt;

  if (network) return DriveKind::Network;
  if (type == "iso9660" || type == "udf") return DriveKind::CdRom;
  if (type == "tmpfs" || type == "ramfs") return DriveKind::Ram;
  // Type rules come first, so an iso9660 disc under /media stays CdRom. The /media folders
  // themselves stay Fixed, while /media/usb with vfat becomes Removable.
  if (removablePlace && mp != "/media" && mp != "/run/media") return DriveKind::Removable;
  return DriveKind::Fixed;
}

// Each link is resolved by realpath to a canonical device path, which becomes the key; links that
// do not resolve are skipped. When two labels name one device, the one read last, in readdir
// order, wins.
std::map<std::string, std::string> ReadDiskLabels(const std::string& byLabelFolder) {
  std::map<std::string, std::string> labels;
  // The unique_ptr closes the folder on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(byLabelFolder.c_str()), ::closedir);
  if (!dir) return labels;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string link = byLabelFolder + "/" + name;
    std::array<char, PATH_MAX> resolved{};
    if (!::realpath(link.c_str(), resolved.data())) continue;
    labels[resolved.data()] = DecodeHexEscapes(name);
  }
  return labels;
}

std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::map<std::string, std::string>& labels) {
  // The map keeps the last entry per mount point and sorts by it. "/" is a prefix of every other
  // absolute path, so it sorts first.
  std::map<std::string, MountEntry> last;
  for (const auto& m : mounts) last[m.MountPoint] = m;

  std::vector<Drive> drives;
  for (const auto& [mp, m] : last) {
    auto kind = DriveKindOf(m);
    if (!kind) continue;
    Drive d{mp, *kind, m.FsType, {}, {}};
    // A network drive takes its source as its name, and no label is looked up for it.
    if (*kind == DriveKind::Network) {
      d.NetworkName = m.Source;
    } else if (!m.Source.empty() && m.Source.front() == '/') {
      auto found = labels.find(m.Source);
      if (found == labels.end()) {
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(m.Source.c_str(), resolved.data())) found = labels.find(resolved.data());
      }
      if (found != labels.end()) d.Label = found->second;
    }
    drives.push_back(std::move(d));
  }
  // DriveKindOf never drops "/", so the root is missing only when the table lacks it; it is then
  // added as Fixed with an empty type.
  if (drives.empty() || drives.front().MountPoint != "/")
    drives.insert(drives.begin(), Drive{"/", DriveKind::Fixed, {}, {}, {}});
  return drives;
}

MountTableText ReadSystemMountTable() {
  // mountinfo is tried first and /proc/mounts second; the flag tells the caller which parser fits
  // the text.
  for (auto [file, info] : {std::pair{"/proc/self/mountinfo", true}, std::pair{"/proc/mounts", false}}) {
    std::ifstream in(file);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return {text.str(), info};
  }
  // When neither file can be read, the empty text parses to no mounts, and DrivesFromMounts then
  // gives the root alone.
  return {{}, true};
}

// Only the listed types compare names without case; every other type, including unknown ones,
// counts as case-sensitive.
bool FsTypeCaseSensitive(const std::string& fsType) {
  static const std::set<std::string, std::less<>> insensitive = {"vfat", "msdos", "exfat", "cifs", "smb3",
                                                                 "smbfs"};
  return insensitive.count(fsType) == 0;
}

// msdos alone is treated as not keeping the case it was given.
bool FsTypePreservesCase(const std::string& fsType) { return fsType != "msdos"; }

}  // namespace platform
