// Building the program's two windows at start: the setup window first (it becomes the main
// window), then the location dialog, hidden until "..." shows it.
#pragma once

#include <memory>

class Tfmain;
class Tfselectpfad;

struct TWindows {
  std::unique_ptr<Tfmain> fmain;
  std::unique_ptr<Tfselectpfad> fselectpfad;
  TWindows();
  ~TWindows();
};

// Creates both windows. An error while doing so (for example no client library) is shown in
// the "Anwendungsfehler" box; the windows are then empty and the result is the exit code 1.
int CreateWindows(TWindows& windows);
