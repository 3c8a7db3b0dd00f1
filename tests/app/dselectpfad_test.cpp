// The location dialog behind "..." of the setup window, opened modally on the offscreen
// platform over a temporary tree: its layout, what "OK", "Abbrechen" and the close box do
// to the path field, the folder the directory list puts into the edit, and the keys: arrows
// and Enter in the lists, Enter that presses no button, Esc that leaves as "Abbrechen".
#include "app/dselectpfad.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/Application.h"
#include "app/dmain.h"
#include "support/QtTestApp.h"
#include "ui/FileCtrlFixture.h"
#include "ui_fmain.h"
#include "ui_fselectpfad.h"

using filetest::MountLine;
using filetest::TempTree;

namespace {

// Members are built in declaration order: tree, then ops (whose mount lines need tree.Root()),
// then scoped. Reordering them would hand ops an unbuilt tree. The root and the tree are two
// mounts, so the drive list has at least two entries. The dialog starts in Daten, which has two
// subfolders. dialog is declared before fmain, so fmain, which keeps a pointer to it, is destroyed
// first.
class LocationDialogTest : public ::testing::Test {
protected:
  LocationDialogTest()
      : ops(MountLine("/", "ext4", "/dev/sda1") + MountLine(tree.Root(), "ext4", "/dev/sdb1")), scoped(ops) {
    qttest::App();
    tree.MakeDirs("Daten/Fotos");
    tree.MakeDirs("Daten/Texte");
    ops.SetCurrentDirectory(tree / "Daten");
    SetMessageBoxHook([this](const QString& kind, const QString&, const QString& text) {
      boxes.push_back((kind + ": " + text).toStdString());
    });
    dialog = std::make_unique<Tfselectpfad>();
    fmain = std::make_unique<Tfmain>();
    fmain->SetLocationDialog(dialog.get());
    // A known starting value lets each test tell whether the dialog changed the path field.
    PathField().setText(QStringLiteral("/vorher/qor.gdb"));
  }
  // The hook captures this, so it must be cleared before the object goes away.
  ~LocationDialogTest() override { SetMessageBoxHook(nullptr); }

  QLineEdit& PathField() { return *fmain->Controls().EDBPfad; }
  Ui::Tfselectpfad& Dlg() { return dialog->Controls(); }

  // "..." with the operator's actions inside the modal dialog; the dialog must be closed
  // by them.
  void Open(const std::function<void()>& act) {
    bool ran = false;
    QTimer::singleShot(0, dialog.get(), [&] {
      ran = true;
      act();
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    fmain->BPfadClick();
    EXPECT_TRUE(ran);
  }

  // The row must match exactly once. Item views take mouse input on their viewport, so the double
  // click goes there, at the centre of the row made current just before.
  void DoubleClickRow(const QString& text) {
    auto found = Dlg().Dirs->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    Dlg().Dirs->setCurrentItem(found[0]);
    QPoint at = Dlg().Dirs->visualItemRect(found[0]).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, Dlg().Dirs->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Dlg().Dirs->viewport(), &click);
  }

  // Only a key press is sent, with no release.
  static void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
  }

  TempTree tree;
  filetest::FixtureOps ops;
  filetest::ScopedOps scoped;
  std::vector<std::string> boxes;
  std::unique_ptr<Tfselectpfad> dialog;
  std::unique_ptr<Tfmain> fmain;
};

// The dialog is shown so that its layout is applied before the geometries are read. The stack adds
// up: Panel2 covers y 0 to 272 and Panel1 starts at 272. Inside Panel2, Dirs ends at 32+209=241,
// the 2-pixel Panel3 sits at 244, and EFilename starts at 248.
TEST_F(LocationDialogTest, LayoutTable) {
  struct Place {
    QWidget* widget;
    QWidget* parent;
    int x, y, w, h;
  };
  auto& d = Dlg();
  const Place places[] = {
      {d.Panel1, dialog.get(), 0, 272, 260, 41}, {d.Button1, d.Panel1, 176, 8, 75, 25},
      {d.BAbbrechen, d.Panel1, 96, 8, 75, 25},   {d.Panel2, dialog.get(), 0, 0, 260, 272},
      {d.Dirs, d.Panel2, 8, 32, 241, 209},       {d.Drive, d.Panel2, 8, 8, 241, 19},
      {d.EFilename, d.Panel2, 8, 248, 241, 21},  {d.Panel3, d.Panel2, 8, 244, 241, 2},
  };
  dialog->show();
  for (auto& p : places) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->parentWidget(), p.parent);
    EXPECT_EQ(p.widget->geometry(), QRect(p.x, p.y, p.w, p.h));
  }
  dialog->hide();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Speicherort der Datenbank"));
  EXPECT_EQ(d.Button1->text(), QStringLiteral("OK"));
  EXPECT_EQ(d.BAbbrechen->text(), QStringLiteral("Abbrechen"));
  for (QPushButton* b : {d.Button1, d.BAbbrechen}) EXPECT_FALSE(b->isDefault() || b->autoDefault());
  EXPECT_EQ(d.Dirs->ItemHeight(), 16);
  EXPECT_EQ(d.Drive->DirList(), d.Dirs);
  EXPECT_EQ(d.Drive->TextCase(), tcLowerCase);
  EXPECT_TRUE(d.EFilename->text().isEmpty());
  EXPECT_TRUE(dialog->SelectedPath.isEmpty());
  EXPECT_EQ(PathToQt(d.Dirs->DirectoryPath()), PathToQt(tree / "Daten"));

  QStringList order;
  QWidget* w = d.Button1;
  // This is the same focus walk as in the setup window test. The 40-step cap covers the dialog's
  // longer chain.
  for (int i = 0; i < 40 && order.size() < 6; ++i) {
    if (w->focusPolicy() & Qt::TabFocus) {
      if (!order.isEmpty() && w->objectName() == order.first()) break;
      order << w->objectName();
    }
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (QStringList{"Button1", "BAbbrechen", "Dirs", "Drive", "EFilename"}));
}

