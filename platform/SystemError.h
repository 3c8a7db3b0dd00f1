// The operating system's refusals in German: one table of errno values with two texts each,
// the one the program's own messages use and the one the runtime's input/output error shows
// (a refused change of directory, which keeps the texts operators know from it), and that
// error itself, under EOSError.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace platform {

// The German text for an errno value, for messages the operator reads; "Systemfehler <errno>"
// for a value the table lacks.
std::string SystemErrorText(int err);

// The runtime's text for a failed change of directory, by errno value: "Datei nicht gefunden",
// "Ungültiger Dateiname", "Zu viele geöffnete Dateien", "Dateizugriff verweigert", else
// "E/A-Fehler <errno>".
std::string InOutErrorText(int err);

// The runtime's input/output error; ErrorCode() is the errno value.
class EInOutError : public EOSError {
public:
  explicit EInOutError(int errorCode) : EOSError(errorCode, InOutErrorText(errorCode)) {}
};

}  // namespace platform
