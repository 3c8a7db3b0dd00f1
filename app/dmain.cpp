#include "app/dmain.h"

#include <QFile>

#include "app/Application.h"
#include "app/IniFiles.h"
#include "app/dselectpfad.h"
#include "platform/Executable.h"
#include "platform/FileCopy.h"
#include "ui_fmain.h"

namespace {
const char* const kSection = "MAIN";
}

std::string PathFromQt(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

Tfmain::Tfmain(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::Tfmain>()),
      programFolder_(platform::ExecutableFolder()) {
  ui_->setupUi(this);
  FitLayoutFont(this);
  connect(ui_->BStart, &QPushButton::clicked, this, [this] { RunHandler([this] { BStartClick(); }); });
  connect(ui_->BPfad, &QToolButton::clicked, this, [this] { RunHandler([this] { BPfadClick(); }); });
  FormCreate();
}

Tfmain::~Tfmain() = default;

void Tfmain::FormCreate() { ui_->EDBPfad->setText(PathToQt(programFolder_ + "db/qor.gdb")); }

void Tfmain::PlaceDatabase(const std::string& path) {
  std::string source = TemplateFileName();
  if (int err = platform::CopyFileExclusive(source, path))
    throw ESetupError("Die Datenbankvorlage " + source + " konnte nicht nach " + path +
                      " kopiert werden: " + platform::SystemErrorText(err));
}

void Tfmain::BStartClick() {
  const QString notFilled = QStringLiteral("Bitte füllen Sie alle Felder aus");
  if (ui_->EDBPfad->text().isEmpty() || ui_->EName->text().isEmpty() || ui_->EPasswd->text().isEmpty()) {
    ShowNotice(notFilled);
    return;
  }

  if (TIniFile(StateFileName()).ReadString(kSection, "RUNSETUP", "FALSE") == "TRUE") {
    ShowNotice(QStringLiteral("Setup wurde schon ausgeführt"));
    close();
    return;
  }

  std::string path = PathFromQt(ui_->EDBPfad->text());
  if (!platform::FileExists(path)) {
    PlaceDatabase(path);
    TIniFile(StateFileName()).WriteString(kSection, "DATABASE", path);
  }

  if (ServerSteps) ServerSteps();

  TIniFile(StateFileName()).WriteString(kSection, "RUNSETUP", "TRUE");
  close();
}

void Tfmain::BPfadClick() {
  if (!fselectpfad_) return;
  fselectpfad_->exec();
  QString selected = fselectpfad_->SelectedPath;
  if (selected.isEmpty()) return;
  if (!selected.endsWith('/')) selected += '/';
  ui_->EDBPfad->setText(selected + QStringLiteral("qor.gdb"));
}