// With an empty edit, "OK" leaves the dialog open, so "Abbrechen" is needed to end it.
TEST_F(LocationDialogTest, OkWithAnEmptyEditDoesNothing) {
  Open([&] {
    Dlg().Button1->click();
    EXPECT_TRUE(dialog->isVisible());
    Dlg().BAbbrechen->click();
  });
  EXPECT_EQ(PathField().text(), QStringLiteral("/vorher/qor.gdb"));
}

TEST_F(LocationDialogTest, ChosenFolderGoesIntoTheEditAndThePathField) {
  Open([&] {
    DoubleClickRow(QStringLiteral("Fotos"));
    // The edit shows the chosen folder with a final slash, and "OK" appends qor.gdb to it.
    EXPECT_EQ(Dlg().EFilename->text(), PathToQt(tree / "Daten/Fotos/"));
    Dlg().Button1->click();
  });
  EXPECT_EQ(dialog->SelectedPath, PathToQt(tree / "Daten/Fotos/"));
  EXPECT_EQ(PathField().text(), PathToQt(tree / "Daten/Fotos/qor.gdb"));
  EXPECT_TRUE(boxes.empty());
}

// The current directory is set before the fresh dialog is built, so the dialog starts in /tmp. Row
// 0 is then the root. The slash rule must not double it: the result is "/qor.gdb", not
// "//qor.gdb".
TEST_F(LocationDialogTest, TheRootGivesOneSlash) {
  ops.SetCurrentDirectory("/tmp");
  Tfselectpfad fresh;
  fmain->SetLocationDialog(&fresh);
  QTimer::singleShot(0, &fresh, [&] {
    auto& d = fresh.Controls();
    d.Dirs->setCurrentRow(0);
    Key(d.Dirs, Qt::Key_Return);
    EXPECT_EQ(d.Dirs->DirectoryPath(), "/");
    EXPECT_EQ(d.EFilename->text(), QStringLiteral("/"));
    d.Button1->click();
  });
  fmain->BPfadClick();
  EXPECT_EQ(PathField().text(), QStringLiteral("/qor.gdb"));
}

TEST_F(LocationDialogTest, TypedFolderWithoutFinalSlashGetsOne) {
  Open([&] {
    Dlg().EFilename->setText(QStringLiteral("/srv/daten"));
    Dlg().Button1->click();
  });
  EXPECT_EQ(PathField().text(), QStringLiteral("/srv/daten/qor.gdb"));
}

TEST_F(LocationDialogTest, AbbrechenAfterAnEarlierOkKeepsThePathField) {
  Open([&] {
    DoubleClickRow(QStringLiteral("Texte"));
    Dlg().Button1->click();
  });
  PathField().setText(QStringLiteral("/von/hand/qor.gdb"));
  Open([&] { Dlg().BAbbrechen->click(); });
  EXPECT_TRUE(dialog->SelectedPath.isEmpty());
  EXPECT_EQ(PathField().text(), QStringLiteral("/von/hand/qor.gdb"));
}

// Unlike "Abbrechen", the close box writes the last folder chosen with "OK" back into the path
// field, overwriting the hand edit. Before any "OK" it leaves the field as it was.
TEST_F(LocationDialogTest, CloseBoxAfterAnEarlierOkSetsThePathFieldAgain) {
  Open([&] { dialog->close(); });  // first opening: nothing chosen yet
  EXPECT_EQ(PathField().text(), QStringLiteral("/vorher/qor.gdb"));

  Open([&] {
    DoubleClickRow(QStringLiteral("Texte"));
    Dlg().Button1->click();
  });
  PathField().setText(QStringLiteral("/von/hand/qor.gdb"));
  Open([&] { dialog->close(); });
  EXPECT_EQ(PathField().text(), PathToQt(tree / "Daten/Texte/qor.gdb"));
}

