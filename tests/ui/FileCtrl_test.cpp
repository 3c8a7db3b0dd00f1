// The Qt controls on the offscreen platform: the bitmaps, what the controls draw, the
// operator's double-click, Enter and drive choice, and the error box for a refused folder.
#include "ui/FileCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <filesystem>

#include "support/QtTestApp.h"
#include "ui/FileCtrlFixture.h"

using filetest::MountLine;
using filetest::TempTree;

namespace {

bool IsKeyColour(QRgb c) { return qAlpha(c) == 255 && qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 255; }

TEST(Bitmaps, LoadWithTheirBottomLeftColourTransparent) {
  // Called before any pixmap or widget is created, since Qt needs an application object for both.
  qttest::App();
  for (const char* name :
       {"FLOPPY", "HARD", "NETWORK", "CDROM", "RAM", "OPENFOLDER", "CURRENTFOLDER", "CLOSEDFOLDER"}) {
    SCOPED_TRACE(name);
    // A null image means the name was not found under the resource prefix or could not be read as
    // XPM, and the assertion stops this name there.
    QImage image = LoadTransparentBitmap(name).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    int transparent = 0;
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        QRgb c = image.pixel(x, y);
        // No pixel of the keyed colour may survive. The loader replaces every pixel equal to the
        // bottom-left one, not only the background area.
        EXPECT_FALSE(IsKeyColour(c));
        (qAlpha(c) == 0 ? transparent : opaque)++;
      }
    // The bottom-left pixel is the sample the loader keys on, so it must itself end up fully
    // transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 15)), 0);
    EXPECT_GT(transparent, 0);
    // More than 40 opaque pixels out of 256 shows that keying did not wipe out the drawing itself.
    EXPECT_GT(opaque, 40);
  }
}

// The controls on a tree that is a drive of its own, with a second drive beside it.
class FileCtrlTest : public ::testing::Test {
protected:
  // The mount lines make tree/c and tree/d separate devices, so DriveOf gives them their own mount
  // points. Members initialise in declaration order: tree, then ops, then scoped. That order lets
  // ops build its lines from tree.
  FileCtrlTest()
      : ops(MountLine("/", "ext4", "/dev/sda1") + MountLine(tree / "c", "ext4", "/dev/sdb1") +
            MountLine(tree / "d", "ext4", "/dev/sdc1")),
        scoped(ops) {
    qttest::App();
    tree.MakeDirs("c/Daten/Fotos/2005");
    tree.MakeDirs("c/Daten/Fotos/2006");
    tree.MakeDirs("d/Archiv");
    // The drive test below expects picking drive d to land in d/Archiv. So this visit leaves that
    // folder as d's directory before the process moves to c.
    ops.SetCurrentDirectory(tree / "d/Archiv");
    ops.SetCurrentDirectory(tree / "c/Daten/Fotos");
    // Errors are recorded instead of shown in a message box, so tests can assert their text. The
    // destructor passes nullptr, which empties the std::function and restores the message box.
    SetFileCtrlErrorDisplay([this](const std::exception& e) { errors.push_back(e.what()); });
  }
  ~FileCtrlTest() override { SetFileCtrlErrorDisplay(nullptr); }

  static void DoubleClick(TDirectoryListBox& list, int row) {
    // The selection is set first, so the row to open does not depend on how the base handler
    // treats a double-click.
    list.setCurrentRow(row);
    QPoint at = list.visualItemRect(list.item(row)).center();
    QMouseEvent press(QEvent::MouseButtonDblClick, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Mouse events of a QListWidget arrive at its viewport, not at the widget itself.
    QApplication::sendEvent(list.viewport(), &press);
  }
  static void PressEnter(TDirectoryListBox& list) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Sent to the list itself, where keyPressEvent catches Return before the base class sees it.
    QApplication::sendEvent(&list, &key);
  }
  static std::vector<std::string> Rows(TDirectoryListBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
    return rows;
  }

  TempTree tree;
  filetest::FixtureOps ops;
  filetest::ScopedOps scoped;
  std::vector<std::string> errors;
};

TEST_F(FileCtrlTest, DirectoryListShowsItsEntriesWithTheCurrentOneSelected) {
  TDirectoryListBox list;
  EXPECT_EQ(list.width(), 145);
  // There are three path entries: the drive root, Daten and the current Fotos. They are followed
  // by the subfolders in sorted order.
  EXPECT_EQ(Rows(list), (std::vector<std::string>{tree / "c", "Daten", "Fotos", "2005", "2006"}));
  // Row 2 is the last path entry, Fotos, which RebuildEntries marks as the current one.
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_EQ(list.DirectoryPath(), tree / "c/Daten/Fotos");
}

