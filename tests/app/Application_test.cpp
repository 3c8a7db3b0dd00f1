// The notice box, the error box and its "." rule, the handler wrapper and the start-up
// failure box.
#include "app/Application.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/QtTestApp.h"

namespace {

struct SeenBox {
  bool seen = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool closedByKey = false;
};

// Answers the next modal box with a key press and records what it showed; a box the key
// does not close is closed by force after two seconds so the test fails instead of hanging.
void AnswerNextBox(SeenBox& seen, Qt::Key key) {
  QTimer::singleShot(50, [&seen, key] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.seen = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    QTest::keyClick(box, key);
    QTimer::singleShot(2000, [box, &seen] {
      if (QApplication::activeModalWidget() == box) box->done(0);
      else seen.closedByKey = true;
    });
  });
}

class NoticeKeys : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(NoticeKeys, NoticeClosesWithKey) {
  qttest::App();
  SeenBox seen;
  AnswerNextBox(seen, GetParam());
  ShowNotice(QStringLiteral("Setup wurde schon ausgeführt"));
  QTest::qWait(2100);
  ASSERT_TRUE(seen.seen);
  EXPECT_TRUE(seen.closedByKey);
  EXPECT_EQ(seen.title, ApplicationTitle());
  EXPECT_EQ(seen.text, QStringLiteral("Setup wurde schon ausgeführt"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, NoticeKeys, ::testing::Values(Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space));

TEST(ErrorBox, ShowsStopIconAndFullStop) {
  qttest::App();
  SeenBox seen;
  AnswerNextBox(seen, Qt::Key_Return);
  DefaultErrorDisplay(std::runtime_error("In /x/database.ini kann nicht geschrieben werden"));
  QTest::qWait(2100);
  ASSERT_TRUE(seen.seen);
  EXPECT_TRUE(seen.closedByKey);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.title, ApplicationTitle());
  EXPECT_EQ(seen.text, QStringLiteral("In /x/database.ini kann nicht geschrieben werden."));
}

TEST(ErrorBox, FullStopRule) {
  struct Case {
    std::string message;
    QString shown;
  } cases[] = {
      {"", ""},
      {"Fehler", "Fehler."},
      {"Fehler.", "Fehler."},
      {"Fehler!", "Fehler!"},
      {"Fehler -", "Fehler -"},
      {"Fehler ", "Fehler "},
      {"Wert 7", "Wert 7."},
      {"Fehler)", "Fehler)"},
      {"Fehler/", "Fehler/."},
      {"Größe ä", QStringLiteral("Größe ä.")},
      {"Zeile 1\r\nZeile 2", "Zeile 1\nZeile 2."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorDisplayText(c.message), c.shown) << c.message;
}

TEST(ErrorBox, HandlerErrorIsShownAndTheRestSkipped) {
  qttest::App();
  QStringList shown;
  SetMessageBoxHook([&](const QString& kind, const QString&, const QString& text) { shown << kind + ":" + text; });
  bool reachedEnd = false;
  RunHandler([&] {
    throw std::runtime_error("Your user name and password are not defined");
    reachedEnd = true;
  });
  SetMessageBoxHook(nullptr);
  EXPECT_FALSE(reachedEnd);
  EXPECT_EQ(shown, QStringList{"error:Your user name and password are not defined."});
}

TEST(StartupFailure, BoxAndExitCode) {
  qttest::App();
  QString caption, text;
  SetMessageBoxHook([&](const QString&, const QString& c, const QString& t) {
    caption = c;
    text = t;
  });
  int code = ShowStartupFailure(std::runtime_error("InterBase-DLL fehlt"));
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(caption, QStringLiteral("Anwendungsfehler"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Exception std::runtime_error in Modul app_Application_test bei ")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(".\nInterBase-DLL fehlt.\n"))) << text.toStdString();
}

TEST(Title, FromExecutableName) {
  // The test program is app_Application_test: first character kept, the rest lower-cased.
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("app_application_test"));
}

}  // namespace
