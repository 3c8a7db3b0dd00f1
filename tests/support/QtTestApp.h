// One QApplication for a widget test program, on Qt's offscreen platform unless the test
// run provides a display of its own (scripts/test.sh runs under Xvfb).
#pragma once

#include <QApplication>

namespace qttest {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "qorsetup-test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: a QApplication torn down among other static objects at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace qttest
