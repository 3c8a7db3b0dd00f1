// The drive and directory lists without a window, on a temporary tree whose folders the
// mount table fixture turns into drives: entries and their paths, when OnChange fires,
// refused folders, and the drive list moving the directory list.
#include "ui/FileCtrlLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ui/FileCtrlFixture.h"

using filetest::Cwd;
using filetest::MountLine;
using filetest::TempTree;

namespace {

// <tmp> is a drive of its own, like C:, holding Daten/Fotos with its subfolders.
class DirectoryListTest : public ::testing::Test {
public:
  DirectoryListTest() : ops(MountLine("/", "ext4", "/dev/sda1") + MountLine(tree.Root(), "ext4", "/dev/sdb1")) {
    // Fotos gets four subfolders, one hidden by its leading dot, plus a file bild.jpg, so the
    // tests can check that neither hidden folders nor files are listed.
    for (auto dir : {"Daten/Fotos/2005", "Daten/Fotos/alt", "Daten/Fotos/Bilder", "Daten/Fotos/.versteckt",
                     "Daten/Texte"})
      tree.MakeDirs(dir);
    tree.MakeFile("Daten/Fotos/bild.jpg");
  }

  // A list created in `dir`, its window created, counting its change events.
  std::unique_ptr<TDirectoryList> ListIn(const std::string& dir) {
    // The list starts from the process's current directory, which the tests then find as its
    // DirectoryPath.
    ops.SetCurrentDirectory(dir);
    auto list = std::make_unique<TDirectoryList>(ops);
    // Registered before WindowCreated, so an event fired during window creation would be counted;
    // the tests expect none.
    list->OnChange = [this] { ++changes; };
    list->WindowCreated();
    return list;
  }

  // Declared before ops on purpose: members are built in declaration order, and ops's mount table
  // in the constructor needs tree.Root().
  TempTree tree;
  filetest::FixtureOps ops;
  int changes = 0;
};

using Kind = TFolderKind;

TEST_F(DirectoryListTest, NestedDirectoryShowsItsPathThenItsSubfolders) {
  auto list = ListIn(tree / "Daten/Fotos");
  EXPECT_EQ(list->DirectoryPath(), tree / "Daten/Fotos");

  struct Row {
    std::string text;
    Kind kind;
    std::string path;
  };
  // Hidden folders, files, "." and ".." are not listed; the order ignores case.
  const Row expected[] = {
      {tree.Root(), Kind::OpenFolder, tree.Root()},
      {"Daten", Kind::OpenFolder, tree / "Daten"},
      {"Fotos", Kind::CurrentFolder, tree / "Daten/Fotos"},
      {"2005", Kind::ClosedFolder, tree / "Daten/Fotos/2005"},
      {"alt", Kind::ClosedFolder, tree / "Daten/Fotos/alt"},
      {"Bilder", Kind::ClosedFolder, tree / "Daten/Fotos/Bilder"},
  };
  // Six rows: three path entries from the drive top down to Fotos, then the three visible
  // subfolders sorted ignoring case (2005, alt, Bilder).
  ASSERT_EQ(list->Entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->Entries()[i].Text, expected[i].text);
    EXPECT_EQ(list->Entries()[i].Kind, expected[i].kind);
    EXPECT_EQ(list->EntryPath(static_cast<int>(i)), expected[i].path);
  }
  // Index 2 is Fotos, the current folder, which is also the selected one.
  EXPECT_EQ(list->CurrentEntry(), 2);
  EXPECT_EQ(list->ItemIndex, 2);
  EXPECT_EQ(list->DisplayText(1), "Daten");  // a case-sensitive volume shows names as they are
  // Indexes outside 0..5 give an empty path instead of failing.
  EXPECT_EQ(list->EntryPath(6), "");
  EXPECT_EQ(list->EntryPath(-1), "");
  EXPECT_EQ(changes, 0);
}

