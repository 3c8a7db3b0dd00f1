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

// Over a network the run asks for an encrypted connection before it sends anything.
std::string WireNotEncrypted(const TFailureContext& c) {
  return Server(c) + " verschlüsselt die Verbindung nicht, und über ein Netzwerk sendet das Setup weder "
                     "Passwörter noch Daten unverschlüsselt; es hat nichts gesendet. Der Administrator des "
                     "Servers kann in dessen firebird.conf „WireCrypt = Enabled“ setzen. Wer dennoch über "
                     "eine unverschlüsselte Verbindung einrichten muss, startet das Setup mit "
                     "--allow-insecure-server.";
}

// Over a network the run logs in by SRP only: the legacy login would send a hash of the
// password that can be cracked from a recording of the line.
std::string NoCommonLogin(const TFailureContext& c) {
  if (!c.networkRules)
    return Server(c) + " und das Setup haben kein gemeinsames Anmeldeverfahren: Prüfen Sie AuthServer in "
                       "der firebird.conf des Servers und " +
           kClickAgain;
  return Server(c) + " bietet keine Anmeldung über SRP an, nur die alte Anmeldung (Legacy_Auth), deren "
                     "Prüfwert des Passworts sich aus einem Mitschnitt der Verbindung errechnen lässt; das "
                     "Setup hat kein Passwort gesendet. Der Administrator des Servers kann in dessen "
                     "firebird.conf „AuthServer = Srp256, Srp“ setzen und die Benutzer dort für SRP anlegen. "
                     "Wer dennoch mit der alten Anmeldung einrichten muss, startet das Setup mit "
                     "--allow-insecure-server.";
}

// Both logins of a run are the operator's or the program's own: a login that failed with
// more than the server's refusal broke on the way, and says nothing about name or password.
std::string LoginBroken(const TFailureContext& c) {
  return "Die Anmeldung " + ServerAfter("beim", c) +
         " ist unterwegs gestört worden: Der Server oder die Verbindung hat etwas geantwortet, das nicht zur "
         "Anmeldung passt. Prüfen Sie das Netzwerk und " + kClickAgain;
}

std::string UnusableReply(const TFailureContext& c) {
  return Server(c) + " oder die Verbindung zu ihm hat etwas geantwortet, das das Setup nicht verwenden kann: "
                     "Prüfen Sie das Netzwerk und " +
         kClickAgain;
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

std::string ServerCannotUseName(const TFailureContext& c) {
  return Server(c) + " kann unter dem Namen „" + c.file +
         "“ keine Datenbank anlegen: Auf seinem System ist das kein Pfad, den er verwenden kann (ein "
         "Linux-Server braucht einen vollständigen Pfad, der mit / beginnt), der Ordner fehlt dort, oder er darf "
         "darin nicht schreiben. Nennen Sie einen vollständigen Pfad auf dem Server, zum Beispiel "
         "/var/lib/firebird/3.0/data/qor.fdb, und " + kClickAgain;
}

std::string DatabaseInUse(const TFailureContext& c) {
  return "Die Datenbank „" + c.file + "“ wird " + ServerAfter("beim", c) +
         " gerade von einem anderen Lauf angelegt oder ist geöffnet, und er hat sie darum nicht angelegt. "
         "Warten Sie einen Augenblick und " + kClickAgain;
}

std::string RestoreRefused(const TFailureContext& c) {
  return Server(c) + " hat die Datenbank „" + c.file +
         "“ nicht angelegt; was er dazu meldet, steht darunter. Prüfen Sie den Namen und den Server und " +
         kClickAgain;
}

std::string OperatorSentence(const TStatusCodes& codes, const TFailureContext& c) {
  switch (ClassifyFailure(codes)) {
    case TFailureKind::LoginRefused:
      return c.login == TFailureContext::Login::Administrator ? AdminLoginRefused(c) : AppUserLoginRefused(c);
    case TFailureKind::LoginBroken:
      return LoginBroken(c);
    case TFailureKind::WireNotEncrypted:
      return WireNotEncrypted(c);
    case TFailureKind::NoCommonLogin:
      return NoCommonLogin(c);
    case TFailureKind::UnusableReply:
      return UnusableReply(c);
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

const char* FailureKindName(TFailureKind kind) {
  switch (kind) {
    case TFailureKind::WireNotEncrypted: return "Server verschlüsselt nicht";
    case TFailureKind::NoCommonLogin: return "keine SRP-Anmeldung";
    case TFailureKind::LoginRefused: return "Anmeldung abgelehnt";
    case TFailureKind::LoginBroken: return "Anmeldung gestört";
    case TFailureKind::ServerUnreachable: return "Server nicht erreichbar";
    case TFailureKind::ServerSilent: return "Server antwortet nicht";
    case TFailureKind::ConnectionLost: return "Verbindung abgebrochen";
    case TFailureKind::FileCannotBeOpened: return "Datei nicht zu öffnen";
    case TFailureKind::DiskFull: return "Datenträger voll";
    case TFailureKind::UnusableReply: return "unbrauchbare Antwort";
    case TFailureKind::Other: break;
  }
  return "anderer Fehler";
}

std::string StoppedByTermination() {
  return "Das Setup wurde abgebrochen, weil das Programm beendet wird. Was schon erledigt ist, bleibt "
         "erhalten; ein neuer Lauf setzt das Setup fort.";
}

std::string WithFinalFullStop(const std::string& message) {
  return !message.empty() && static_cast<unsigned char>(message.back()) > '.' ? message + "." : message;
}

std::string FailureText(const std::string& sentence, const EIBError& error) {
  const std::string text = error.Message().empty() ? "(Der Server hat keinen Text dazu gegeben.)" : error.Message();
  return (sentence.empty() ? std::string(kNoKnownCause) : sentence) + "\n" + text;
}

std::string ExplainFailure(const EIBError& error, const TFailureContext& context) {
  if (ClassifyFailure(error) == TFailureKind::Other && dynamic_cast<const EIBClientError*>(&error))
    return FailureText(kClientLayerFault, error);
  return FailureText(OperatorSentence(error, context), error);
}

std::string OperatorSentence(const EIBError& error, const TFailureContext& context) {
  if (ClassifyFailure(error) == TFailureKind::UnusableReply) return UnusableReply(context);
  return OperatorSentence(error.Codes(), context);
}
