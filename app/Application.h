// What the application does around its windows: its title, the operator's notice box, the
// error box for anything an event handler lets through, the start-up failure box, and the
// font that stands in for the layouts' "MS Sans Serif".
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>

// The executable's file name without folder, cut at its first ".", every character after
// the first lower-cased.
QString ApplicationTitle();

// Modal box: application title as caption, no icon, the text, one "OK" that Enter and Esc
// both press.
void ShowNotice(const QString& text);

// The text the error box shows for a message: a "." is added when the message is not empty
// and its last character's code is above that of ".".
QString ErrorDisplayText(const std::string& message);

// The error box: caption the application title, stop icon, the text, one OK.
void DefaultErrorDisplay(const std::exception& error);

// Runs one event handler; an error it lets through goes to DefaultErrorDisplay and the
// window stays usable.
void RunHandler(const std::function<void()>& handler);

// The box for an error while the windows are being created ("Anwendungsfehler"); returns
// the exit code 1.
int ShowStartupFailure(const std::exception& error);

// A termination request (see platform/Termination) closes every window, the setup window
// last, as the operator's own close would; the program then ends. wakeFd is the pipe that
// InstallTerminationHandlers returned.
void CloseOnTermination(int wakeFd);

// The file system's bytes for a path typed into a window, and back: the one place where a
// window's text becomes a path.
std::string PathFromQt(const QString& text);
QString PathToQt(const std::string& path);

// Messages of the program's own are UTF-8; on screen a line break is LF alone.
QString MessageToQt(const std::string& message);

// Maps "MS Sans Serif", which the layouts ask for, to Liberation Sans.
void InstallFontSubstitutes();

// Liberation Sans runs about 4% wider than the font the layouts were drawn for; narrowing
// it by that much keeps every caption inside the control the layout gives it.
void FitLayoutFont(QWidget* window);

// Tests record the boxes instead of showing them: kind is "notice", "error" or "startup".
using MessageBoxHook = std::function<void(const QString& kind, const QString& caption, const QString& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Errors that escape any event handler still end in the error box, never in a crash.
class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
