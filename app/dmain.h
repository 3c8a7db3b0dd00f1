// The setup window: the operator's three inputs and the seed choice, "..." for the location
// dialog, and "Datenbank anlegen", which runs the whole setup (BStartClick).
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "db/IBServices.h"
#include "db/IBUserAdmin.h"
#include "db/IBUtils.h"
#include "keywords/Catalogue.h"

namespace Ui {
class Tfmain;
}
class Tfselectpfad;

// A setup step that failed on the file side (the template could not be placed).
class ESetupError : public Exception {
public:
  using Exception::Exception;
};

class Tfmain : public QWidget {
  Q_OBJECT
public:
  explicit Tfmain(QWidget* parent = nullptr);
  ~Tfmain() override;

  Ui::Tfmain& Controls() { return *ui_; }

  // The folder the program works from: the state file and the template live here. It is
  // the executable's folder; tests point it elsewhere.
  const std::string& ProgramFolder() const { return programFolder_; }
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  std::string StateFileName() const { return programFolder_ + "database.ini"; }
  std::string TemplateFileName() const { return programFolder_ + "db/emtpy.gdb"; }

  // The location dialog that "..." opens; created after this window, so linked afterwards.
  void SetLocationDialog(Tfselectpfad* dialog) { fselectpfad_ = dialog; }

  void FormCreate();
  void BStartClick();
  void BPfadClick();

  // The server steps of a run: make sure the server user QOR exists, then seed the
  // catalogue when asked to. Tests may put other steps in their place.
  std::function<void()> ServerSteps;
  void RunServerSteps();

  // The database components the run uses; they live as long as the window.
  TIBSecurityService IBUser;
  TIBConfigService IBConf;
  TCatalogue Catalogue;

private:
  void PlaceDatabase(const std::string& path);

  std::unique_ptr<Ui::Tfmain> ui_;
  Tfselectpfad* fselectpfad_ = nullptr;
  std::string programFolder_;
};

// The file system's bytes for a path typed into a window, and back.
std::string PathFromQt(const QString& text);
QString PathToQt(const std::string& path);
