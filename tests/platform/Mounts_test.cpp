// Which mounts become drives, of what kind, and with which label or network text, checked
// against mount table fixtures written as the kernel writes them.
#include "platform/Mounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/FileCtrlFixture.h"

using platform::DriveKind;

namespace {

// Type and source are taken only from the fields after the lone "-" separator, and \040 in a mount
// point decodes to a space. Of the five lines, the garbage line and the line with no separator
// give no mount.
TEST(ParseMountInfo, ReadsFieldsAfterTheSeparatorAndDecodesEscapes) {
  // The second line carries optional fields (shared:7 master:2) before the separator, so the
  // fields after it cannot be found by a fixed position.
  const char* text =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "41 28 8:17 / /media/anna/USB\\040STICK rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
      "garbage line\n"
      "52 28 0:50 / /mnt/nas rw - nfs4 server:/export/fotos rw,vers=4.2\n"
      "60 28 0:51 / /mnt/broken rw no-separator-here\n";
  auto mounts = platform::ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].MountPoint, "/");
  EXPECT_EQ(mounts[0].FsType, "ext4");
  EXPECT_EQ(mounts[1].MountPoint, "/media/anna/USB STICK");
  EXPECT_EQ(mounts[1].FsType, "vfat");
  EXPECT_EQ(mounts[1].Source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].Source, "server:/export/fotos");
}

// In the older layout, source, mount point and type are the first three fields, with the same
// octal escapes as mountinfo.
TEST(ParseMountsFile, ReadsTheOlderLayout) {
  auto mounts = platform::ParseMountsFile(
      "/dev/sda1 / ext4 rw 0 0\n"
      "//fs/fotos /mnt/My\\040Share cifs rw 0 0\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].MountPoint, "/mnt/My Share");
  EXPECT_EQ(mounts[1].FsType, "cifs");
  EXPECT_EQ(mounts[1].Source, "//fs/fotos");
}

// A desktop's mount table: what an operator could choose is listed, in mount point order,
// and nothing of the system's own trees.
TEST(DrivesFromMounts, ListsOnlyWhatAnOperatorCouldChoose) {
  using filetest::MountLine;
  // None of these appear among the expected drives: pseudo file systems (proc, sysfs, cgroup2,
  // devtmpfs, devpts, binfmt_misc), tmpfs under /dev and /run, the gvfs fuse mount, the squashfs
  // snap and both overlays. The tmpfs on /tmp is kept, as a RAM drive.
  std::string table = MountLine("/", "ext4", "/dev/sda2") + MountLine("/proc", "proc", "proc") +
                      MountLine("/sys", "sysfs", "sysfs") + MountLine("/sys/fs/cgroup", "cgroup2", "cgroup2") +
                      MountLine("/dev", "devtmpfs", "udev") + MountLine("/dev/pts", "devpts", "devpts") +
                      MountLine("/dev/shm", "tmpfs", "tmpfs") + MountLine("/run", "tmpfs", "tmpfs") +
                      MountLine("/run/user/1000", "tmpfs", "tmpfs") +
                      MountLine("/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse") +
                      MountLine("/home", "ext4", "/dev/sda3") + MountLine("/boot/efi", "vfat", "/dev/sda1") +
                      MountLine("/tmp", "tmpfs", "tmpfs") + MountLine("/media/anna/USB STICK", "vfat", "/dev/sdb1") +
                      MountLine("/run/media/anna/FOTOS_2005", "iso9660", "/dev/sr0") +
                      MountLine("/mnt/nas", "nfs4", "server:/export/Fotos") +
                      MountLine("/mnt/share", "cifs", "//fs/Bilder") +
                      MountLine("/home/anna/remote", "fuse.sshfs", "anna@host:/srv") +
                      MountLine("/snap/core/123", "squashfs", "/dev/loop3") +
                      MountLine("/var/lib/docker/overlay2/x/merged", "overlay", "overlay") +
                      MountLine("/opt/layer", "overlay", "overlay") + MountLine("/proc/sys/fs/binfmt_misc", "binfmt_misc", "x");

  struct Expected {
    const char* mountPoint;
    DriveKind kind;
    const char* network;
  };
  // The drives come sorted by mount point. Network drives carry their source as network name and
  // all others an empty one. fuse.sshfs counts as network and iso9660 as CD-ROM. The vfat stick
  // under /media is removable, while the vfat on /boot/efi is fixed.
  const Expected expected[] = {
      {"/", DriveKind::Fixed, ""},
      {"/boot/efi", DriveKind::Fixed, ""},
      {"/home", DriveKind::Fixed, ""},
      {"/home/anna/remote", DriveKind::Network, "anna@host:/srv"},
      {"/media/anna/USB STICK", DriveKind::Removable, ""},
      {"/mnt/nas", DriveKind::Network, "server:/export/Fotos"},
      {"/mnt/share", DriveKind::Network, "//fs/Bilder"},
      {"/run/media/anna/FOTOS_2005", DriveKind::CdRom, ""},
      {"/tmp", DriveKind::Ram, ""},
  };
  // The empty second argument is the label map, so no drive gets a label here.
  auto drives = platform::DrivesFromMounts(platform::ParseMountInfo(table), {});
  // Asserted first so the loop below never reads past the end of expected.
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(expected[i].mountPoint);
    EXPECT_EQ(drives[i].MountPoint, expected[i].mountPoint);
    EXPECT_EQ(drives[i].Kind, expected[i].kind);
    EXPECT_EQ(drives[i].NetworkName, expected[i].network);
  }
}

