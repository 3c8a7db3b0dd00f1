// The database location dialog: drive list, directory list and an edit holding the chosen
// folder. Created once at start and reused, so it keeps its state between openings.
#pragma once

#include <QDialog>
#include <QString>

class Tfselectpfad : public QDialog {
  Q_OBJECT
public:
  explicit Tfselectpfad(QWidget* parent = nullptr);

  // The folder the last "OK" confirmed; empty at start and after "Abbrechen".
  QString SelectedPath;
};
