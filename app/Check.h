// The check of an installed archive database, for a support desk (`qorsetup --check`), and the
// check the setup run makes of a database it did not place itself before it records it.
//
// The check mode reads and never writes: the state file, the server, the database, the
// database file's access, the schema, the application user QOR and the catalogue. Its checks
// are one list (Check.cpp), each entry a query and the verdict on what it read; the mode walks
// the list and reports one German line per check: passed, failed (with the reason and what to
// do) or skipped (with the reason). A check whose ground is missing (no database opened, no
// complete schema) is skipped, never failed twice over.
//
// Relies on the catalogue's queries (keywords/CatalogueCheck), the client layer's connection,
// the operator's sentences for server failures (SetupMessages) and the platform's file and
// access-control functions.
#pragma once

#include <functional>
#include <string>

#include "db/IBUtils.h"
#include "app/DatabaseName.h"
#include "platform/Exception.h"

// What the check mode works with.
struct TCheckInput {
  std::string stateFile;      // database.ini
  std::string database;       // --database as given; empty: DATABASE of the state file
  std::string adminName;      // ISC_USER; empty (or no password): QOR's view alone
  std::string adminPassword;  // ISC_PASSWORD
  bool allowInsecureServer = false;  // --allow-insecure-server: no wire and login rules over a network
};

enum class TVerdictKind { Passed, Failed, Skipped };

struct TVerdict {
  TVerdictKind kind = TVerdictKind::Passed;
  std::string reason;  // what was found, one or more German sentences
  std::string todo;    // Failed: what to do about it
};

// One check as reported: its name and its verdict.
struct TCheckResult {
  std::string name;
  TVerdict verdict;
};

// The line of a check: "[bestanden] Name: reason", "[FEHLER] Name: reason Abhilfe: todo",
// "[übersprungen] Name: reason".
std::string CheckLine(const TCheckResult& result);

// Walks the list of checks; `report` hears each result as it is made. True when none failed.
bool RunChecks(const TCheckInput& input, const std::function<void(const TCheckResult&)>& report);

// The setup's refusal of a database it found at the operator's name: the German sentence
// names the database and what is wrong with it.
class EDatabaseRefused : public Exception {
public:
  using Exception::Exception;
};

// Checks a database the setup run found in place before the run records it or makes the
// server user: a local file must be a Firebird database; the server must open it (as the
// administrator) in an on-disk format it knows; its schema must be the archive's. Raises
// EDatabaseRefused with the operator's sentence for these; any other server failure (a
// refused login, a server out of reach) rises as the client layer's error, for the caller to
// explain.
void CheckExistingDatabase(const TDatabaseLocation& location, const std::string& adminName,
                           const std::string& adminPassword);

// The sentence for a server's refusal to open a found database that concerns the file itself
// (not a Firebird database; an on-disk format the server does not open); empty for any other.
std::string FoundFileRefusal(const EIBError& error, const std::string& typed);

// The sentence for a database name with a control character (a line break, a tab), which the
// state file could not hold on one line; empty when the name has none.
std::string ControlCharacterSentence(const std::string& typed);
