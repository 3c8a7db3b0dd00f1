// The setup window's layout when the window is resized: GroupBox1 and Panel1 keep to the top
// edge (full width, their own height), GroupBox2 to the left edge of Panel1 (its own width,
// Panel1's height), Panel2 to the bottom edge (full width, its own height); every other
// control keeps its place in its parent. The first size is the window's own.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/dmain.h"
#include "support/QtTestApp.h"
#include "ui_fmain.h"

namespace {

TEST(SetupWindowLayout, ControlsFollowTheEdgesTheyAreAlignedTo) {
  qttest::App();
  Tfmain fmain;
  auto& c = fmain.Controls();
  fmain.show();
  const QSize sizes[] = {{464, 222}, {700, 222}, {464, 400}, {900, 640}, {300, 230}, {464, 222}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    fmain.resize(size);
    QApplication::processEvents();
    ASSERT_EQ(fmain.size(), size);
    const int w = size.width(), h = size.height();
    EXPECT_EQ(c.GroupBox1->geometry(), QRect(0, 0, w, 57));
    EXPECT_EQ(c.Panel1->geometry(), QRect(0, 57, w, 120));
    EXPECT_EQ(c.GroupBox2->geometry(), QRect(0, 0, 217, 120));
    EXPECT_EQ(c.Panel2->geometry(), QRect(0, h - 41, w, 41));
    EXPECT_EQ(c.EDBPfad->geometry(), QRect(8, 24, 401, 21));
    EXPECT_EQ(c.BPfad->geometry(), QRect(416, 24, 41, 22));
    EXPECT_EQ(c.EName->geometry(), QRect(8, 40, 193, 21));
    EXPECT_EQ(c.EPasswd->geometry(), QRect(8, 88, 193, 21));
    EXPECT_EQ(c.CSchlagworte->geometry(), QRect(224, 8, 233, 17));
    EXPECT_EQ(c.LStatus->geometry(), QRect(8, 12, 305, 17));
    EXPECT_EQ(c.BStart->geometry(), QRect(320, 8, 139, 25));
  }
}

}  // namespace