TEST_F(DirectoryListTest, DriveTopIsTheOnePathEntry) {
  // At the drive top, the drive is both the only path entry and the current folder, so Daten
  // follows at index 1.
  auto list = ListIn(tree.Root());
  ASSERT_EQ(list->Entries().size(), 2u);
  EXPECT_EQ(list->Entries()[0].Kind, Kind::CurrentFolder);
  EXPECT_EQ(list->ItemIndex, 0);
  EXPECT_EQ(list->EntryPath(0), tree.Root());
  EXPECT_EQ(list->EntryPath(1), tree / "Daten");

  // The file system's root: one "/", never two.
  auto root = ListIn("/");
  EXPECT_EQ(root->DirectoryPath(), "/");
  EXPECT_EQ(root->Entries()[0].Text, "/");
  EXPECT_EQ(root->Entries()[0].Kind, Kind::CurrentFolder);
  EXPECT_EQ(root->EntryPath(0), "/");
  // tmp is looked up by name because the other entries of / depend on the machine; its path shows
  // that joining to / adds no second slash.
  auto tmp = std::find_if(root->Entries().begin(), root->Entries().end(), [](auto& e) { return e.Text == "tmp"; });
  ASSERT_NE(tmp, root->Entries().end());
  EXPECT_EQ(root->EntryPath(static_cast<int>(tmp - root->Entries().begin())), "/tmp");
}

TEST_F(DirectoryListTest, NamesDifferingOnlyInCaseAreBothListedOnACaseSensitiveVolume) {
  // A second folder bilder next to Bilder: on ext4 both are listed, and the expected order puts
  // Bilder before bilder.
  tree.MakeDirs("Daten/Fotos/bilder");
  auto list = ListIn(tree / "Daten/Fotos");
  std::vector<std::string> closed;
  for (auto& e : list->Entries())
    if (e.Kind == Kind::ClosedFolder) closed.push_back(e.Text);
  EXPECT_EQ(closed, (std::vector<std::string>{"2005", "alt", "Bilder", "bilder"}));
}

TEST_F(DirectoryListTest, OnChangeFiresOncePerCompletedChange) {
  auto list = ListIn(tree / "Daten/Fotos");
  ASSERT_EQ(changes, 0);

  // Opening the entry that is already current, changing to the same path, and changing to an empty
  // path each fire no event.
  list->ItemIndex = 2;  // the current entry
  list->OpenSelectedEntry();
  list->ChangeDirectory(tree / "Daten/Fotos");
  list->ChangeDirectory("");
  EXPECT_EQ(changes, 0);

  // Opening Bilder moves both the list and the process's directory. Bilder becomes the last entry
  // and is marked current.
  list->ItemIndex = 5;  // Bilder
  list->OpenSelectedEntry();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->DirectoryPath(), tree / "Daten/Fotos/Bilder");
  EXPECT_EQ(Cwd(), tree / "Daten/Fotos/Bilder");
  EXPECT_EQ(list->Entries().back().Kind, Kind::CurrentFolder);

  // Jumping up to Daten leaves two path entries, the drive top and Daten, so Daten stays at index
  // 1.
  list->ItemIndex = 1;  // Daten, two levels up
  list->OpenSelectedEntry();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list->DirectoryPath(), tree / "Daten");
  EXPECT_EQ(list->ItemIndex, 1);

  list->ChangeDirectory("Texte");  // relative to where the list stands
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list->DirectoryPath(), tree / "Daten/Texte");
}

