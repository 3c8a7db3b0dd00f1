// The directory layer on a real temporary tree: refused changes of directory with their
// German texts, each drive's own current directory, the drive a path lies on, listings.
#include "platform/DirectoryOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/FileCtrlFixture.h"

using filetest::Cwd;
using filetest::MountLine;
using filetest::TempTree;

namespace {

// After a successful change into a, each refused target must throw EInOutError with its German
// message and leave the process's working directory in a. The refused targets are a missing
// folder, a plain file and the empty path.
TEST(SetCurrentDirectory, RefusalRaisesAndStaysPut) {
  TempTree tree;
  tree.MakeDirs("a");
  tree.MakeFile("a/datei");
  platform::DirectoryOps ops;
  ops.SetCurrentDirectory(tree / "a");
  EXPECT_EQ(Cwd(), tree / "a");

  // Each row pairs a target with the exact what() text expected; the empty path gets the same text
  // as a missing folder.
  const std::pair<std::string, std::string> cases[] = {
      {tree / "fehlt", "Datei nicht gefunden"},
      {tree / "a/datei", "Ungültiger Dateiname"},
      {"", "Datei nicht gefunden"},
  };
  for (auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    try {
      ops.SetCurrentDirectory(path);
      // Reached only if SetCurrentDirectory returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    // Checked inside the loop, so a refusal that did move the process is reported on the row that
    // caused it.
    EXPECT_EQ(Cwd(), tree / "a");
  }
}

TEST(CurrentDirectory, HasNoFinalSlashExceptAtTheRoot) {
  TempTree tree;
  platform::DirectoryOps ops;
  // A trailing slash is accepted on the way in and dropped on the way out; only the root keeps its
  // slash.
  ops.SetCurrentDirectory(tree.Root() + "/");
  EXPECT_EQ(ops.CurrentDirectory(), tree.Root());
  ops.SetCurrentDirectory("/");
  EXPECT_EQ(ops.CurrentDirectory(), "/");
}

// Deeper than PATH_MAX: the folder is still where the process stands, so it is reported
// and nothing moves; only a folder removed under the process gives way to the root.
TEST(CurrentDirectory, ReportsAFolderDeeperThanPathMax) {
  TempTree tree;
  platform::DirectoryOps ops;
  ops.SetCurrentDirectory(tree.Root());
  const std::string name(200, 'd');
  std::string deep = tree.Root();
  // Each pass adds 201 characters (a slash and 200 'd'), so the loop stops at the first depth past
  // PATH_MAX. Both mkdir and chdir take the short relative name, so no call ever has to pass the
  // full path.
  while (deep.size() <= PATH_MAX) {
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(name.c_str()), 0);
    deep += "/" + name;
  }
  ASSERT_EQ(::mkdir("hier", 0755), 0);
  // The reported path must be the whole deep path built above, even though it is longer than
  // PATH_MAX.
  EXPECT_EQ(ops.CurrentDirectory(), deep);
  EXPECT_EQ(::access("hier", F_OK), 0);  // the process has not moved

  ASSERT_EQ(::chdir("hier"), 0);
  // Removing the folder the process stands in leaves no current directory to report, so
  // CurrentDirectory falls back to the root and Cwd confirms the process really moved there.
  ASSERT_EQ(::rmdir("../hier"), 0);
  EXPECT_EQ(ops.CurrentDirectory(), "/");
  EXPECT_EQ(Cwd(), "/");
}

class DrivesOnATree : public ::testing::Test {
protected:
  // FixtureOps gets a made-up mount table instead of the system's: the root, two folder mounts
  // inside the tree, a proc mount and a mount over the plain file hosts. The table only names
  // these paths; the folders and the file are created afterwards in the body.
  DrivesOnATree()
      : ops(MountLine("/", "ext4", "/dev/sda1") + MountLine(tree / "a", "ext4", "/dev/sdb1") +
            MountLine(tree / "b", "vfat", "/dev/sdc1") + MountLine("/proc", "proc", "proc") +
            MountLine(tree / "hosts", "ext4", "/dev/sda1")) {
    tree.MakeDirs("a/x/y");
    tree.MakeDirs("b/z");
    tree.MakeFile("hosts");
  }
  TempTree tree;
  filetest::FixtureOps ops;
};

// Of the five mount lines, proc and the mount on the file hosts are left out, so three drives
// remain, in this order.
TEST_F(DrivesOnATree, ListsFolderMountsOnly) {
  std::vector<std::string> mountPoints;
  for (auto& d : ops.Drives()) mountPoints.push_back(d.MountPoint);
  EXPECT_EQ(mountPoints, (std::vector<std::string>{"/", tree / "a", tree / "b"}));
}

TEST_F(DrivesOnATree, DriveOfAPathIsItsLongestMountPoint) {
  EXPECT_EQ(ops.DriveOf(tree / "a").MountPoint, tree / "a");
  EXPECT_EQ(ops.DriveOf(tree / "a/x/y").MountPoint, tree / "a");
  // tree/ab begins with the same text as tree/a but is not inside it, so the match goes by whole
  // path components, not by string prefix.
  EXPECT_EQ(ops.DriveOf(tree / "ab").MountPoint, "/");  // a name that only begins like it
  EXPECT_EQ(ops.DriveOf(tree.Root()).MountPoint, "/");
  EXPECT_EQ(ops.DriveOf("/proc/self").MountPoint, "/");  // not a drive, so the root's
  EXPECT_EQ(ops.DriveOf(tree / "b/z").FsType, "vfat");
}

// The three SetCurrentDirectory calls leave a remembered folder on each drive. EnterDrive then
// returns the process to that folder rather than to the drive's top.
TEST_F(DrivesOnATree, EachDriveKeepsItsOwnCurrentDirectory) {
  ops.SetCurrentDirectory(tree / "a/x/y");
  ops.SetCurrentDirectory(tree / "b/z");
  ops.SetCurrentDirectory(tree.Root());

  ops.EnterDrive(tree / "a");
  EXPECT_EQ(Cwd(), tree / "a/x/y");
  ops.EnterDrive(tree / "b");
  EXPECT_EQ(Cwd(), tree / "b/z");
  ops.EnterDrive("/");
  EXPECT_EQ(Cwd(), tree.Root());
}

// Drive b was never visited, so entering it goes to its top. Drive a's remembered folder is
// deleted, so entering a falls back to a's top. Once b itself is gone, EnterDrive throws and the
// process stays at the root.
TEST_F(DrivesOnATree, EnteringADriveFirstOrAfterItsFolderWentGoesToItsTop) {
  ops.SetCurrentDirectory(tree / "a/x/y");
  ops.SetCurrentDirectory(tree.Root());
  ops.EnterDrive(tree / "b");
  EXPECT_EQ(Cwd(), tree / "b");

  std::filesystem::remove(tree / "a/x/y");
  ops.EnterDrive(tree / "a");
  EXPECT_EQ(Cwd(), tree / "a");

  std::filesystem::remove_all(tree / "b");
  ops.SetCurrentDirectory(tree.Root());
  EXPECT_THROW(ops.EnterDrive(tree / "b"), platform::EInOutError);
  EXPECT_EQ(Cwd(), tree.Root());
}

// A symlink to a folder counts as a folder, and a leading dot marks a name as hidden. The entries
// are sorted here so the checks do not depend on the order the listing returns.
TEST(ListDirectory, MarksFoldersAndHiddenNames) {
  TempTree tree;
  tree.MakeDirs("d/Sub");
  tree.MakeDirs("d/.versteckt");
  tree.MakeFile("d/datei.txt");
  std::filesystem::create_directory_symlink(tree / "d/Sub", tree / "d/link");
  platform::DirectoryOps ops;

  auto entries = ops.ListDirectory(tree / "d");
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Name, ".versteckt");
  EXPECT_TRUE(entries[0].IsDirectory && entries[0].Hidden);
  EXPECT_EQ(entries[1].Name, "Sub");
  EXPECT_TRUE(entries[1].IsDirectory && !entries[1].Hidden);
  EXPECT_EQ(entries[2].Name, "datei.txt");
  EXPECT_FALSE(entries[2].IsDirectory);
  EXPECT_EQ(entries[3].Name, "link");
  EXPECT_TRUE(entries[3].IsDirectory);

  // A missing folder lists as empty rather than throwing. FileExists is false for a folder, and
  // DirectoryExists follows a link to its folder.
  EXPECT_TRUE(ops.ListDirectory(tree / "fehlt").empty());
  EXPECT_TRUE(ops.FileExists(tree / "d/datei.txt"));
  EXPECT_FALSE(ops.FileExists(tree / "d/Sub"));
  EXPECT_TRUE(ops.DirectoryExists(tree / "d/link"));
  EXPECT_FALSE(ops.DirectoryExists(tree / "d/datei.txt"));
}

}  // namespace