// The same dialog object is reused, so the directory, the edit and the drive from the previous
// "OK" are still there.
TEST_F(LocationDialogTest, KeepsItsStateBetweenOpenings) {
  Open([&] {
    DoubleClickRow(QStringLiteral("Fotos"));
    Dlg().Button1->click();
  });
  Open([&] {
    EXPECT_EQ(Dlg().Dirs->DirectoryPath(), tree / "Daten/Fotos");
    EXPECT_EQ(Dlg().EFilename->text(), PathToQt(tree / "Daten/Fotos/"));
    EXPECT_EQ(Dlg().Drive->DriveLetter(), tree.Root());
    Dlg().BAbbrechen->click();
  });
}

TEST_F(LocationDialogTest, TheKeyboardStartsAtOk) {
  Open([&] {
    EXPECT_EQ(dialog->focusWidget(), Dlg().Button1);
    dialog->close();
  });
}

// Neither button is default or auto-default, so Return and Enter in the edit, the dialog and the
// drive list close nothing.
TEST_F(LocationDialogTest, EnterPressesNoButton) {
  Open([&] {
    Dlg().EFilename->setText(QStringLiteral("/srv/daten/"));
    Key(Dlg().EFilename, Qt::Key_Return);
    Key(dialog.get(), Qt::Key_Enter);
    Key(Dlg().Drive, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->SelectedPath.isEmpty());
    dialog->close();
  });
  EXPECT_EQ(PathField().text(), QStringLiteral("/vorher/qor.gdb"));
}

// Esc leaves as "Abbrechen" does: after an earlier "OK" the path field keeps what the
// operator made of it since (the close box would set it again).
TEST_F(LocationDialogTest, EscLeavesAsAbbrechenDoes) {
  Open([&] {
    DoubleClickRow(QStringLiteral("Fotos"));
    Dlg().Button1->click();
  });
  PathField().setText(QStringLiteral("/danach/qor.gdb"));
  // Esc is tried with the focus in each list and in the edit. Every attempt must clear
  // SelectedPath and leave the hand-made path.
  for (QWidget* focus : std::initializer_list<QWidget*>{Dlg().Dirs, Dlg().EFilename, Dlg().Drive}) {
    SCOPED_TRACE(focus->objectName().toStdString());
    Open([&] { Key(focus, Qt::Key_Escape); });
    EXPECT_TRUE(dialog->SelectedPath.isEmpty());
    EXPECT_EQ(PathField().text(), QStringLiteral("/danach/qor.gdb"));
  }
}

// The lists without a pointer: arrows move the selection, Enter opens the folder selected in
// the directory list; arrows in the drive list move to another drive.
TEST_F(LocationDialogTest, ArrowsAndEnterWorkTheLists) {
  // The list starts with the current folder Daten selected. Down moves to Fotos, and Down then Up
  // returns to it, so Enter opens Fotos.
  Open([&] {
    auto& d = Dlg();
    ASSERT_EQ(d.Dirs->currentItem()->text(), QStringLiteral("Daten"));
    Key(d.Dirs, Qt::Key_Down);
    EXPECT_EQ(d.Dirs->currentItem()->text(), QStringLiteral("Fotos"));
    Key(d.Dirs, Qt::Key_Down);
    Key(d.Dirs, Qt::Key_Up);
    Key(d.Dirs, Qt::Key_Return);
    EXPECT_EQ(d.Dirs->DirectoryPath(), tree / "Daten/Fotos");
    EXPECT_EQ(d.EFilename->text(), PathToQt(tree / "Daten/Fotos/"));

    const std::string drive = d.Drive->DriveLetter();
    // The key is chosen so the index stays in range. Afterwards the directory must not start with
    // the tree root, and the edit follows it with one final slash, or just "/" at the root.
    Key(d.Drive, d.Drive->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_NE(d.Drive->DriveLetter(), drive);
    EXPECT_NE(d.Dirs->DirectoryPath().rfind(tree.Root(), 0), 0u);
    EXPECT_EQ(d.EFilename->text(), PathToQt(d.Dirs->DirectoryPath() == "/" ? "/" : d.Dirs->DirectoryPath() + "/"));
    d.BAbbrechen->click();
  });
}

TEST_F(LocationDialogTest, RefusedFolderEndsInTheErrorBox) {
  // Entering Fotos is refused, so the list stays on Daten, the edit stays empty and exactly one
  // error box is recorded.
  ops.Refused.insert(tree / "Daten/Fotos");
  Open([&] {
    DoubleClickRow(QStringLiteral("Fotos"));
    EXPECT_EQ(Dlg().Dirs->DirectoryPath(), tree / "Daten");
    EXPECT_TRUE(Dlg().EFilename->text().isEmpty());
    Dlg().BAbbrechen->click();
  });
  EXPECT_EQ(boxes, (std::vector<std::string>{"error: Dateizugriff verweigert."}));
}

}  // namespace
