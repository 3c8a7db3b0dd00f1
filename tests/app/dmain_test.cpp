// The setup window as the operator first sees it: every control where the layout puts it,
// with its caption, the password echo, the focus order, the default path and the font; what
// a screen reader hears of each control and of the status line, and the keys that work it.
#include "app/dmain.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/dselectpfad.h"
#include "ui_fselectpfad.h"
#include "support/FbTestEnv.h"
#include "support/QtTestApp.h"
#include "ui_fmain.h"

namespace {

// One expected control: its object name, the object name of its direct parent, its geometry in
// that parent's coordinates, and the text TextOf must return for it.
struct Place {
  const char* name;
  const char* parent;
  int x, y, w, h;
  const char* text;  // caption, title or initial text; nullptr where there is none
};

// Coordinates are relative to the listed parent, so nesting adds up: EName at (8,40) in GroupBox2,
// which is at (0,0) in Panel1, which is at (0,57) in the window, starts at (8,97) on the window.
const Place kLayout[] = {
    {"GroupBox1", "fmain", 0, 0, 464, 57, "Speicherort der Datenbank"},
    {"EDBPfad", "GroupBox1", 8, 24, 401, 21, nullptr},
    {"BPfad", "GroupBox1", 416, 24, 41, 22, "..."},
    {"Panel1", "fmain", 0, 57, 464, 120, nullptr},
    {"GroupBox2", "Panel1", 0, 0, 217, 120, "Administratorlogin der Firebird-Datenbank"},
    {"Label1", "GroupBox2", 8, 24, 31, 13, "Name:"},
    {"EName", "GroupBox2", 8, 40, 193, 21, "kuigrk"},
    {"Label2", "GroupBox2", 8, 72, 46, 13, "Passwort:"},
    {"EPasswd", "GroupBox2", 8, 88, 193, 21, "feldmauer"},
    {"CSchlagworte", "Panel1", 224, 8, 233, 17, "Schlagworte vorinitalisieren"},
    {"Panel2", "fmain", 0, 181, 464, 41, nullptr},
    {"LStatus", "Panel2", 8, 12, 305, 17, ""},
    {"BStart", "Panel2", 320, 8, 139, 25, "Datenbank anlegen"},
};

// Group boxes and line edits are checked before the generic button and label casts, so a check box
// or tool button falls through to QAbstractButton::text. Any other widget, such as a panel, gives
// an empty string.
QString TextOf(QWidget* w) {
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// The window's title, object name, size and position are checked first. After that, each row is
// checked. ASSERT_NE ends the test at the first name that is not found, and SCOPED_TRACE marks
// every failure with the row's name.
TEST(SetupWindow, LayoutTable) {
  qttest::App();
  Tfmain fmain;
  EXPECT_EQ(fmain.windowTitle(), QStringLiteral("QOR-Setup"));
  EXPECT_EQ(fmain.objectName(), QStringLiteral("fmain"));
  EXPECT_EQ(fmain.size(), QSize(464, 222));
  EXPECT_EQ(fmain.pos(), QPoint(163, 101));
  for (const Place& p : kLayout) {
    SCOPED_TRACE(p.name);
    auto* w = fmain.findChild<QWidget*>(p.name);
    ASSERT_NE(w, nullptr);
    // The direct parent is compared, so a control moved into another container fails here even if
    // its numbers still match.
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(w->geometry(), QRect(p.x, p.y, p.w, p.h));
    // Rows with nullptr text are only placed, not read. LStatus has "" and so must start empty.
    // EDBPfad's text depends on where the executable is and is checked in its own test.
    if (p.text) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text));
    }
  }
}

