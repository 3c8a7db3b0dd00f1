// The database location dialog: drive list, directory list and an edit holding the chosen
// folder. Created once at start and reused, so it keeps its state between openings; the
// setup window shows it modally and reads SelectedPath afterwards.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class Tfselectpfad;
}

class Tfselectpfad : public QDialog {
  Q_OBJECT
public:
  explicit Tfselectpfad(QWidget* parent = nullptr);
  ~Tfselectpfad() override;

  Ui::Tfselectpfad& Controls() { return *ui_; }

  // The folder the last "OK" confirmed; empty at start and after "Abbrechen". The close
  // box leaves it as it was.
  QString SelectedPath;

  void DirsChange();
  void Button1Click();
  void BAbbrechenClick();

protected:
  // Neither button is the default button: Enter presses nothing (in the directory list it
  // opens the selected folder). Esc leaves the dialog as "Abbrechen" does, so that a
  // keyboard never changes the path field by leaving.
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<Ui::Tfselectpfad> ui_;
};
