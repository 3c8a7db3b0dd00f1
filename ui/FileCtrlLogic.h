// What the drive list and the directory list do, without a window: their entries, how a
// drive or directory change runs, when OnChange fires, and how the two lists stay linked.
// The Qt controls in FileCtrl only draw these entries and pass the operator's clicks in.
// Everything goes through platform::DirectoryOps, so tests run it on a temporary tree with
// a mount table of their own. On Linux a drive is a mount point: where a drive letter
// would stand, these classes hold the mount point's path.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryOps.h"

enum TTextCase { tcLowerCase, tcUpperCase };

// Folder entries, named after the bitmap each one shows.
enum class TFolderKind { OpenFolder, CurrentFolder, ClosedFolder };

struct TDirEntry {
  std::string Text;
  TFolderKind Kind;
};

struct TDriveEntry {
  std::string Text;  // begins with the mount point
  std::string MountPoint;
  platform::DriveKind Kind;
};

// Case of ASCII and of the Latin-1 letters in UTF-8 text; other bytes stay as they are.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
// <0, 0, >0 like strcmp, ignoring case as LowerText does.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

class TDriveList;

class TDirectoryList {
public:
  // DirectoryPath starts as the process's current directory; no event fires.
  explicit TDirectoryList(platform::DirectoryOps& ops);
  ~TDirectoryList();
  TDirectoryList(const TDirectoryList&) = delete;
  TDirectoryList& operator=(const TDirectoryList&) = delete;

  // Absolute, no final "/" except at "/": always what the system reported as the current
  // directory right after the last change.
  const std::string& DirectoryPath() const { return directoryPath_; }
  const std::vector<TDirEntry>& Entries() const { return entries_; }
  // The entry of the directory shown: the last path entry.
  int CurrentEntry() const { return currentEntry_; }
  // The operator's selection, -1 for none.
  int ItemIndex = -1;

  bool VolumePreservesCase() const { return volumePreservesCase_; }
  bool VolumeCaseSensitive() const { return volumeCaseSensitive_; }
  bool InDirectoryChange() const { return inDirectoryChange_; }
  TDriveList* DriveList() const { return driveList_; }

  // The view's window exists: build the entries and select the current one.
  void WindowCreated();
  void RebuildEntries();
  // Throws platform::EInOutError when a directory cannot be entered; the list, the
  // DirectoryPath and the process's current directory are then as before.
  void ChangeDirectory(const std::string& path);
  void SwitchDrive(const std::string& drive);
  std::string EntryPath(int index) const;
  // Double-click or Enter.
  void OpenSelectedEntry() { ChangeDirectory(EntryPath(ItemIndex)); }

  struct TTargetPath {
    std::string Drive;
    std::string Directory;
    std::string File;
  };
  TTargetPath SplitTargetPath(const std::string& path);

  // The entry's text as drawn: lower case on a volume that keeps no case.
  std::string DisplayText(int index) const;
  // Left edge of the entry's bitmap, in pixels.
  int BitmapIndent(int index) const;

  // Fired once per completed change of directory, never at creation.
  std::function<void()> OnChange;
  // For the view: the entries were rebuilt (before OnChange), or linked controls should
  // show the new directory.
  std::function<void()> OnEntriesRebuilt;
  std::function<void()> OnLinkedUpdate;

private:
  friend class TDriveList;
  void Change();

  platform::DirectoryOps& ops_;
  std::string directoryPath_;
  std::string root_;  // mount point of the drive at the last rebuild
  std::vector<TDirEntry> entries_;
  int currentEntry_ = -1;
  bool windowCreated_ = false;
  bool inDirectoryChange_ = false;
  bool volumePreservesCase_ = true;
  bool volumeCaseSensitive_ = true;
  TDriveList* driveList_ = nullptr;
};

class TDriveList {
public:
  // DriveLetter starts as the drive of the process's current directory.
  explicit TDriveList(platform::DirectoryOps& ops);
  ~TDriveList();
  TDriveList(const TDriveList&) = delete;
  TDriveList& operator=(const TDriveList&) = delete;

  TTextCase TextCase() const { return textCase_; }
  void SetTextCase(TTextCase value);
  TDirectoryList* DirList() const { return dirList_; }
  // Also sets the directory list's back-link, and clears that of the list linked before.
  void SetDirList(TDirectoryList* list);

  // The chosen drive's mount point, empty for none.
  const std::string& DriveLetter() const { return driveLetter_; }
  const std::vector<TDriveEntry>& Entries() const { return entries_; }
  int ItemIndex() const { return itemIndex_; }

  // The view's window exists: build the entries and select DriveLetter.
  void WindowCreated();
  void RebuildEntries();
  // When the linked directory list cannot enter the drive, the error passes on and this
  // list goes back to the drive it showed before, so both lists agree again.
  void SelectDrive(const std::string& drive);
  // The operator picked entry `index`.
  void Click(int index);

  // Fired at the end of every SelectDrive that does not stop at once.
  std::function<void()> OnChange;
  // For the view: the entries were rebuilt, or another entry is selected.
  std::function<void()> OnEntriesRebuilt;
  std::function<void()> OnItemIndexChanged;

private:
  friend class TDirectoryList;

  platform::DirectoryOps& ops_;
  TTextCase textCase_ = tcLowerCase;
  TDirectoryList* dirList_ = nullptr;
  std::string driveLetter_;
  std::vector<TDriveEntry> entries_;
  int itemIndex_ = -1;
};