// The password field must echo one mask character for each character of its initial text: nine
// here.
TEST(SetupWindow, InputSettings) {
  qttest::App();
  Tfmain fmain;
  auto& c = fmain.Controls();
  EXPECT_EQ(c.EPasswd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(c.EPasswd->displayText(), QStringLiteral("*********"));
  EXPECT_TRUE(c.CSchlagworte->isChecked());
  // With NoFocus, Tab skips the "..." button. The keyboard reaches it through F4, which is checked
  // in the keyboard test.
  EXPECT_EQ(c.BPfad->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(c.BStart->isDefault());
}

// The walk starts at EDBPfad and follows nextInFocusChain. It keeps only widgets that take Tab
// focus and stops on coming back to the first one. The caps of 20 steps and 6 names end the walk
// if the chain never comes back, and a sixth name makes the comparison fail.
TEST(SetupWindow, TabOrder) {
  qttest::App();
  Tfmain fmain;
  QStringList order;
  QWidget* w = fmain.Controls().EDBPfad;
  for (int i = 0; i < 20 && order.size() < 6; ++i) {
    if (w->focusPolicy() & Qt::TabFocus) {
      if (!order.isEmpty() && w->objectName() == order.first()) break;
      order << w->objectName();
    }
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (QStringList{"EDBPfad", "EName", "EPasswd", "CSchlagworte", "BStart"}));
}

// The working directory is changed to an empty temporary folder only while the window is
// constructed, so a default path taken from the working directory would point there. It is
// restored before any check runs. The expected value is the canonical build folder plus
// /db/qor.gdb.
TEST(SetupWindow, DefaultPathIsBesideTheExecutableWhateverTheWorkingDirectory) {
  qttest::App();
  fbtest::TempDir elsewhere;
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  Tfmain fmain;
  std::filesystem::current_path(before);
  std::string expected = std::filesystem::canonical(QOR_TEST_BINARY_DIR).string() + "/db/qor.gdb";
  EXPECT_EQ(fmain.Controls().EDBPfad->text().toStdString(), expected);
}

// The substitutes must be installed before the window is built so that its controls resolve to the
// substitute family. Each umlaut and ß is checked on its own, and a failure prints its code point.
TEST(SetupWindow, FontStandsInForMsSansSerifAndHasTheUmlauts) {
  qttest::App();
  InstallFontSubstitutes();
  Tfmain fmain;
  QFontInfo info(fmain.Controls().CSchlagworte->font());
  EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans"));
  QFontMetrics metrics(fmain.font());
  for (QChar ch : QStringLiteral("äöüÄÖÜß")) EXPECT_TRUE(metrics.inFont(ch)) << int(ch.unicode());
}

// A label may fill its width exactly, while a button's caption must be strictly narrower than the
// button.
TEST(SetupWindow, EveryCaptionFitsItsControl) {
  qttest::App();
  InstallFontSubstitutes();
  Tfmain fmain;
  for (auto* label : fmain.findChildren<QLabel*>()) {
    QFontMetrics m(label->font());
    EXPECT_LE(m.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
  }
  for (auto* button : fmain.findChildren<QAbstractButton*>()) {
    QFontMetrics m(button->font());
    EXPECT_LT(m.horizontalAdvance(button->text()), button->width()) << button->objectName().toStdString();
  }
}

}  // namespace

namespace {

// After construction only the user name and the action of IBUser remain. Loading is false, so
// loading has finished, and Active is false.
TEST(SetupWindow, TheSecurityServiceKeepsOnlyItsUserNameAndActionFromTheLayout) {
  qttest::App();
  Tfmain fmain;
  EXPECT_EQ(fmain.IBUser.UserName(), "QOR");
  EXPECT_EQ(fmain.IBUser.SecurityAction(), TSecurityAction::ActionAddUser);
  // The stored password and ids are dropped when loading ends: they never reach a server.
  EXPECT_EQ(fmain.IBUser.Password(), "");
  EXPECT_EQ(fmain.IBUser.ModifiedFields(), 0u);
  EXPECT_FALSE(fmain.IBUser.Loading());
  EXPECT_FALSE(fmain.IBUser.Active());
}

}  // namespace

namespace {

// The loops below dereference the result without a null check once the table has shown that the
// interface exists.
QAccessibleInterface* Spoken(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Each edit field is expected to be spoken with the name of its group box or caption label, and
// LStatus with an empty name while idle.
TEST(SetupWindowAccessibility, EveryControlHasASpokenNameAndRole) {
  qttest::App();
  Tfmain fmain;
  struct Expected {
    const char* object;
    QAccessible::Role role;
    const char* name;
  };
  const Expected controls[] = {
      {"GroupBox1", QAccessible::Grouping, "Speicherort der Datenbank"},
      {"EDBPfad", QAccessible::EditableText, "Speicherort der Datenbank"},
      {"BPfad", QAccessible::Button, "Speicherort wählen"},
      {"GroupBox2", QAccessible::Grouping, "Administratorlogin der Firebird-Datenbank"},
      {"Label1", QAccessible::StaticText, "Name:"},
      {"EName", QAccessible::EditableText, "Name:"},
      {"Label2", QAccessible::StaticText, "Passwort:"},
      {"EPasswd", QAccessible::EditableText, "Passwort:"},
      {"CSchlagworte", QAccessible::CheckBox, "Schlagworte vorinitalisieren"},
      {"LStatus", QAccessible::StatusBar, ""},
      {"BStart", QAccessible::Button, "Datenbank anlegen"},
  };
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.object);
    auto* widget = fmain.findChild<QWidget*>(e.object);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = Spoken(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), e.role);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(e.name));
  }
  // Whatever takes the keyboard or can be pressed has a name, controls added later included.
  for (QWidget* w : fmain.findChildren<QWidget*>()) {
    // A widget is included if it takes Tab focus or is any button, so BPfad, which has NoFocus, is
    // still checked. This loop also covers controls that are not in the table above.
    if (!(w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractButton*>(w)) continue;
    EXPECT_FALSE(Spoken(w)->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
  }
  // The fields are labelled by their captions, and the password is never read out.
  auto& c = fmain.Controls();
  // A field counts as labelled when any of its Label relations points back to the caption widget's
  // own object.
  for (auto [label, field] : {std::pair<QWidget*, QWidget*>{c.Label1, c.EName}, {c.Label2, c.EPasswd}}) {
    bool labelled = false;
    for (const auto& [other, relation] : Spoken(field)->relations(QAccessible::Label))
      labelled = labelled || other->object() == label;
    EXPECT_TRUE(labelled) << field->objectName().toStdString();
  }
  QAccessibleInterface* password = Spoken(c.EPasswd);
  // The value is checked not to contain the initial password text, in addition to the passwordEdit
  // state flag.
  EXPECT_TRUE(password->state().passwordEdit);
  EXPECT_FALSE(password->text(QAccessible::Value).contains(QStringLiteral("feldmauer")));
  // The key that opens the location dialog is told with the button and the field.
  QAccessibleActionInterface* press = Spoken(c.BPfad)->actionInterface();
  ASSERT_NE(press, nullptr);
  // F4 is announced both on the button's press action and in the path field's description, because
  // the field holds the focus when the key is used.
  EXPECT_EQ(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{"F4"});
  EXPECT_TRUE(Spoken(c.EDBPfad)->text(QAccessible::Description).contains(QStringLiteral("F4")));
}

// The dialog is never shown, so the generic loop below uses isVisibleTo to skip controls that
// would stay hidden.
TEST(SetupWindowAccessibility, TheLocationDialogsControlsHaveSpokenNames) {
  qttest::App();
  Tfselectpfad dialog;
  struct Expected {
    const char* object;
    QAccessible::Role role;
    const char* name;
  };
  const Expected controls[] = {
      {"Button1", QAccessible::Button, "OK"},
      {"BAbbrechen", QAccessible::Button, "Abbrechen"},
      {"Dirs", QAccessible::List, "Ordner"},
      {"EFilename", QAccessible::EditableText, "Gewählter Ordner"},
  };
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.object);
    auto* widget = dialog.findChild<QWidget*>(e.object);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(Spoken(widget)->role(), e.role);
    EXPECT_EQ(Spoken(widget)->text(QAccessible::Name), QString::fromUtf8(e.name));
  }
  // A combo box is named by the entry it shows (so Qt has it on this platform); what it is
  // for comes with its description.
  QAccessibleInterface* drive = Spoken(dialog.Controls().Drive);
  EXPECT_EQ(drive->role(), QAccessible::ComboBox);
  // The combo box's spoken name follows its current entry, so only its description is compared
  // with a fixed text.
  EXPECT_EQ(drive->text(QAccessible::Name), dialog.Controls().Drive->currentText());
  EXPECT_FALSE(drive->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(drive->text(QAccessible::Description), QStringLiteral("Laufwerk"));
  auto& d = dialog.Controls();
  // These five controls are required to take Tab focus explicitly, so the spoken-name loop below
  // cannot skip them.
  for (QWidget* w : std::initializer_list<QWidget*>{d.Button1, d.BAbbrechen, d.Dirs, d.Drive, d.EFilename})
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&dialog)) continue;
    EXPECT_FALSE(Spoken(w)->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
  }
}

