// The setup window as the operator first sees it: every control where the layout puts it,
// with its caption, the password echo, the focus order, the default path and the font.
#include "app/dmain.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/Application.h"
#include "support/FbTestEnv.h"
#include "support/QtTestApp.h"
#include "ui_fmain.h"

namespace {

struct Place {
  const char* name;
  const char* parent;
  int x, y, w, h;
  const char* text;  // caption, title or initial text; nullptr where there is none
};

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
    {"BStart", "Panel2", 320, 8, 139, 25, "Datenbank anlegen"},
};

QString TextOf(QWidget* w) {
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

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
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(w->geometry(), QRect(p.x, p.y, p.w, p.h));
    if (p.text) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text));
    }
  }
}

TEST(SetupWindow, InputSettings) {
  qttest::App();
  Tfmain fmain;
  auto& c = fmain.Controls();
  EXPECT_EQ(c.EPasswd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(c.EPasswd->displayText(), QStringLiteral("*********"));
  EXPECT_TRUE(c.CSchlagworte->isChecked());
  EXPECT_EQ(c.BPfad->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(c.BStart->isDefault());
}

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

TEST(SetupWindow, FontStandsInForMsSansSerifAndHasTheUmlauts) {
  qttest::App();
  InstallFontSubstitutes();
  Tfmain fmain;
  QFontInfo info(fmain.Controls().CSchlagworte->font());
  EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans"));
  QFontMetrics metrics(fmain.font());
  for (QChar ch : QStringLiteral("äöüÄÖÜß")) EXPECT_TRUE(metrics.inFont(ch)) << int(ch.unicode());
}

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
