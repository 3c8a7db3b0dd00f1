// The application's boxes and its edge to Qt: the title, the notice and error boxes (one
// "OK" that Enter and Esc both press), the start-up failure box, paths and messages turned
// into Qt strings, the font that stands in for the layouts' own, and the wake-up that closes
// the windows on a termination request. Tests record the boxes through a hook.
#include "app/Application.h"

#include <QFile>
#include <QFont>
#include <QWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <cxxabi.h>

#include <cstdio>
#include <memory>

#include "app/SetupMessages.h"
#include "platform/Executable.h"
#include "platform/Termination.h"

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

std::string ClassName(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

QString ApplicationTitle() {
  QString name = QString::fromStdString(platform::ExecutableFileName());
  int dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

std::string PathFromQt(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString MessageToQt(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

namespace {

// Every box of the program: one "OK", which Enter and Esc both press.
void ShowBox(const QString& kind, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  if (Hook()) return Hook()(kind, caption, text);
  QMessageBox box(icon, caption, text);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

}  // namespace

void ShowNotice(const QString& text) {
  ShowBox(QStringLiteral("notice"), QMessageBox::NoIcon, ApplicationTitle(), text);
}

QString ErrorDisplayText(const std::string& message) { return MessageToQt(WithFinalFullStop(message)); }

void DefaultErrorDisplay(const std::exception& error) {
  ShowBox(QStringLiteral("error"), QMessageBox::Critical, ApplicationTitle(), ErrorDisplayText(error.what()));
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    DefaultErrorDisplay(e);
  }
}

int ShowStartupFailure(const std::exception& error) {
  std::string message = error.what();
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&error));
  std::string text = "Exception " + ClassName(error) + " in Modul " + platform::ExecutableFileName() + " bei " +
                     address + ".\r\n" + WithFinalFullStop(message) + "\r\n";
  ShowBox(QStringLiteral("startup"), QMessageBox::Critical, QStringLiteral("Anwendungsfehler"), MessageToQt(text));
  return 1;
}

void CloseOnTermination(int wakeFd) {
  if (wakeFd < 0) return;
  auto* notifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    platform::DrainTerminationPipe();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });
}

void InstallFontSubstitutes() { QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")); }

void FitLayoutFont(QWidget* window) {
  QFont font = window->font();
  font.setStretch(95);
  window->setFont(font);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    DefaultErrorDisplay(e);
    return false;
  }
}
