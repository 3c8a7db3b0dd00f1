// The operator's sentences for server failures, chosen by the kind of failure the client layer
// reads from the Firebird error codes, and by what the failing step knows.
//
// Over the network the server sends an operating-system error only as text, so a file it
// cannot open reads the same whether the file is missing or closed to it. The step knows
// more: a local file that exists and still cannot be opened is closed to the server's user.
#include "app/SetupMessages.h"

namespace {

bool IsLocalServer(const std::string& server) {
  return server.empty() || server == "localhost" || server == "127.0.0.1" || server == "[::1]";
}

std::string Server(const TFailureContext& c) {
  return IsLocalServer(c.server) ? "Der Firebird-Server auf diesem Rechner"
                                 : "Der Firebird-Server „" + c.server + "“";
}

// "beim ..." and "zum ...": the server after a preposition that takes the dative.
std::string ServerAfter(const char* preposition, const TFailureContext& c) {
  return std::string(preposition) + (IsLocalServer(c.server) ? " Firebird-Server auf diesem Rechner"
                                                             : " Firebird-Server „" + c.server + "“");
}

// Said in the window and by the unattended mode alike, so it names no button.
const char* const kClickAgain = "starten Sie das Setup dann erneut.";

std::string AdminLoginRefused(const TFailureContext& c) {
  return "Anmeldung als Administrator „" + c.adminName + "“ " + ServerAfter("beim", c) +
         " abgelehnt: Name oder Passwort prüfen.";
}

std::string AppUserLoginRefused(const TFailureContext& c) {
  return "Anmeldung als Anwendungsbenutzer QOR " + ServerAfter("beim", c) +
         " abgelehnt: Der Server-Benutzer QOR besteht bereits mit einem anderen Passwort. Ein "
         "Firebird-Administrator muss das Passwort von QOR auf das der Anwendung zurücksetzen oder den "
         "Benutzer löschen; " + kClickAgain;
}

std::string ServerUnreachable(const TFailureContext& c) {
  return Server(c) + " ist nicht erreichbar: Prüfen Sie, ob er läuft und Verbindungen annimmt, und " +
         kClickAgain;
}

// The connection stands, but the server does not take it up within the run's wait (or
// refuses it): named as typed, since the operator must check that very address.
std::string ServerSilent(const TFailureContext& c) {
  return "Der Firebird-Server „" + (c.server.empty() ? std::string("localhost") : c.server) +
         "“ antwortet nicht: Prüfen Sie, ob Adresse und Port stimmen, ob eine Firewall die Verbindung "
         "sperrt und ob der Firebird-Server dort läuft, und " + kClickAgain;
}

std::string ConnectionLost(const TFailureContext& c) {
  return "Die Verbindung " + ServerAfter("zum", c) +
         " ist während des Setups abgebrochen: Prüfen Sie, ob der Server läuft, und " + kClickAgain +
         " Was schon erledigt ist, bleibt erhalten.";
}

std::string NoSpaceLeft(const TFailureContext& c) {
  return Server(c) + " kann nicht in die Datenbank schreiben: Auf seinem Datenträger ist vermutlich kein "
                     "Platz mehr frei. Schaffen Sie Platz und " +
         kClickAgain;
}

}  // namespace

std::string ServerCannotOpen(const TFailureContext& c) {
  return Server(c) + " darf die Datenbankdatei „" + c.file +
         "“ nicht öffnen. Der Server läuft als Benutzer firebird: Dieser muss jeden Ordner auf dem Weg zur "
         "Datei betreten und die Datei lesen und schreiben dürfen (ein privater Benutzerordner verhindert "
         "das). Wählen Sie einen anderen Ordner oder lassen Sie den Server die Datenbank anlegen, zum "
         "Beispiel unter localhost:/var/lib/firebird/3.0/data/qor.fdb.";
}

std::string ServerCannotCreate(const TFailureContext& c) {
  return Server(c) + " kann die Datenbank „" + c.file +
         "“ nicht anlegen: Der Ordner muss auf dem Server bestehen, und der Server (Benutzer firebird) muss "
         "darin schreiben dürfen. Wählen Sie einen solchen Ordner, zum Beispiel "
         "/var/lib/firebird/3.0/data, und " + kClickAgain;
}

std::string OperatorSentence(const TStatusCodes& codes, const TFailureContext& c) {
  switch (ClassifyFailure(codes)) {
    case TFailureKind::LoginRefused:
      return c.login == TFailureContext::Login::Administrator ? AdminLoginRefused(c) : AppUserLoginRefused(c);
    case TFailureKind::ServerSilent:
      return ServerSilent(c);
    case TFailureKind::ConnectionLost:
      return ConnectionLost(c);
    case TFailureKind::ServerUnreachable:
      return ServerUnreachable(c);
    case TFailureKind::DiskFull:
      return NoSpaceLeft(c);
    case TFailureKind::FileCannotBeOpened:
      // A file the server may open but not change (read-only), or one closed to it. Only an
      // open can say so: later, the same codes concern rights on objects inside the database.
      if (!c.opening) return {};
      if (FailureSays(codes, TFileFact::NoPermission) && !c.file.empty()) return ServerCannotOpen(c);
      if (FailureSays(codes, TFileFact::CannotOpen) && c.fileIsHere) return ServerCannotOpen(c);
      return {};
    case TFailureKind::Other:
      break;
  }
  return {};
}

std::string StoppedByTermination() {
  return "Das Setup wurde abgebrochen, weil das Programm beendet wird. Was schon erledigt ist, bleibt "
         "erhalten; ein neuer Lauf setzt das Setup fort.";
}

std::string WithFinalFullStop(const std::string& message) {
  return !message.empty() && static_cast<unsigned char>(message.back()) > '.' ? message + "." : message;
}

std::string FailureText(const std::string& sentence, const EIBError& error) {
  return sentence.empty() ? error.Message() : sentence + "\n" + error.Message();
}

std::string ExplainFailure(const EIBError& error, const TFailureContext& context) {
  return FailureText(OperatorSentence(error.Codes(), context), error);
}
