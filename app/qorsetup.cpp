// Program start. Without arguments: the application object, the two windows, then the
// message loop until the setup window closes. With --unattended (or --help, --version): the
// same setup run without a window or a display (Unattended).
#include <QTimer>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/SetupMessages.h"
#include "app/Startup.h"
#include "app/Unattended.h"
#include "app/dmain.h"
#include "db/IBCallWatch.h"
#include "platform/Executable.h"
#include "platform/Locale.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"

namespace {

// A run stops at its next call once a termination request arrives, and every call returns
// within seconds; only a call stuck on a server that went silent does not. Past this grace
// the process ends at once, as a stopped run would.
constexpr std::chrono::seconds kTerminationGrace{3};

// No call of this setup takes long on a working connection; one that does hangs on a link that
// died without a word, which the client library would notice only when TCP gives up.
constexpr std::chrono::seconds kLongestCall{30};

// A connection request that nobody takes (a firewall that drops it) is given as long as a
// server that takes the connection and does not answer (the client library's own bound).
constexpr std::chrono::seconds kLongestConnect{kServerAnswerSeconds};

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts and before anything loads the client library: the signals are
  // taken by a watcher thread, so the library's own handler never runs.
  const int wakeFd = platform::InstallTerminationHandlers();

  const TCommandLine line = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  platform::EndAfterGrace(kTerminationGrace,
                          line.mode == TCommandLine::Mode::Window ? std::string()
                                                                  : WithFinalFullStop(StoppedByTermination()) + "\n",
                          ueStepFailed);
  SetCallTimeLimit(kLongestCall, kLongestConnect);
  if (line.mode != TCommandLine::Mode::Window) {
    platform::UseUtf8CharacterSet();
    // Every connection of the run is closed by now; the client library's own shutdown at
    // exit would only add its wait.
    platform::EndProcess(
        RunUnattended(line, platform::ExecutableFileName(), platform::ExecutableFolder(), std::cout, std::cerr));
  }

  TApplication app(argc, argv);
  platform::UseUtf8CharacterSet();  // after the application object, which sets the locale too
  InstallFontSubstitutes();
  CloseOnTermination(wakeFd);
  TWindows windows;
  if (int code = CreateWindows(windows)) return code;
  windows.fmain->SetAllowInsecureServer(line.allowInsecureServer);
  windows.fmain->show();
  Tfmain* fmain = windows.fmain.get();
  QTimer::singleShot(0, fmain, [fmain] { RunHandler([fmain] { fmain->CheckStateFile(); }); });
  return app.exec();
}
