#include "app/dselectpfad.h"

Tfselectpfad::Tfselectpfad(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Speicherort der Datenbank"));
}
