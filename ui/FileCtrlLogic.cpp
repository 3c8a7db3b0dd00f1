// The lists' behaviour in plain C++: entries from a path, path from an entry, and the
// order in which a drive or directory change touches the process and fires its events.

#include "ui/FileCtrlLogic.h"

#include <algorithm>

namespace {

// Latin-1 capitals U+00C0..U+00DE are "\xC3\x80".."\xC3\x9E", their small letters 0x20
// higher; U+00D7 and U+00F7 (times, divide) have no case.
template <bool Upper>
std::string ChangeCase(std::string_view text) {
  // Works byte by byte on UTF-8. ASCII letters shift by 32, and after a 0xC3 lead byte the second
  // byte shifts by 0x20 within the stated range. Example: C3 84 lowers to C3 A4. Any other
  // multibyte sequence passes through unchanged.
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (Upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      if (!Upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (Upper && d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      if (!Upper && d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      // Skips the second byte already handled.
      ++i;
    }
  }
  return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash at the root: "/" and "x" give "/x".
  return folder == "/" ? folder + name : folder + "/" + name;
}

// The names below the drive's mount point: "/home/anna/fotos" on drive "/home" gives
// {"anna", "fotos"}.
std::vector<std::string> ComponentsBelow(const std::string& root, const std::string& path) {
  std::vector<std::string> parts;
  // Scanning starts just after the mount point, and repeated slashes are skipped. Example: root
  // "/" with path "/a/b" gives {"a", "b"}.
  size_t pos = root.size();
  while (pos < path.size()) {
    if (path[pos] == '/') {
      ++pos;
      continue;
    }
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(pos, end - pos));
    pos = end;
  }
  return parts;
}

// Restores the process's current directory when it goes out of scope, if that directory
// still exists.
class CurrentDirectoryKeeper {
public:
  explicit CurrentDirectoryKeeper(platform::DirectoryOps& ops) : ops_(ops), saved_(ops.CurrentDirectory()) {}
  ~CurrentDirectoryKeeper() {
    try {
      // Only EInOutError is swallowed, so a failed restore stays silent at scope exit.
      if (ops_.DirectoryExists(saved_)) ops_.SetCurrentDirectory(saved_);
    } catch (const platform::EInOutError&) {
    }
  }
  const std::string& Saved() const { return saved_; }

private:
  platform::DirectoryOps& ops_;
  std::string saved_;
};

}  // namespace

std::string LowerText(std::string_view text) { return ChangeCase<false>(text); }
std::string UpperText(std::string_view text) { return ChangeCase<true>(text); }

int CompareTextIgnoreCase(std::string_view a, std::string_view b) { return LowerText(a).compare(LowerText(b)); }

// ---- TDirectoryList ----

TDirectoryList::TDirectoryList(platform::DirectoryOps& ops) : ops_(ops), directoryPath_(ops.CurrentDirectory()) {}

TDirectoryList::~TDirectoryList() {
  // Breaks the link so the drive list no longer points at this object.
  if (driveList_) driveList_->dirList_ = nullptr;
}

void TDirectoryList::WindowCreated() {
  windowCreated_ = true;
  RebuildEntries();
}

void TDirectoryList::RebuildEntries() {
  entries_.clear();
  platform::Drive drive = ops_.DriveOf(directoryPath_);
  root_ = drive.MountPoint;
  volumeCaseSensitive_ = platform::FsTypeCaseSensitive(drive.FsType);
  // A case-sensitive volume counts as preserving case too.
  volumePreservesCase_ = platform::FsTypePreservesCase(drive.FsType) || volumeCaseSensitive_;

  auto parts = ComponentsBelow(root_, directoryPath_);
  // The root entry itself is the current folder when the path is the mount point.
  entries_.push_back({root_, parts.empty() ? TFolderKind::CurrentFolder : TFolderKind::OpenFolder});
  for (size_t i = 0; i < parts.size(); ++i)
    entries_.push_back({parts[i], i + 1 == parts.size() ? TFolderKind::CurrentFolder : TFolderKind::OpenFolder});
  // Example: a root plus two parts gives entries 0 to 2, so currentEntry_ is 2.
  currentEntry_ = static_cast<int>(entries_.size()) - 1;

  std::vector<std::string> names;
  for (auto& e : ops_.ListDirectory(directoryPath_))
    if (e.IsDirectory && !e.Hidden) names.push_back(e.Name);
  // Case-insensitive order, as operators expect; names that differ only in case are both
  // real folders on a case-sensitive volume, so neither is dropped.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = CompareTextIgnoreCase(a, b);
    // Names equal apart from case fall back to byte order, so their order is fixed and they sit
    // next to each other for std::unique.
    return c != 0 ? c < 0 : a < b;
  });
  // On volumes that are not case-sensitive, only the first of the names equal apart from case is
  // kept.
  if (!volumeCaseSensitive_)
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return CompareTextIgnoreCase(a, b) == 0; }),
                names.end());
  for (auto& n : names) entries_.push_back({n, TFolderKind::ClosedFolder});

  // Before WindowCreated, ItemIndex is left as it was.
  if (windowCreated_) ItemIndex = currentEntry_;
  if (OnEntriesRebuilt) OnEntriesRebuilt();
}

