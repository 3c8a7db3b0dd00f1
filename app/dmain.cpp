// The setup window's construction, its handlers, and what the operator sees of a run: the
// notices, the busy pointer, the status line, the paints and the close request between the
// run's server calls, and input that arrives while the run blocks the window.
#include "app/dmain.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "app/Application.h"
#include "app/dselectpfad.h"
#include "keywords/SeedTree.h"
#include "platform/Executable.h"
#include "platform/Termination.h"
#include "ui_fmain.h"

namespace {

// What the operator can do to a control: dropped while a run goes on. Paints, the close box
// and the window system's other news pass.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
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

// The status line speaks as a status bar, so that a screen reader finds it as one.
class TStatusLineAccessible : public QAccessibleWidget {
public:
  explicit TStatusLineAccessible(QWidget* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}
};

QAccessibleInterface* StatusLineFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("QLabel") && object && object->objectName() == QLatin1String("LStatus"))
    return new TStatusLineAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

// One run of the window: the observer that keeps the window alive is set for its length,
// and the status line goes back to empty at its end.
class Tfmain::TRunScope {
public:
  explicit TRunScope(Tfmain& window) : window_(window) {
    window_.running_ = true;
    window_.closeRequested_ = false;
    previous_ = SetClientCallObserver(&window_);
    window_.SetStatus(QStringLiteral("Das Setup läuft …"));
  }
  ~TRunScope() {
    SetClientCallObserver(previous_);
    window_.running_ = false;
    window_.SetStatus({});
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

private:
  Tfmain& window_;
  TClientCallObserver* previous_ = nullptr;
};

Tfmain::Tfmain(QWidget* parent)
    : QWidget(parent), Setup(IBUser, IBRestore, Catalogue), ui_(std::make_unique<Ui::Tfmain>()) {
  Setup.programFolder = platform::ExecutableFolder();
  ui_->setupUi(this);
  FitLayoutFont(this);
  move(163, 101);  // the layout's screen position; uic applies only the size

  for (TIBCustomService* service : {static_cast<TIBCustomService*>(&IBUser), static_cast<TIBCustomService*>(&IBConf),
                                    static_cast<TIBCustomService*>(&IBRestore)})
    PrepareService(*service);
  // The window's stored values, as they are loaded: when loading ends, the security service
  // keeps only the user name and the action (the password and the ids never go out).
  IBUser.BeginLoading();
  IBUser.SetSecurityAction(TSecurityAction::ActionAddUser);
  IBUser.SetUserName(kAppUser);
  IBUser.SetUserID(0);
  IBUser.SetGroupID(0);
  IBUser.SetPassword(kAppPassword);
  IBUser.Loaded();
  static const bool factory = [] {
    QAccessible::installFactory(StatusLineFactory);
    return true;
  }();
  (void)factory;
  Setup.StopRequested = [this] { return closeRequested_ || platform::TerminationRequested(); };
  Setup.OnStep = [this](const std::string& line) {
    if (!closeRequested_) SetStatus(MessageToQt(line));
  };
  Setup.OnProgress = [this](std::size_t done, std::size_t total) {
    if (!closeRequested_) SetStatus(QStringLiteral("Schlagworte werden eingetragen: %1 von %2").arg(done).arg(total));
  };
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
  input.allowInsecureServer = allowInsecureServer_;

  TSetupResult result;
  {
    TBusyPointer busy;
    TRunScope run(*this);
    result = Setup.Run(input);
  }
  if (result == TSetupResult::AlreadyDone) ShowNotice(QStringLiteral("Setup wurde schon ausgeführt"));
  close();
}

void Tfmain::StartClicked() {
  // A click that reaches the button while a run keeps the window alive starts nothing.
  if (running_) return;
  dropInput_ = true;
  try {
    BStartClick();
  } catch (const std::exception& e) {
    // A run stopped because the program is being ended, or because the operator closed the
    // window, needs no box: the window closes.
    if (closeRequested_ || platform::TerminationRequested())
      close();
    else if (dynamic_cast<const ESetupBusy*>(&e))
      // Another setup is at work on this folder: nothing went wrong here, nothing changed.
      ShowNotice(MessageToQt(e.what()));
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

void Tfmain::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run is inside a step: it stops at its next check, and the window closes then.
    closeRequested_ = true;
    SetStatus(QStringLiteral("Das Setup wird abgebrochen …"));
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Tfmain::SetStatus(const QString& text) {
  QLabel* line = ui_->LStatus;
  line->setText(line->fontMetrics().elidedText(text, Qt::ElideMiddle, line->width()));
  // The whole text, also where the line shows it shortened; the focused button (the one
  // that started the run) carries it too, since screen readers speak changes there.
  line->setAccessibleName(text);
  ui_->BStart->setAccessibleDescription(text);
  QAccessibleEvent named(line, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  QAccessibleEvent described(ui_->BStart, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&described);
  if (running_) KeepAlive();
}

void Tfmain::AfterClientCall() noexcept {
  if (running_) KeepAlive();
}

void Tfmain::KeepAlive() {
  if (keepingAlive_ || QThread::currentThread() != thread()) return;
  keepingAlive_ = true;
  // Paints, the close box and the termination wake-up. Input arrives too (the window system
  // counts the close box as input, so it cannot be held back alone) and eventFilter drops it.
  try {
    // Twice: what one pass takes from the window system (the close box among it) is
    // delivered by the next.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // A repaint that came due during that pass is posted by now: paint it too, before the
    // next call blocks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  } catch (...) {
  }
  keepingAlive_ = false;
}

void Tfmain::BPfadClick() {
  if (!fselectpfad_) return;
  fselectpfad_->exec();
  QString selected = fselectpfad_->SelectedPath;
  if (selected.isEmpty()) return;
  if (!selected.endsWith('/')) selected += '/';
  ui_->EDBPfad->setText(selected + QStringLiteral("qor.gdb"));
}
