// The errno table. A row without a text of one kind leaves that kind to its fallback.
#include "platform/SystemError.h"

#include <cerrno>

namespace platform {

namespace {

// A null text sends that kind of lookup to its numbered fallback.
struct ErrnoTexts {
  int err;
  const char* system;  // SystemErrorText
  const char* inOut;   // InOutErrorText
};

constexpr ErrnoTexts kTexts[] = {
    {ENOENT, "Datei oder Verzeichnis nicht gefunden", "Datei nicht gefunden"},
    {EACCES, "Zugriff verweigert", "Dateizugriff verweigert"},
    {EPERM, "Zugriff verweigert", "Dateizugriff verweigert"},
    {EEXIST, "Die Datei existiert bereits", nullptr},
    {EISDIR, "Ist ein Verzeichnis", nullptr},
    {ENOTDIR, "Ein Teil des Pfades ist kein Verzeichnis", "Ungültiger Dateiname"},
    {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät", nullptr},
    {EROFS, "Das Dateisystem ist schreibgeschützt", nullptr},
    {ENAMETOOLONG, "Der Dateiname ist zu lang", "Ungültiger Dateiname"},
    {EIO, "Ein-/Ausgabefehler", nullptr},
    {EDQUOT, "Der Plattenplatz ist erschöpft", nullptr},
    {ENOTSUP, "Das Dateisystem unterstützt keine Zugriffssteuerungslisten", nullptr},
    {EINVAL, "Ungültiges Argument", "Ungültiger Dateiname"},
    {ELOOP, nullptr, "Ungültiger Dateiname"},
    {EMFILE, nullptr, "Zu viele geöffnete Dateien"},
    {ENFILE, nullptr, "Zu viele geöffnete Dateien"},
};

// This is a linear search that returns the first row with the value, or null for a value the table
// lacks.
const ErrnoTexts* Row(int err) {
  for (const ErrnoTexts& row : kTexts)
    if (row.err == err) return &row;
  return nullptr;
}

}  // namespace

std::string SystemErrorText(int err) {
  const ErrnoTexts* row = Row(err);
  // ELOOP has only an input/output text, so this gives "Systemfehler " followed by its number.
  return row && row->system ? row->system : "Systemfehler " + std::to_string(err);
}

std::string InOutErrorText(int err) {
  const ErrnoTexts* row = Row(err);
  // EEXIST has no text here, so the result is "E/A-Fehler " plus its number, while
  // SystemErrorText(EEXIST) gives "Die Datei existiert bereits".
  return row && row->inOut ? row->inOut : "E/A-Fehler " + std::to_string(err);
}

}  // namespace platform