void TDirectoryList::Change() {
  // The linked label is updated before OnChange is emitted.
  if (OnLinkedUpdate) OnLinkedUpdate();
  if (OnChange) OnChange();
}

void TDirectoryList::SwitchDrive(const std::string& drive) {
  // Nothing happens if the drive is the one already in use. An empty drive skips EnterDrive but
  // still rebuilds from the current path.
  if (drive == ops_.DriveOf(directoryPath_).MountPoint) return;
  if (!drive.empty()) {
    ops_.EnterDrive(drive);
    directoryPath_ = ops_.CurrentDirectory();
  }
  // Inside ChangeDirectory the rebuild and events are left to it, so they happen once.
  if (!inDirectoryChange_) {
    RebuildEntries();
    Change();
  }
}

void TDirectoryList::ChangeDirectory(const std::string& path) {
  if (path.empty()) return;
  // A path equal to the current one, under the volume's case rule, does nothing.
  if (volumeCaseSensitive_ ? path == directoryPath_ : CompareTextIgnoreCase(path, directoryPath_) == 0) return;

  TTargetPath target = SplitTargetPath(path);
  if (target.Drive != ops_.DriveOf(directoryPath_).MountPoint) {
    struct Flag {
      bool& f;
      ~Flag() { f = false; }
    } clear{inDirectoryChange_};
    inDirectoryChange_ = true;
    // Going through the linked drive list keeps it in step. It calls SwitchDrive back.
    if (driveList_)
      driveList_->SelectDrive(target.Drive);
    else
      SwitchDrive(target.Drive);
  }
  ops_.SetCurrentDirectory(target.Directory);
  // The path is read back from the process instead of copying target.Directory.
  directoryPath_ = ops_.CurrentDirectory();
  RebuildEntries();
  Change();
}

TDirectoryList::TTargetPath TDirectoryList::SplitTargetPath(const std::string& path) {
  // The keeper restores the process directory on return, if it still exists. That undoes the
  // probing changes made below.
  CurrentDirectoryKeeper keeper(ops_);
  TTargetPath t;
  // A relative path is joined onto the saved current directory.
  t.Directory = !path.empty() && path.front() == '/' ? path : JoinPath(keeper.Saved(), path);

  size_t slash = t.Directory.rfind('/');
  t.File = t.Directory.substr(slash + 1);
  // Example: "/a/b" gives Directory "/a" and File "b", while "/b" gives "/" and "b". A trailing
  // slash leaves File empty.
  t.Directory = slash == 0 ? std::string("/") : t.Directory.substr(0, slash);
  // This throws if the parent cannot be entered. The keeper still restores the directory.
  ops_.SetCurrentDirectory(t.Directory);

  // A last name without wildcards that is not an existing file is taken as a folder and entered.
  // If that fails, the call throws.
  if (!t.File.empty() && t.File.find_first_of("*?") == std::string::npos &&
      !ops_.FileExists(JoinPath(t.Directory, t.File))) {
    t.Directory = JoinPath(t.Directory, t.File);
    ops_.SetCurrentDirectory(t.Directory);
    t.File.clear();
  }
  // The drive is where the path leads, which a link may place on another mount.
  t.Drive = ops_.DriveOf(ops_.CurrentDirectory()).MountPoint;
  return t;
}

std::string TDirectoryList::EntryPath(int index) const {
  // An index out of range gives an empty string.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
  if (index == 0) return root_;
  const TDirEntry& e = entries_[static_cast<size_t>(index)];
  switch (e.Kind) {
    case TFolderKind::ClosedFolder:
      return JoinPath(directoryPath_, e.Text);
    case TFolderKind::CurrentFolder:
      return directoryPath_;
    case TFolderKind::OpenFolder:
      break;
  }
  std::string path = root_;
  // Example: with root R, entry 1 gives R joined with Daten, and entry 2 joins Fotos onto that.
  for (int i = 1; i <= index; ++i) path = JoinPath(path, entries_[static_cast<size_t>(i)].Text);
  return path;
}