// What a screen reader reads of the status line: the line's name, and the description of the
// button that started the run (where the focus is), both the whole text even where the line
// shows it shortened; both empty again when idle.
TEST(SetupWindowAccessibility, TheStatusLineIsReadWholeFromTheLineAndTheButton) {
  // The second line is wider than LStatus, so it shows how shortening works. The shown text keeps
  // the first 16 characters and ends with "kopiert.", so the cut falls in the middle. The spoken
  // name and BStart's description still carry the whole line.
  qttest::App();
  Tfmain fmain;
  auto& c = fmain.Controls();
  const QString lines[] = {
      QStringLiteral("Schlagworte werden eingetragen: 3 von 68"),
      QStringLiteral("Datenbankvorlage nach /srv/ein/sehr/langer/ordner/mit/vielen/teilen/und/noch/mehr/teilen/db/"
                     "qor.gdb kopiert."),
  };
  for (const QString& line : lines) {
    fmain.SetStatus(line);
    EXPECT_LE(c.LStatus->fontMetrics().horizontalAdvance(c.LStatus->text()), c.LStatus->width());
    EXPECT_TRUE(line.startsWith(c.LStatus->text().left(16)));
    EXPECT_EQ(Spoken(c.LStatus)->text(QAccessible::Name), line);
    EXPECT_EQ(Spoken(c.BStart)->text(QAccessible::Description), line);
  }
  EXPECT_NE(c.LStatus->text(), lines[1]);  // shortened on screen
  EXPECT_TRUE(c.LStatus->text().endsWith(QStringLiteral("kopiert.")));
  // An empty status clears the shown text, the spoken name and the button's description together.
  fmain.SetStatus({});
  EXPECT_TRUE(c.LStatus->text().isEmpty());
  EXPECT_TRUE(Spoken(c.LStatus)->text(QAccessible::Name).isEmpty());
  EXPECT_TRUE(Spoken(c.BStart)->text(QAccessible::Description).isEmpty());
}