TEST_F(FileCtrlTest, DoubleClickAndEnterOpenTheSelectedEntry) {
  TDirectoryListBox list;
  QLabel label;
  label.resize(400, 20);
  list.SetDirLabel(&label);
  QSignalSpy changes(&list, &TDirectoryListBox::OnChange);

  // Row 2 resolves to the current path, so ChangeDirectory returns early and OnChange is not
  // emitted.
  DoubleClick(list, 2);  // the current entry
  EXPECT_EQ(changes.count(), 0);

  DoubleClick(list, 4);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(list.DirectoryPath(), tree / "c/Daten/Fotos/2006");
  // After entering 2006 the path entries are root, Daten, Fotos and 2006. That puts the new
  // current folder at row 3.
  EXPECT_EQ(list.currentRow(), 3);
  // At 400 pixels the label is wide enough that the middle elision leaves the path whole.
  EXPECT_EQ(label.text().toStdString(), tree / "c/Daten/Fotos/2006");

  // Row 1 is an open path entry, so EntryPath joins the root and Daten.
  list.setCurrentRow(1);
  PressEnter(list);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(list.DirectoryPath(), tree / "c/Daten");
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileCtrlTest, RefusedFolderShowsTheErrorAndKeepsTheRows) {
  TDirectoryListBox list;
  QSignalSpy changes(&list, &TDirectoryListBox::OnChange);
  auto before = Rows(list);
  // The folder is removed after the rows were built, so the list still shows it.
  std::filesystem::remove(tree / "c/Daten/Fotos/2005");
  // SplitTargetPath finds no file named 2005 and tries to enter it as a folder. That throws before
  // any rebuild, so the rows and path stay as they were.
  DoubleClick(list, 3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Datei nicht gefunden");
  EXPECT_EQ(Rows(list), before);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(list.DirectoryPath(), tree / "c/Daten/Fotos");
}

TEST_F(FileCtrlTest, PickingADriveMovesTheLinkedList) {
  TDirectoryListBox list;
  TDriveComboBox drives;
  drives.SetDirList(&list);
  QSignalSpy dirChanges(&list, &TDirectoryListBox::OnChange);
  QSignalSpy driveChanges(&drives, &TDriveComboBox::OnChange);
  // The fixture drives are fixed drives with an empty label, so each text is the mount point, a
  // space and "[]".
  int d = drives.findText(QString::fromStdString(tree / "d []"));
  ASSERT_GE(d, 0);
  EXPECT_EQ(drives.currentText().toStdString(), tree / "c []");

  drives.setCurrentIndex(d);
  // setCurrentIndex does not emit activated, so the test emits it by hand to reach Picked.
  emit drives.activated(d);
  EXPECT_EQ(list.DirectoryPath(), tree / "d/Archiv");
  EXPECT_EQ(dirChanges.count(), 1);
  EXPECT_EQ(driveChanges.count(), 1);

  // A folder on the other drive, opened in the list, moves the drive list back.
  list.ChangeDirectory(tree / "c/Daten");
  EXPECT_EQ(drives.currentText().toStdString(), tree / "c []");
  // SwitchDrive skips its own rebuild while ChangeDirectory is running. So only one OnChange is
  // emitted, not two.
  EXPECT_EQ(dirChanges.count(), 2);

  // A drive that has gone: the error box, and the combo shows the drive still in use.
  std::filesystem::remove_all(tree / "d");
  drives.setCurrentIndex(d);
  // Picked moves the logic to d, and SwitchDrive then throws. SelectDrive rolls back to c and
  // rethrows, Picked shows the error, and ShowItemIndex puts the combo back on c.
  emit drives.activated(d);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Datei nicht gefunden");
  EXPECT_EQ(drives.currentText().toStdString(), tree / "c []");
  EXPECT_EQ(list.DirectoryPath(), tree / "c/Daten");
  EXPECT_EQ(dirChanges.count(), 2);
}

TEST_F(FileCtrlTest, ItemHeightsFollowFontAndBitmap) {
  TDirectoryListBox list;
  TDriveComboBox drives;
  // The list's floor is its 16-pixel folder bitmap plus 1. The combo's floor is its bitmap height
  // alone.
  EXPECT_EQ(list.ItemHeight(), std::max(list.fontMetrics().height(), 17));
  EXPECT_EQ(drives.ItemHeight(), std::max(drives.fontMetrics().height(), 16));

  list.SetItemHeight(16);
  // SetItemHeight calls doItemsLayout, so the delegate's new size hint takes effect at once.
  EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 16);
  QFont big = list.font();
  big.setPixelSize(30);
  // The FontChange event runs ResetItemHeight. That replaces the explicit 16 with the larger font
  // height.
  list.setFont(big);
  EXPECT_EQ(list.ItemHeight(), list.fontMetrics().height());
  EXPECT_GT(list.ItemHeight(), 30);
}

// Drawn rows: no key colour anywhere, and each row's bitmap (whose left column is outline)
// begins at its indentation.
TEST_F(FileCtrlTest, RowsAreDrawnWithTransparentIndentedBitmaps) {
  TDirectoryListBox list;
  list.resize(241, 209);
  list.SetItemHeight(16);
  // Shown so that grab paints through the delegates.
  list.show();
  QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_FALSE(IsKeyColour(image.pixel(x, y))) << x << "," << y;

  for (int row = 0; row < list.count(); ++row) {
    SCOPED_TRACE(row);
    QRect r = list.visualItemRect(list.item(row));
    int firstDark = -1;
    // Columns are scanned left to right for the first pixel darker than grey 40. That is taken as
    // the bitmap's left outline.
    for (int x = r.left(); x <= r.right() && firstDark < 0; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (qGray(image.pixel(x, y)) < 40) {
          firstDark = x;
          break;
        }
    EXPECT_EQ(firstDark - r.left(), list.Logic().BitmapIndent(row));
  }

  TDriveComboBox drives;
  drives.resize(241, 19);
  drives.show();
  QImage combo = drives.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int dark = 0;
  for (int y = 0; y < combo.height(); ++y)
    for (int x = 0; x < combo.width(); ++x) {
      ASSERT_FALSE(IsKeyColour(combo.pixel(x, y)));
      dark += qGray(combo.pixel(x, y)) < 40;
    }
  // Counting pixels darker than grey 40 checks that paintEvent drew the entry into the edit field.
  EXPECT_GT(dark, 10);  // the bitmap and the text were drawn
}

}  // namespace
