// The drive list and the directory list as Qt controls. They draw their entries
// themselves (bitmap and text, fixed item height) and hand every click to the logic in
// FileCtrlLogic, which does the work through the active platform::DirectoryOps. A
// directory that cannot be entered is reported through the file controls' error display,
// which the application points at its own error box.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/FileCtrlLogic.h"

class QLabel;

// Shows an error that a control caught in one of its event handlers. Until the
// application installs its own, a plain message box.
using TFileCtrlErrorDisplay = std::function<void(const std::exception&)>;
void SetFileCtrlErrorDisplay(TFileCtrlErrorDisplay display);

// A bitmap from the program's resources ("FLOPPY", "OPENFOLDER" …) with the colour of its
// bottom-left pixel made transparent.
QPixmap LoadTransparentBitmap(const char* name);

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  ~TDriveComboBox() override;

  TTextCase TextCase() const { return logic_->TextCase(); }
  void SetTextCase(TTextCase value);
  TDirectoryListBox* DirList() const { return dirList_; }
  void SetDirList(TDirectoryListBox* list);
  // The chosen drive's mount point (file system bytes), empty for none.
  const std::string& DriveLetter() const { return logic_->DriveLetter(); }
  // Errors pass to the caller, as from the logic.
  void SelectDrive(const std::string& drive);

  int ItemHeight() const { return itemHeight_; }
  TDriveList& Logic() { return *logic_; }
  const QPixmap& Bitmap(platform::DriveKind kind) const { return bitmaps_.at(kind); }

signals:
  void OnChange();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TDriveItemDelegate;
  void ResetItemHeight();
  void ShowEntries();
  void ShowItemIndex();
  void Picked(int index);

  std::unique_ptr<TDriveList> logic_;
  QPointer<TDirectoryListBox> dirList_;
  std::map<platform::DriveKind, QPixmap> bitmaps_;
  int itemHeight_ = 16;
};

class TDirectoryListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  ~TDirectoryListBox() override;

  // Absolute, without a final "/" except at "/" (file system bytes).
  const std::string& DirectoryPath() const { return logic_->DirectoryPath(); }
  // Errors pass to the caller, as from the logic.
  void ChangeDirectory(const std::string& path);
  // A label that shows the directory, shortened to its width.
  void SetDirLabel(QLabel* label);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);
  TDirectoryList& Logic() { return *logic_; }
  const QPixmap& Bitmap(TFolderKind kind) const { return bitmaps_.at(kind); }

signals:
  void OnChange();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TDirectoryItemDelegate;
  void ResetItemHeight();
  void ShowEntries();
  void ShowDirLabel();
  void OpenSelectedEntry();

  std::unique_ptr<TDirectoryList> logic_;
  QPointer<QLabel> dirLabel_;
  std::map<TFolderKind, QPixmap> bitmaps_;
  int itemHeight_ = 16;
};