TEST(SetupWindowKeyboard, SpaceTicksTheBoxAndPressesTheButtonF4OpensTheLocationDialog) {
  qttest::App();
  Tfmain fmain;
  Tfselectpfad dialog;
  fmain.SetLocationDialog(&dialog);
  QStringList boxes;
  // The hook records each message box as "kind:text" instead of showing it.
  SetMessageBoxHook([&](const QString& kind, const QString&, const QString& text) { boxes << kind + ":" + text; });
  auto& c = fmain.Controls();
  fmain.show();
  // Key clicks reach a widget only in an active window, so the test waits up to 30 seconds for
  // activation.
  QApplication::setActiveWindow(&fmain);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&fmain, 30000));

  c.CSchlagworte->setFocus();
  QTest::keyClick(c.CSchlagworte, Qt::Key_Space);
  EXPECT_FALSE(c.CSchlagworte->isChecked());
  QTest::keyClick(c.CSchlagworte, Qt::Key_Space);
  EXPECT_TRUE(c.CSchlagworte->isChecked());

  // The shortcut presses "..." as a click would (after the button's short press look).
  bool opened = false;
  // BPfad opens the dialog modally, so keyClick does not return until the dialog closes. A 10 ms
  // timer polls from inside that loop, notes that the dialog appeared, stops itself and sends Esc
  // to close it.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
    if (!dialog.isVisible()) return;
    opened = true;
    watch.stop();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  watch.start(10);
  c.EDBPfad->setFocus();
  QTest::keyClick(c.EDBPfad, Qt::Key_F4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened && !dialog.isVisible(); }, 30000));

  // With a field empty, Space on the button runs BStartClick, which only asks for it.
  c.EName->clear();
  c.BStart->setFocus();
  QTest::keyClick(c.BStart, Qt::Key_Space);
  EXPECT_EQ(boxes, QStringList{"notice:Bitte füllen Sie alle Felder aus"});
  SetMessageBoxHook(nullptr);
}

}  // namespace
