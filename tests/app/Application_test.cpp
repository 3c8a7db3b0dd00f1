// The notice box, the error box and its "." rule, the handler wrapper and the start-up
// failure box.
#include "app/Application.h"

#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/QtTestApp.h"
#include "support/Scoped.h"

namespace {

struct SeenBox {
  bool seen = false;
  bool forced = false;  // the answer did not close it: the forced close did
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Answers the next modal box with `act` and records what it showed; a box that `act` does
// not close is closed by force after a while and recorded so, so the test fails instead of
// hanging. The box is looked for once the event loop runs, however long that takes.
void AnswerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> act) {
  QTimer::singleShot(50, [&seen, act] {
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.seen = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    act(box);
    QTimer::singleShot(10000, [&seen, box] {
      if (!box || !box->isVisible()) return;
      seen.forced = true;
      box->done(0);
    });
  });
}

// Runs `show` (which opens a modal box) and tells whether the answer closed it, not the
// forced close.
bool ClosedByTheAnswer(const SeenBox& seen, const std::function<void()>& show) {
  show();
  return seen.seen && !seen.forced;
}

void Press(QMessageBox* box, Qt::Key key) { QTest::keyClick(box, key); }

struct Answer {
  const char* name;
  std::function<void(QMessageBox*)> act;
  friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class NoticeAnswers : public ::testing::TestWithParam<Answer> {};

TEST_P(NoticeAnswers, NoticeCloses) {
  qttest::App();
  SeenBox seen;
  AnswerNextBox(seen, GetParam().act);
  EXPECT_TRUE(ClosedByTheAnswer(seen, [] { ShowNotice(QStringLiteral("Setup wurde schon ausgeführt")); }));
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, ApplicationTitle());
  EXPECT_EQ(seen.text, QStringLiteral("Setup wurde schon ausgeführt"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NoticeAnswers,
    ::testing::Values(Answer{"Enter", [](QMessageBox* b) { Press(b, Qt::Key_Return); }},
                      Answer{"Escape", [](QMessageBox* b) { Press(b, Qt::Key_Escape); }},
                      Answer{"OkButton",
                             [](QMessageBox* b) {
                               ASSERT_EQ(b->buttons().size(), 1);
                               EXPECT_EQ(b->buttons().first()->text(), QStringLiteral("OK"));
                               b->buttons().first()->click();
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorBox, ShowsStopIconAndFullStop) {
  qttest::App();
  SeenBox seen;
  AnswerNextBox(seen, [](QMessageBox* b) { Press(b, Qt::Key_Return); });
  EXPECT_TRUE(ClosedByTheAnswer(
      seen, [] { DefaultErrorDisplay(std::runtime_error("In /x/database.ini kann nicht geschrieben werden")); }));
  ASSERT_TRUE(seen.seen);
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
  scoped::OnExit noHook([] { SetMessageBoxHook(nullptr); });
  bool reachedEnd = false;
  RunHandler([&] {
    throw std::runtime_error("Your user name and password are not defined");
    reachedEnd = true;
  });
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
  scoped::OnExit noHook([] { SetMessageBoxHook(nullptr); });
  int code = ShowStartupFailure(std::runtime_error("InterBase-DLL fehlt"));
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
