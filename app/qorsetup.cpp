// Program start: the application object, the setup window, the location dialog, the loop.
#include <QApplication>

#include "app/dmain.h"
#include "app/dselectpfad.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Tfmain fmain;
  Tfselectpfad fselectpfad;
  fmain.show();
  return app.exec();
}
