// A termination request (kill, Ctrl-C, logout) ends the program as a close would, also once
// the client library has been used and has put its own signal handlers in place.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "app/Application.h"
#include "platform/Termination.h"
#include "tests/app/SetupFixture.h"

namespace {

class Termination : public SetupFixture {};

TEST_F(Termination, ClosesTheWindowAfterTheClientLibraryTookItsSignals) {
  // As at program start: before the client library is first used.
  const int wakeFd = platform::InstallTerminationHandlers();
  ASSERT_GE(wakeFd, 0);
  StartWindow(Slurp(fbtest::TemplateDatabase()));
  CloseOnTermination(wakeFd);

  // A click that reaches the server (and is refused): the client library is in use now.
  fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
  fmain->Controls().EPasswd->setText(QStringLiteral("falsch"));
  Click();
  ASSERT_EQ(boxes.size(), 1);
  ASSERT_TRUE(fmain->isVisible());
  ASSERT_FALSE(platform::TerminationRequested());

  // To the process, as kill and a logout send it: the signals are taken by a watcher thread.
  ::kill(::getpid(), SIGTERM);
  QElapsedTimer waited;
  waited.start();
  while (fmain->isVisible() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(platform::TerminationRequested());
  EXPECT_EQ(platform::TerminationSignal(), SIGTERM);
  EXPECT_FALSE(fmain->isVisible());
  // Nothing was recorded by the refused click, and the close added nothing.
  EXPECT_FALSE(IniExists());
}

}  // namespace
