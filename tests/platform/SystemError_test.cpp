// The operating system's refusals in German: both texts of the one errno table, and the
// runtime's input/output error under EOSError.
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace {

// Each code is checked through both the text function and the exception built from the same code,
// so the two cannot drift apart. ENOTDIR and ENAMETOOLONG share one text, and so do EACCES and
// EPERM. EIO and EROFS have no text of their own, so the expected strings carry the code's number
// after "E/A-Fehler".
TEST(InOutErrorText, GivesTheOperatorsTexts) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "Datei nicht gefunden"},       {ENOTDIR, "Ungültiger Dateiname"},
      {ENAMETOOLONG, "Ungültiger Dateiname"}, {EMFILE, "Zu viele geöffnete Dateien"},
      {EACCES, "Dateizugriff verweigert"},    {EPERM, "Dateizugriff verweigert"},
      {EIO, "E/A-Fehler 5"},                  {EROFS, "E/A-Fehler 30"},
  };
  for (auto [err, text] : cases) {
    // The trace labels every failure in this pass with the errno value, since one test covers all
    // eight codes.
    SCOPED_TRACE(err);
    EXPECT_EQ(platform::InOutErrorText(err), text);
    platform::EInOutError error(err);
    EXPECT_STREQ(error.what(), text);
    EXPECT_EQ(error.ErrorCode(), err);
    // A non-null cast shows that EInOutError derives from EOSError, so a handler that catches
    // EOSError also catches it.
    EXPECT_NE(dynamic_cast<const EOSError*>(&error), nullptr);
  }
}

// This is the second text table: most codes get a full sentence, and codes it does not know fall
// back to "Systemfehler" followed by the number.
TEST(SystemErrorText, GivesTheOperatorsTexts) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
      {EACCES, "Zugriff verweigert"},
      {EPERM, "Zugriff verweigert"},
      {EEXIST, "Die Datei existiert bereits"},
      {EISDIR, "Ist ein Verzeichnis"},
      {ENOTDIR, "Ein Teil des Pfades ist kein Verzeichnis"},
      {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
      {EROFS, "Das Dateisystem ist schreibgeschützt"},
      {ENAMETOOLONG, "Der Dateiname ist zu lang"},
      {EIO, "Ein-/Ausgabefehler"},
      {EDQUOT, "Der Plattenplatz ist erschöpft"},
      {ENOTSUP, "Das Dateisystem unterstützt keine Zugriffssteuerungslisten"},
      {EINVAL, "Ungültiges Argument"},
      // Only the runtime's error has texts of its own for these.
      {EMFILE, "Systemfehler 24"},
      {ELOOP, "Systemfehler 40"},
      {EBUSY, "Systemfehler 16"},
  };
  // There is no scoped trace here, so the errno is streamed into the failure message to name the
  // code that failed.
  for (auto [err, text] : cases) EXPECT_EQ(platform::SystemErrorText(err), text) << err;
}

}  // namespace
