// What the operator reads when a server step of the setup fails: a German sentence that
// says what happened and what to do, then the server's own text unchanged. The sentence is
// chosen by the Firebird error codes of the failure's status vector (never by its English
// text) together with what the failing step knows: whose login it sent, which file the
// server was to open, and whether that file is on this machine.
#pragma once

#include <string>

#include "db/IBUtils.h"

// What a failing step knows about its call.
struct TFailureContext {
  enum class Login {
    Administrator,    // the operator's administrator login
    ApplicationUser,  // the application's own server user QOR
  };
  Login login = Login::Administrator;
  std::string adminName;  // the administrator's name as typed
  std::string server;     // the server as the operator named it ("localhost" for a local file)
  std::string file;       // the database the server was to open or write, when there is one
  bool fileIsHere = false;  // the file is on this machine and exists
  bool opening = true;      // the call opened the database (a refusal then concerns the file)
  bool networkRules = false;  // the connection asked for an encrypted wire and SRP (a server over a network)
};

// The sentence for a failure the operator can act on; empty for any other.
std::string OperatorSentence(const TStatusCodes& codes, const TFailureContext& context);
// The same for an error, client-layer errors that a reply caused included.
std::string OperatorSentence(const EIBError& error, const TFailureContext& context);

// The sentence of a server failure that nothing more is known of (an unknown code, a reply
// that made no sense): every failure the operator reads begins with a German sentence.
inline constexpr const char* kNoKnownCause =
    "Der Firebird-Server oder die Verbindung zu ihm hat mit einem Fehler geantwortet, den das Setup nicht "
    "zuordnen kann: Prüfen Sie das Netzwerk und den Server und starten Sie das Setup dann erneut.";

// The sentence before an error of the client layer itself that no reply caused: the layer's
// own words never stand alone either.
inline constexpr const char* kClientLayerFault =
    "Das Setup ist an einem Fehler seiner Datenbankanbindung gescheitert; was schon erledigt ist, bleibt "
    "erhalten. Starten Sie das Setup erneut; hilft das nicht, nennen Sie dem Support den folgenden Text:";

// The failure text the operator reads: the sentence (kNoKnownCause when there is none), a
// line break, then the error's own text, or a note that the server gave none.
std::string FailureText(const std::string& sentence, const EIBError& error);

// FailureText with the sentence the error calls for: a client-layer error that a reply
// caused gets the sentence for it, one that no reply caused kClientLayerFault.
std::string ExplainFailure(const EIBError& error, const TFailureContext& context);

// How long a run waits for a server to take up a connection, in seconds: a server that does
// not answer gets its sentence well within 20 s.
constexpr int kServerAnswerSeconds = 15;

// The kind of a failure in a few German words, for the run's log.
const char* FailureKindName(TFailureKind kind);

// The line of a run stopped by a termination request (kill, Ctrl-C, logout).
std::string StoppedByTermination();

// A message as the operator reads it: a "." is added when it is not empty and its last
// character's code is above that of ".".
std::string WithFinalFullStop(const std::string& message);

// The sentences the placement by the server needs when a failure's codes alone do not say
// which it is: the database exists but the server may not open it, or the server may not
// create it where it was asked to.
std::string ServerCannotOpen(const TFailureContext& context);
std::string ServerCannotCreate(const TFailureContext& context);

// The restore's refusals: a name that is no path the server can use, a database another run
// is creating or has open, and any other refusal (the server did not create the database).
std::string ServerCannotUseName(const TFailureContext& context);
std::string DatabaseInUse(const TFailureContext& context);
std::string RestoreRefused(const TFailureContext& context);
