// Program start: the application object, the two windows, then the message loop until the
// setup window closes. No argument is read but the program's own path.
#include "app/Application.h"
#include "app/Startup.h"
#include "app/dmain.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  InstallFontSubstitutes();
  TWindows windows;
  if (int code = CreateWindows(windows)) return code;
  windows.fmain->show();
  return app.exec();
}
