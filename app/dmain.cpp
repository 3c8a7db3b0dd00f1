// The setup window's construction, its handlers, and what the operator sees of a run: the
// notices, the busy pointer, and input that arrives while the run blocks the window.
#include "app/dmain.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "app/Application.h"
#include "app/dselectpfad.h"
#include "platform/Executable.h"
#include "platform/Termination.h"
#include "ui_fmain.h"

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}

// The busy pointer for as long as it lives. It reaches the screen before the run blocks.
class TBusyPointer {
public:
  TBusyPointer() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::sync();
  }
  ~TBusyPointer() { QApplication::restoreOverrideCursor(); }
  TBusyPointer(const TBusyPointer&) = delete;
  TBusyPointer& operator=(const TBusyPointer&) = delete;
};

}  // namespace

Tfmain::Tfmain(QWidget* parent)
    : QWidget(parent), Setup(IBUser, IBRestore, Catalogue), ui_(std::make_unique<Ui::Tfmain>()) {
  Setup.programFolder = platform::ExecutableFolder();
  ui_->setupUi(this);
  FitLayoutFont(this);
  move(163, 101);  // the layout's screen position; uic applies only the size

  for (TIBCustomService* service : {static_cast<TIBCustomService*>(&IBUser), static_cast<TIBCustomService*>(&IBConf),
                                    static_cast<TIBCustomService*>(&IBRestore)})
    UseLocalServer(*service);
  // The window's stored values, as they are loaded: when loading ends, the security service
  // keeps only the user name and the action (the password and the ids never go out).
  IBUser.BeginLoading();
  IBUser.SetSecurityAction(TSecurityAction::ActionAddUser);
  IBUser.SetUserName(TCatalogue::kAppUser);
  IBUser.SetUserID(0);
  IBUser.SetGroupID(0);
  IBUser.SetPassword(TCatalogue::kAppPassword);
  IBUser.Loaded();
  Setup.StopRequested = [] { return platform::TerminationRequested(); };
  connect(ui_->BStart, &QPushButton::clicked, this, [this] { StartClicked(); });
  connect(ui_->BPfad, &QToolButton::clicked, this, [this] { RunHandler([this] { BPfadClick(); }); });
  qApp->installEventFilter(this);
  FormCreate();
}

Tfmain::~Tfmain() = default;

void Tfmain::FormCreate() { ui_->EDBPfad->setText(PathToQt(Setup.DefaultDatabase())); }

void Tfmain::CheckStateFile() {
  if (!Setup.StateFileWritable()) ShowNotice(QString::fromStdString(Setup.StateFileNotWritableNotice()));
}

void Tfmain::BStartClick() {
  if (ui_->EDBPfad->text().isEmpty() || ui_->EName->text().isEmpty() || ui_->EPasswd->text().isEmpty()) {
    ShowNotice(QStringLiteral("Bitte füllen Sie alle Felder aus"));
    return;
  }

  TSetupInput input;
  input.database = PathFromQt(ui_->EDBPfad->text());
  input.adminName = ui_->EName->text().toStdString();
  input.adminPassword = ui_->EPasswd->text().toStdString();
  input.seedKeywords = ui_->CSchlagworte->isChecked();

  TSetupResult result;
  {
    TBusyPointer busy;
    result = Setup.Run(input);
  }
  if (result == TSetupResult::AlreadyDone) ShowNotice(QStringLiteral("Setup wurde schon ausgeführt"));
  close();
}

void Tfmain::StartClicked() {
  dropInput_ = true;
  try {
    BStartClick();
  } catch (const std::exception& e) {
    // A run stopped because the program is being ended needs no box: the window closes.
    if (platform::TerminationRequested())
      close();
    else
      DefaultErrorDisplay(e);
  }
  // Whatever the operator clicked or typed into this window while the run blocked it is
  // still queued: deliver it now, into the filter, so that it is not replayed as a new run.
  QCoreApplication::processEvents();
  dropInput_ = false;
}

bool Tfmain::eventFilter(QObject* watched, QEvent* event) {
  if (dropInput_ && IsInput(event->type())) {
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this) return true;
    if (watched == static_cast<QObject*>(windowHandle())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Tfmain::BPfadClick() {
  if (!fselectpfad_) return;
  fselectpfad_->exec();
  QString selected = fselectpfad_->SelectedPath;
  if (selected.isEmpty()) return;
  if (!selected.endsWith('/')) selected += '/';
  ui_->EDBPfad->setText(selected + QStringLiteral("qor.gdb"));
}
