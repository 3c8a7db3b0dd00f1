// The setup window: the operator's three inputs and the seed choice, "..." for the location
// dialog, and "Datenbank anlegen", which runs the whole setup (BStartClick) through the run
// that the unattended mode shares (SetupRun).
//
// A run blocks the window thread for each server call, but between calls the window stays
// alive: after every client-library call it paints and hears its close box, while input is
// dropped, and the status line beside the button says what the run is doing. Closing the
// window during a run only asks the run to stop; the run ends at its next stop check and
// the window closes then.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "app/SetupRun.h"
#include "db/IBIntf.h"
#include "db/IBRestore.h"
#include "db/IBServices.h"
#include "db/IBUserAdmin.h"
#include "keywords/Catalogue.h"

namespace Ui {
class Tfmain;
}
class Tfselectpfad;

class Tfmain : public QWidget, private TClientCallObserver {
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
  // --allow-insecure-server on the command line: the operator's word that a server over the
  // network may talk in the clear or log in the legacy way.
  void SetAllowInsecureServer(bool allow) { allowInsecureServer_ = allow; }

  void FormCreate();
  void BStartClick();
  void BPfadClick();

  // The status line: the step of the run, or the count of keywords entered; empty when idle.
  // Screen readers hear it as the line's name and as the description of the focused button.
  void SetStatus(const QString& text);
  bool Running() const { return running_; }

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
  void closeEvent(QCloseEvent* event) override;

private:
  class TRunScope;

  // Between two client-library calls of a run: paint, and take a close request.
  void AfterClientCall() noexcept override;
  void KeepAlive();

  // "Datenbank anlegen" as the operator clicks it: a busy pointer while the run blocks,
  // and clicks and keys that arrive meanwhile are dropped instead of replayed.
  void StartClicked();

  std::unique_ptr<Ui::Tfmain> ui_;
  Tfselectpfad* fselectpfad_ = nullptr;
  bool allowInsecureServer_ = false;
  bool dropInput_ = false;
  // A run is under way (BStartClick inside Setup.Run); no second one starts meanwhile.
  bool running_ = false;
  // The operator closed the window during the run: the run stops at its next check.
  bool closeRequested_ = false;
  // Inside KeepAlive: its events are not to start another round of it.
  bool keepingAlive_ = false;
};
