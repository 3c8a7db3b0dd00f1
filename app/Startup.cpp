// Building the two windows at start, and the start-up failure box when that fails (a client
// library that cannot be loaded, say), with the half-built windows torn down first.
#include "app/Startup.h"

#include "app/Application.h"
#include "app/dmain.h"
#include "app/dselectpfad.h"

TWindows::TWindows() = default;
TWindows::~TWindows() = default;

int CreateWindows(TWindows& windows) {
  try {
    windows.fmain = std::make_unique<Tfmain>();
    windows.fselectpfad = std::make_unique<Tfselectpfad>();
    windows.fmain->SetLocationDialog(windows.fselectpfad.get());
    return 0;
  } catch (const std::exception& e) {
    windows.fselectpfad.reset();
    windows.fmain.reset();
    return ShowStartupFailure(e);
  }
}
