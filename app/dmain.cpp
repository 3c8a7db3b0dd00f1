#include "app/dmain.h"

#include <QFile>

#include "app/Application.h"
#include "app/IniFiles.h"
#include "app/Win1252.h"
#include "app/dselectpfad.h"
#include "platform/Executable.h"
#include "platform/FileCopy.h"
#include "ui_fmain.h"

namespace {
const char* const kSection = "MAIN";
constexpr const char* kAppUser = TCatalogue::kAppUser;
constexpr const char* kAppPassword = TCatalogue::kAppPassword;
}

std::string PathFromQt(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

Tfmain::Tfmain(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::Tfmain>()),
      programFolder_(platform::ExecutableFolder()) {
  ui_->setupUi(this);
  FitLayoutFont(this);
  move(163, 101);  // the layout's screen position; uic applies only the size

  // The local server, always over the loopback: on this platform a service name without a
  // host would open an in-process engine instead.
  for (TIBCustomService* service : {static_cast<TIBCustomService*>(&IBUser), static_cast<TIBCustomService*>(&IBConf)}) {
    service->SetServerName("localhost");
    service->SetProtocol(TProtocol::TCP);
    service->SetLoginPrompt(false);
    service->SetTraceFlags(0);
  }
  IBUser.SetSecurityAction(TSecurityAction::ActionAddUser);
  IBUser.SetUserName(kAppUser);
  IBUser.SetUserID(0);
  IBUser.SetGroupID(0);
  IBUser.SetPassword(kAppPassword);
  ServerSteps = [this] { RunServerSteps(); };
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

void Tfmain::RunServerSteps() {
  // The login of an earlier click goes: a service login that carries two different names
  // is refused by the server ("Different logins in connect and attach packets"), so an
  // operator who corrected the name could never log in without restarting.
  for (const char* name : {"user_name", "password"})
    for (int i; (i = IBUser.Params().IndexOfName(name)) >= 0;) IBUser.Params().Delete(i);
  IBUser.Params().Add("user_name=" + ToWin1252(ui_->EName->text()));
  IBUser.Params().Add("password=" + ToWin1252(ui_->EPasswd->text()));
  IBUser.SetActive(true);
  try {
    IBUser.ListUsers();
    bool present = false;
    for (int i = 0; i < IBUser.UserCount(); ++i)
      if (IBUser.UserEntry(i)->UserName == kAppUser) present = true;
    if (!present) {
      IBUser.SetUserName(kAppUser);
      IBUser.SetPassword(kAppPassword);
      IBUser.AddUserAccount();
    }
  } catch (...) {
    // Log out before the error goes on: a service left attached refuses the next click's
    // login lines, and the operator could not try again without restarting.
    try {
      IBUser.SetActive(false);
    } catch (...) {
    }
    throw;
  }
  IBUser.SetActive(false);

  if (ui_->CSchlagworte->isChecked()) Catalogue.SeedKeywords(PathFromQt(ui_->EDBPfad->text()));
}

void Tfmain::BPfadClick() {
  if (!fselectpfad_) return;
  fselectpfad_->exec();
  QString selected = fselectpfad_->SelectedPath;
  if (selected.isEmpty()) return;
  if (!selected.endsWith('/')) selected += '/';
  ui_->EDBPfad->setText(selected + QStringLiteral("qor.gdb"));
}