// A folder that cannot be entered: the message, and nothing else changes.
TEST_F(DirectoryListTest, RefusedFolderKeepsTheList) {
  struct Case {
    const char* name;
    void (*spoil)(DirectoryListTest&);
    const char* message;
  };
  const Case cases[] = {
      {"removed meanwhile", [](DirectoryListTest& t) { std::filesystem::remove(t.tree / "Daten/Fotos/Bilder"); },
       "Datei nicht gefunden"},
      {"access refused", [](DirectoryListTest& t) { t.ops.Refused.insert(t.tree / "Daten/Fotos/Bilder"); },
       "Dateizugriff verweigert"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bilder is made again on each pass because the first case deletes it, and refused paths are
    // cleared, so every case starts from the same list.
    tree.MakeDirs("Daten/Fotos/Bilder");
    ops.Refused.clear();
    auto list = ListIn(tree / "Daten/Fotos");
    auto before = list->Entries();
    c.spoil(*this);
    // With the process elsewhere, the test can see that a failed open leaves the process's
    // directory untouched.
    ops.SetCurrentDirectory(tree / "Daten");  // the process stands elsewhere than the list
    changes = 0;

    list->ItemIndex = 5;
    try {
      list->OpenSelectedEntry();
      ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A failed open fires no event and changes neither the list's folder, its entries nor the
    // process's directory.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->DirectoryPath(), tree / "Daten/Fotos");
    EXPECT_EQ(Cwd(), tree / "Daten");
    ASSERT_EQ(list->Entries().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(list->Entries()[i].Text, before[i].Text);
  }
}

TEST_F(DirectoryListTest, SplitTargetPathSeparatesAFileAndRestoresTheCurrentDirectory) {
  auto list = ListIn(tree / "Daten");
  // The file's parent becomes the directory and its name the file. The drive is tree.Root(), the
  // mount point nearer to the file than /.
  auto file = list->SplitTargetPath(tree / "Daten/Fotos/bild.jpg");
  EXPECT_EQ(file.Directory, tree / "Daten/Fotos");
  EXPECT_EQ(file.File, "bild.jpg");
  EXPECT_EQ(file.Drive, tree.Root());

  // A path naming a folder gives the whole path as the directory and an empty file name.
  auto dir = list->SplitTargetPath(tree / "Daten/Fotos/2005");
  EXPECT_EQ(dir.Directory, tree / "Daten/Fotos/2005");
  EXPECT_EQ(dir.File, "");

  auto top = list->SplitTargetPath("/");
  EXPECT_EQ(top.Directory, "/");
  EXPECT_EQ(top.Drive, "/");
  // SplitTargetPath puts the process back in Daten, where it stood before the three calls.
  EXPECT_EQ(Cwd(), tree / "Daten");
}

TEST_F(DirectoryListTest, VolumeWithoutCaseShowsLowerCase) {
  // Mounting Daten as msdos makes it a drive of its own that neither tells case apart nor keeps
  // it. Entries keep the names as read, but display them in lower case.
  ops.Table += MountLine(tree / "Daten", "msdos", "/dev/fd0");
  auto list = ListIn(tree / "Daten/Fotos");
  EXPECT_FALSE(list->VolumeCaseSensitive());
  EXPECT_FALSE(list->VolumePreservesCase());
  EXPECT_EQ(list->Entries()[1].Text, "Fotos");
  EXPECT_EQ(list->DisplayText(1), "fotos");
  // Same directory in another case: nothing to do.
  list->ChangeDirectory(tree / "DATEN/FOTOS");
  EXPECT_EQ(changes, 0);
}

// Path entries step 4 pixels per entry from 2; subfolders sit 4 pixels per separator
// below the drive plus 6, the drive's top counting one as in C:\ (C:\Daten\Fotos: 14).
TEST_F(DirectoryListTest, BitmapsStepRightAlongThePath) {
  struct Case {
    std::string dir;
    std::vector<int> pathIndents;
    int subfolderIndent;
  };
  // The drive top counts as C:\, one separator: 4·1+6 = 10. Daten counts as C:\Daten, still one
  // separator, so 10 again. Fotos counts two: 4·2+6 = 14.
  const Case cases[] = {
      {tree.Root(), {2}, 10},
      {tree / "Daten", {2, 6}, 10},
      {tree / "Daten/Fotos", {2, 6, 10}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto list = ListIn(c.dir);
    // CurrentEntry is the last path entry, so the path entries run from index 0 to CurrentEntry.
    ASSERT_EQ(list->CurrentEntry() + 1, static_cast<int>(c.pathIndents.size()));
    for (size_t i = 0; i < c.pathIndents.size(); ++i)
      EXPECT_EQ(list->BitmapIndent(static_cast<int>(i)), c.pathIndents[i]);
    ASSERT_GT(list->Entries().size(), c.pathIndents.size());
    for (size_t i = c.pathIndents.size(); i < list->Entries().size(); ++i)
      EXPECT_EQ(list->BitmapIndent(static_cast<int>(i)), c.subfolderIndent) << list->Entries()[i].Text;
  }
}

// ---- drive list ----

// Drives: the root, <tmp>/a (labelled SYSTEM), <tmp>/b, and a few that exist only in the
// table, for their texts.
class DriveListTest : public ::testing::Test {
protected:
  // a and b are mount points inside the tree that exist, while the stick and the NFS share exist
  // only in the table. The second argument points the label lookup at tree/dev/by-label.
  DriveListTest()
      : ops(MountLine("/", "ext4", "/dev/sda1") + MountLine(tree / "a", "ext4", tree / "dev/sdb1") +
                MountLine(tree / "b", "tmpfs", "tmpfs") + MountLine("/media/anna/Stick", "vfat", "/dev/sdc1") +
                MountLine("/mnt/nas", "nfs4", "Server:/export/Fotos"),
            tree / "dev/by-label") {
    tree.MakeDirs("a/x/y");
    tree.MakeDirs("b/z");
    tree.MakeDirs("dev/by-label");
    tree.MakeFile("dev/sdb1");
    // The link SyStem leads to the same file as a's source, which gives a its label. The expected
    // texts show the label in lower or upper case, not as it is written here.
    std::filesystem::create_symlink(tree / "dev/sdb1", tree / "dev/by-label/SyStem");
    // Visiting a/x/y, then b/z, then a makes a the starting drive and leaves b/z as the last
    // directory seen on b.
    ops.SetCurrentDirectory(tree / "a/x/y");
    ops.SetCurrentDirectory(tree / "b/z");
    ops.SetCurrentDirectory(tree / "a");
    dirs = std::make_unique<TDirectoryList>(ops);
    drives = std::make_unique<TDriveList>(ops);
    drives->SetDirList(dirs.get());
    dirs->OnChange = [this] { ++dirChanges; };
    drives->OnChange = [this] { ++driveChanges; };
    dirs->WindowCreated();
    drives->WindowCreated();
    driveChanges = 0;  // the drive list's own window creation fires once
  }

  int IndexOf(const std::string& mountPoint) {
    for (size_t i = 0; i < drives->Entries().size(); ++i)
      if (drives->Entries()[i].MountPoint == mountPoint) return static_cast<int>(i);
    return -1;
  }

  TempTree tree;
  filetest::FixtureOps ops;
  std::unique_ptr<TDirectoryList> dirs;
  std::unique_ptr<TDriveList> drives;
  int dirChanges = 0;
  int driveChanges = 0;
};

TEST_F(DriveListTest, EntryTextsInBothCases) {
  // The NFS entry shows its source and the local drives show a bracketed label, empty when none is
  // found; both follow the text case. The vfat stick's text stays the same in both cases.
  std::vector<std::string> lower = {"/ []",
                                    "/media/anna/Stick",
                                    "/mnt/nas server:/export/fotos",
                                    tree / "a [system]",
                                    tree / "b []"};
  std::vector<std::string> upper = {"/ []",
                                    "/media/anna/Stick",
                                    "/mnt/nas SERVER:/EXPORT/FOTOS",
                                    tree / "a [SYSTEM]",
                                    tree / "b []"};
  auto texts = [this] {
    std::vector<std::string> t;
    for (auto& e : drives->Entries()) t.push_back(e.Text);
    return t;
  };
  // Lower case is the default text case.
  EXPECT_EQ(drives->TextCase(), tcLowerCase);
  EXPECT_EQ(texts(), lower);
  drives->SetTextCase(tcUpperCase);
  EXPECT_EQ(texts(), upper);
  EXPECT_EQ(drives->ItemIndex(), IndexOf(tree / "a"));
  // tmpfs makes b a RAM drive.
  EXPECT_EQ(drives->Entries()[static_cast<size_t>(IndexOf(tree / "b"))].Kind, platform::DriveKind::Ram);
  EXPECT_EQ(dirChanges, 0);
}

TEST_F(DriveListTest, StartsOnTheCurrentDirectorysDriveWithoutDirectoryEvents) {
  // DriveLetter holds the mount point here, not a letter.
  EXPECT_EQ(drives->DriveLetter(), tree / "a");
  EXPECT_EQ(drives->ItemIndex(), IndexOf(tree / "a"));
  EXPECT_EQ(dirs->DirectoryPath(), tree / "a");
  EXPECT_EQ(dirChanges, 0);
}

TEST_F(DriveListTest, PickingADriveGoesToItsRememberedDirectory) {
  dirs->ChangeDirectory(tree / "a/x");
  ASSERT_EQ(dirChanges, 1);

  // b's remembered directory is b/z, from the fixture's visits. Each list fires one event for this
  // click.
  drives->Click(IndexOf(tree / "b"));
  EXPECT_EQ(dirs->DirectoryPath(), tree / "b/z");
  EXPECT_EQ(dirs->Entries()[static_cast<size_t>(dirs->CurrentEntry())].Text, "z");
  EXPECT_EQ(drives->DriveLetter(), tree / "b");
  EXPECT_EQ(dirChanges, 2);
  EXPECT_EQ(driveChanges, 1);

  drives->Click(IndexOf(tree / "a"));
  // a remembers a/x, from this test's first change, not a where the fixture left it.
  EXPECT_EQ(dirs->DirectoryPath(), tree / "a/x");  // where the list last was on a
  EXPECT_EQ(dirChanges, 3);

  // Clicking the drive already chosen fires no event on either list.
  drives->Click(IndexOf(tree / "a"));  // already chosen
  EXPECT_EQ(dirChanges, 3);
  EXPECT_EQ(driveChanges, 2);
}

TEST_F(DriveListTest, OpeningAFolderOnAnotherDriveMovesTheDriveListToo) {
  // Changing the directory list to a folder on b moves the drive list as well. Each list fires
  // once, and the change has finished when the call returns.
  dirs->ChangeDirectory(tree / "b/z");
  EXPECT_EQ(dirs->DirectoryPath(), tree / "b/z");
  EXPECT_EQ(drives->DriveLetter(), tree / "b");
  EXPECT_EQ(drives->ItemIndex(), IndexOf(tree / "b"));
  EXPECT_EQ(dirChanges, 1);
  EXPECT_EQ(driveChanges, 1);
  EXPECT_FALSE(dirs->InDirectoryChange());
}

TEST_F(DriveListTest, DriveThatCannotBeEnteredLeavesBothListsAsTheyWere) {
  // With b's folder gone, entering the drive fails with the not-found message.
  std::filesystem::remove_all(tree / "b");
  auto before = dirs->Entries().size();
  try {
    drives->Click(IndexOf(tree / "b"));
    ADD_FAILURE() << "no error";
  } catch (const platform::EInOutError& e) {
    EXPECT_STREQ(e.what(), "Datei nicht gefunden");
  }
  EXPECT_EQ(dirs->DirectoryPath(), tree / "a");
  EXPECT_EQ(dirs->Entries().size(), before);
  EXPECT_EQ(drives->DriveLetter(), tree / "a");
  EXPECT_EQ(drives->ItemIndex(), IndexOf(tree / "a"));
  EXPECT_EQ(dirChanges, 0);
  EXPECT_EQ(driveChanges, 0);
  EXPECT_EQ(Cwd(), tree / "a");
}

TEST_F(DriveListTest, LinksAreClearedOnBothSides) {
  // Linking a second drive list to dirs unlinks the first one from it.
  TDriveList other(ops);
  other.WindowCreated();
  other.SetDirList(dirs.get());
  EXPECT_EQ(drives->DirList(), nullptr);
  EXPECT_EQ(dirs->DriveList(), &other);
  // Destroying the directory list clears the pointer that its drive list holds to it.
  dirs.reset();
  EXPECT_EQ(other.DirList(), nullptr);
  other.Click(IndexOf(tree / "b"));  // no list to move, nothing dangling
  EXPECT_EQ(other.DriveLetter(), tree / "b");
}

TEST(CaseHelpers, ChangeAsciiAndLatin1LettersOnly) {
  // × and ÷ lie among the Latin-1 letters but have no case, so they stay unchanged. ß is kept as
  // it is in upper case, while Ä, Ö and Ü change.
  EXPECT_EQ(LowerText("ÄÖÜ Straße ×"), "äöü straße ×");
  EXPECT_EQ(UpperText("äöü straße ÷"), "ÄÖÜ STRAßE ÷");
  EXPECT_EQ(CompareTextIgnoreCase("Fotos", "fOTOS"), 0);
  EXPECT_LT(CompareTextIgnoreCase("alt", "Bilder"), 0);
}

}  // namespace
