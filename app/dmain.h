// The setup window: the operator's three inputs and the seed choice, "..." for the location
// dialog, and "Datenbank anlegen", which runs the whole setup (BStartClick) through the run
// that the unattended mode shares (SetupRun).
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "app/SetupRun.h"
#include "db/IBRestore.h"
#include "db/IBServices.h"
#include "db/IBUserAdmin.h"
#include "keywords/Catalogue.h"

namespace Ui {
class Tfmain;
}
class Tfselectpfad;

class Tfmain : public QWidget {
  Q_OBJECT
public:
  explicit Tfmain(QWidget* parent = nullptr);
  ~Tfmain() override;

  Ui::Tfmain& Controls() { return *ui_; }

  // The folder the program works from: the state file and the template live here. It is
  // the executable's folder; tests point it elsewhere.
  const std::string& ProgramFolder() const { return Setup.programFolder; }
  void SetProgramFolder(std::string folder) { Setup.programFolder = std::move(folder); }

  // The location dialog that "..." opens; created after this window, so linked afterwards.
  void SetLocationDialog(Tfselectpfad* dialog) { fselectpfad_ = dialog; }

  void FormCreate();
  void BStartClick();
  void BPfadClick();

  // Tells the operator at once when the state file beside the program cannot be written, so
  // that nobody types a password into a run that cannot be recorded. Runs once the window
  // shows.
  void CheckStateFile();

  // The database components the run uses; they live as long as the window.
  TIBSecurityService IBUser;
  TIBConfigService IBConf;
  TIBRestoreService IBRestore;
  TCatalogue Catalogue;
  // The run itself, over the components above.
  TSetupRun Setup;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // "Datenbank anlegen" as the operator clicks it: a busy pointer while the run blocks,
  // and clicks and keys that queued up meanwhile are dropped instead of replayed.
  void StartClicked();

  std::unique_ptr<Ui::Tfmain> ui_;
  Tfselectpfad* fselectpfad_ = nullptr;
  bool dropInput_ = false;
};
