// Start-up: both windows are built and linked; without the client library the program
// shows the "Anwendungsfehler" box and ends with exit code 1.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/dmain.h"
#include "app/dselectpfad.h"
#include "db/IBIntf.h"
#include "support/QtTestApp.h"
#include "support/Scoped.h"

namespace {

TEST(Startup, BuildsBothWindows) {
  qttest::App();
  TWindows windows;
  ASSERT_EQ(CreateWindows(windows), 0);
  ASSERT_TRUE(windows.fmain);
  ASSERT_TRUE(windows.fselectpfad);
  EXPECT_FALSE(windows.fselectpfad->isVisible());
}

TEST(Startup, MissingClientLibraryEndsWithTheApplicationErrorBox) {
  qttest::App();
  // Each test runs in a process of its own, so the library is not loaded yet.
  SetClientLibraryFile("/nonexistent/libfbclient.so.2");
  scoped::OnExit defaultLibrary([] { SetClientLibraryFile(""); });
  QString caption, text;
  SetMessageBoxHook([&](const QString&, const QString& c, const QString& t) {
    caption = c;
    text = t;
  });
  scoped::OnExit noHook([] { SetMessageBoxHook(nullptr); });
  TWindows windows;
  int code = CreateWindows(windows);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(windows.fmain);
  EXPECT_EQ(caption, QStringLiteral("Anwendungsfehler"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Exception EIBClientError in Modul app_Startup_test bei ")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(
      QStringLiteral(".\nInterBase-DLL /nonexistent/libfbclient.so.2 wurde im Pfad nicht gefunden.\n")))
      << text.toStdString();
}

}  // namespace
