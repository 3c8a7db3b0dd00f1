// Program start: the application object, the setup window (the main window, created
// first), the location dialog (hidden until "..."), then the message loop until the setup
// window closes. An error while the windows are built ends the program with exit code 1.
#include <memory>

#include "app/Application.h"
#include "app/dmain.h"
#include "app/dselectpfad.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  InstallFontSubstitutes();
  std::unique_ptr<Tfmain> fmain;
  std::unique_ptr<Tfselectpfad> fselectpfad;
  try {
    fmain = std::make_unique<Tfmain>();
    fselectpfad = std::make_unique<Tfselectpfad>();
    fmain->SetLocationDialog(fselectpfad.get());
  } catch (const std::exception& e) {
    return ShowStartupFailure(e);
  }
  fmain->show();
  return app.exec();
}