std::string TDirectoryList::DisplayText(int index) const {
  const std::string& text = entries_.at(static_cast<size_t>(index)).Text;
  // The text is lowered only on volumes that neither preserve case nor are case-sensitive.
  return volumePreservesCase_ || volumeCaseSensitive_ ? text : LowerText(text);
}

int TDirectoryList::BitmapIndent(int index) const {
  // Path entries step right one by one. Subfolders go by the separators below the drive,
  // the drive's top counting as one (as "C:\" has one backslash), so they sit one step
  // right of the current folder, two at the top.
  if (entries_.at(static_cast<size_t>(index)).Kind == TFolderKind::ClosedFolder)
    return 4 * std::max(currentEntry_, 1) + 6;
  // Example: path entries sit at 2, 6 and 10. With currentEntry_ 2 the subfolders sit at 14; at
  // the top, currentEntry_ 0 counts as 1, giving 10.
  return 4 * index + 2;
}

// ---- TDriveList ----

TDriveList::TDriveList(platform::DirectoryOps& ops)
    : ops_(ops), driveLetter_(ops.DriveOf(ops.CurrentDirectory()).MountPoint) {}

TDriveList::~TDriveList() {
  // Breaks the link so the directory list no longer points at this object.
  if (dirList_) dirList_->driveList_ = nullptr;
}

void TDriveList::SetTextCase(TTextCase value) {
  textCase_ = value;
  RebuildEntries();
  // RebuildEntries reset itemIndex_ to -1, so SelectDrive does not return early and finds the row
  // again.
  SelectDrive(driveLetter_);
}

void TDriveList::SetDirList(TDirectoryList* list) {
  if (dirList_) dirList_->driveList_ = nullptr;
  dirList_ = list;
  if (list) {
    // The link is one-to-one, so a list taken from another drive list is detached from it first.
    if (list->driveList_ && list->driveList_ != this) list->driveList_->dirList_ = nullptr;
    list->driveList_ = this;
  }
}

void TDriveList::WindowCreated() {
  RebuildEntries();
  SelectDrive(driveLetter_);
}

void TDriveList::RebuildEntries() {
  entries_.clear();
  // -1 means no row is selected until SelectDrive finds one.
  itemIndex_ = -1;
  // tcUpperCase gives upper case; any other value gives lower case.
  auto cased = [this](const std::string& s) { return textCase_ == tcUpperCase ? UpperText(s) : LowerText(s); };
  for (auto& d : ops_.Drives()) {
    std::string volume = "[" + cased(d.Label) + "]";
    std::string text;
    switch (d.Kind) {
      case platform::DriveKind::Removable:
        text = d.MountPoint;  // the medium is not touched
        break;
      case platform::DriveKind::Network:
        // The network name is used if there is one; otherwise the bracketed volume label.
        text = d.MountPoint + " " + (d.NetworkName.empty() ? volume : cased(d.NetworkName));
        break;
      default:
        text = d.MountPoint + " " + volume;
    }
    entries_.push_back({text, d.MountPoint, d.Kind});
  }
  if (OnEntriesRebuilt) OnEntriesRebuilt();
}

void TDriveList::SelectDrive(const std::string& drive) {
  // The same drive returns early only while a row is selected.
  if (itemIndex_ >= 0 && drive == driveLetter_) return;
  std::string previousDrive = driveLetter_;
  int previousIndex = itemIndex_;
  if (!drive.empty()) {
    driveLetter_ = drive;
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.MountPoint == drive; });
    // A drive not in the entries still becomes driveLetter_, but itemIndex_ keeps its previous
    // value.
    if (found != entries_.end()) itemIndex_ = static_cast<int>(found - entries_.begin());
  } else {
    driveLetter_.clear();
    itemIndex_ = -1;
  }
  // The widget shows the new drive before the switch, and the catch below reverses it.
  if (OnItemIndexChanged) OnItemIndexChanged();
  if (dirList_) {
    try {
      dirList_->SwitchDrive(driveLetter_);
    } catch (...) {
      driveLetter_ = previousDrive;
      itemIndex_ = previousIndex;
      if (OnItemIndexChanged) OnItemIndexChanged();
      // Both values are restored and shown again, then the error passes to the caller; Picked
      // catches it.
      throw;
    }
  }
  // This is reached only when no switch was needed or the switch succeeded.
  if (OnChange) OnChange();
}

void TDriveList::Click(int index) {
  // An index out of range is ignored.
  if (index >= 0 && index < static_cast<int>(entries_.size()))
    SelectDrive(entries_[static_cast<size_t>(index)].MountPoint);
}