TEST(DrivesFromMounts, RootIsAlwaysADriveAndAMountedOverPointCountsOnce) {
  using filetest::MountLine;
  // A container: the root is an overlay, which elsewhere would be left out.
  auto container = platform::DrivesFromMounts(
      platform::ParseMountInfo(MountLine("/", "overlay", "overlay") + MountLine("/data", "ext4", "/dev/vdb")), {});
  // The overlay root is kept, and reported as Fixed, because the root is always a drive.
  ASSERT_EQ(container.size(), 2u);
  EXPECT_EQ(container[0].MountPoint, "/");
  EXPECT_EQ(container[0].Kind, DriveKind::Fixed);

  // With no root line at all, a root drive is still added ahead of /data, giving two drives.
  auto noRoot = platform::DrivesFromMounts(platform::ParseMountInfo(MountLine("/data", "ext4", "/dev/vdb")), {});
  ASSERT_EQ(noRoot.size(), 2u);
  EXPECT_EQ(noRoot[0].MountPoint, "/");

  // /mnt/x first held a disk, then a network share was mounted over it: the share counts.
  auto over = platform::DrivesFromMounts(
      platform::ParseMountInfo(MountLine("/", "ext4", "/dev/sda1") + MountLine("/mnt/x", "ext4", "/dev/sdc1") +
                               MountLine("/mnt/x", "nfs", "nas:/vol")),
      {});
  // Three mount lines but two drives: the two mounts on /mnt/x count once, and the later one
  // decides the kind and the network name.
  ASSERT_EQ(over.size(), 2u);
  EXPECT_EQ(over[1].Kind, DriveKind::Network);
  EXPECT_EQ(over[1].NetworkName, "nas:/vol");
}

// Labels come from the by-label links: found through the device the mount names, also when
// the mount names it by another link; udev's "\x20" escapes decoded.
TEST(DiskLabels, AreFoundThroughTheDeviceLinks) {
  // A fake device folder inside the tree. The by-label links point at the device files by relative
  // paths, and mapper-fotos is a further link to sdb1 that the mount table names instead of sdb1.
  filetest::TempTree tree;
  tree.MakeDirs("dev/disk/by-label");
  tree.MakeFile("dev/sda1");
  tree.MakeFile("dev/sdb1");
  std::filesystem::create_symlink("../../sda1", tree / "dev/disk/by-label/SYSTEM");
  std::filesystem::create_symlink("../../sdb1", tree / "dev/disk/by-label/Meine\\x20Fotos");
  std::filesystem::create_symlink(tree / "dev/sdb1", tree / "dev/mapper-fotos");

  // Two label links give two entries, each keyed by the resolved device path rather than the link.
  auto labels = platform::ReadDiskLabels(tree / "dev/disk/by-label");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[tree / "dev/sda1"], "SYSTEM");

  using filetest::MountLine;
  // /home is mounted from mapper-fotos, not from sdb1, so finding its label requires resolving
  // that link to sdb1 first.
  auto drives = platform::DrivesFromMounts(
      platform::ParseMountInfo(MountLine("/", "ext4", tree / "dev/sda1") +
                               MountLine("/home", "ext4", tree / "dev/mapper-fotos") +
                               MountLine("/tmp", "tmpfs", "tmpfs")),
      labels);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].Label, "SYSTEM");
  EXPECT_EQ(drives[1].Label, "Meine Fotos");
  // A tmpfs has no device behind it, so its label stays empty.
  EXPECT_EQ(drives[2].Label, "");

  // A missing label folder gives an empty map rather than an error.
  EXPECT_TRUE(platform::ReadDiskLabels(tree / "no-such-folder").empty());
}

}  // namespace
