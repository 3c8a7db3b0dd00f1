// Both windows at double scale (QT_SCALE_FACTOR=2), as on a high-resolution screen or for an
// operator who needs large print: every caption still fits its control. With
// QOR_SCREENSHOT_DIR set, the windows are also saved there as pictures to look at.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/dmain.h"
#include "app/dselectpfad.h"
#include "support/QtTestApp.h"

namespace {

void ExpectCaptionsFit(QWidget& window) {
  for (auto* label : window.findChildren<QLabel*>()) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
  for (auto* button : window.findChildren<QAbstractButton*>()) {
    // A check box needs room for its box as well as its text.
    if (qobject_cast<QCheckBox*>(button)) {
      EXPECT_LE(button->sizeHint().width(), button->width()) << button->objectName().toStdString();
    } else {
      EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
          << button->objectName().toStdString();
    }
  }
  // A group box's title ends inside the box, where the style puts it.
  for (auto* group : window.findChildren<QGroupBox*>()) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    EXPECT_GE(title.width(), group->fontMetrics().horizontalAdvance(group->title()))
        << group->objectName().toStdString();
    EXPECT_LE(title.right(), group->width() - 1) << group->objectName().toStdString();
  }
}

void SaveScreenshot(QWidget& window) {
  const QString folder = qEnvironmentVariable("QOR_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  EXPECT_TRUE(window.grab().save(QDir(folder).filePath(window.objectName() + QStringLiteral(".png"))));
}

TEST(DoubleScale, EveryCaptionFitsInBothWindows) {
  qputenv("QT_SCALE_FACTOR", "2");
  qttest::App();
  InstallFontSubstitutes();
  Tfmain fmain;
  Tfselectpfad dialog;
  fmain.SetStatus(QStringLiteral("Schlagworte werden eingetragen: 68 von 68"));
  for (QWidget* window : {static_cast<QWidget*>(&fmain), static_cast<QWidget*>(&dialog)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->devicePixelRatio(), 2.0);
    ExpectCaptionsFit(*window);
    SaveScreenshot(*window);
    window->hide();
  }
}

}  // namespace
