// The unattended mode: the command line, the login from the environment, and the setup run
// reported line by line; the check mode's lines likewise. Relies on the shared run (SetupRun)
// and its components and on the list of checks (Check); no Qt here, so it runs without a
// display.
#include "app/Unattended.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <ostream>

#include "app/Check.h"
#include "app/RunLog.h"
#include "app/SetupMessages.h"
#include "app/SetupRun.h"
#include "platform/Termination.h"
#include "qor_version.h"

namespace {

// compare with a count of prefix.size() stops at the end of s, so a string shorter than the prefix
// simply compares unequal: "--db" does not start with "--database=".
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// An unset variable and one set to nothing both give the empty string, so callers cannot tell them
// apart; RunUnattended refuses either for the login.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The components of one unattended run, set up as the window sets up its own.
struct TComponents {
  TIBSecurityService users;
  TIBRestoreService restore;
  TCatalogue catalogue;
  // Both services get the setup's common preparation, and the security service is then aimed at
  // adding the user QOR; no server is named here, as the run picks it from the database's
  // location.
  TComponents() {
    PrepareService(users);
    PrepareService(restore);
    users.SetSecurityAction(TSecurityAction::ActionAddUser);
    users.SetUserName(kAppUser);
  }
};

// The check mode: one line per check on standard output; 0 when all passed.
int RunCheck(const TCommandLine& line, const std::string& programFolder, std::ostream& out) {
  TCheckInput input;
  // The same name TSetupRun::StateFileName builds, so programFolder must end in its separator; an
  // empty database lets the checks take it from database.ini, which the log's first line records.
  input.stateFile = programFolder + "database.ini";
  input.database = line.database;
  input.adminName = Environment("ISC_USER");
  input.adminPassword = Environment("ISC_PASSWORD");
  input.allowInsecureServer = line.allowInsecureServer;
  TRunLog log(programFolder, "Prüfung");
  log.Begin(input.database.empty() ? "aus database.ini" : input.database);
  int failed = 0;
  // Each result is written and flushed at once, so a reader of standard output sees each check as
  // it finishes; the same line goes to the log, and only Failed verdicts are counted for the
  // closing log line.
  const bool passed = RunChecks(input, [&](const TCheckResult& result) {
    const std::string line = CheckLine(result);
    out << line << "\n" << std::flush;
    log.Step(line);
    if (result.verdict.kind == TVerdictKind::Failed) ++failed;
  });
  if (passed)
    log.Done("alle Prüfungen bestanden");
  else
    log.Failed("Prüfung", std::to_string(failed) + " Prüfung(en) fehlgeschlagen");
  // The check reuses the setup's statuses, 0 when all passed and 1 otherwise; this function never
  // returns 2 or 3.
  return passed ? ueDone : ueStepFailed;
}

}  // namespace

// Arguments are read left to right and a problem returns at once, so ["--help", "--foo"] gives
// Help while ["--foo", "--help"] gives Wrong; the combination rules run only after the whole list,
// so flag order does not matter for them.
TCommandLine ReadCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  bool unattended = false, check = false, sawDatabase = false, sawNoKeywords = false;
  // Returns a copy of the line read so far, marked Wrong with the German reason.
  auto wrong = [&](std::string problem) {
    line.mode = TCommandLine::Mode::Wrong;
    line.problem = std::move(problem);
    return line;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      line.mode = TCommandLine::Mode::Help;
      return line;
    }
    if (a == "--version") {
      line.mode = TCommandLine::Mode::Version;
      return line;
    }
    if (a == "--unattended") {
      unattended = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--allow-insecure-server") {
      line.allowInsecureServer = true;
    } else if (a == "--no-keywords") {
      sawNoKeywords = true;
      line.seedKeywords = false;
    } else if (a == "--database" || StartsWith(a, "--database=")) {
      // Both spellings count as one --database, so "--database a --database=b" is refused rather
      // than letting the last one win.
      if (sawDatabase) return wrong("--database ist mehrfach angegeben.");
      sawDatabase = true;
      if (a == "--database") {
        // An option standing where the name should be means the name was left out.
        if (i + 1 >= args.size() || StartsWith(args[i + 1], "--"))
          return wrong("Nach --database fehlt der Name der Datenbank.");
        // Consumes the next argument as the name; a name that itself starts with "--" can only be
        // given as --database=NAME.
        line.database = args[++i];
      } else {
        line.database = a.substr(std::string("--database=").size());
      }
      // "--database=" and an empty separate argument both end here.
      if (line.database.empty()) return wrong("Der Name der Datenbank nach --database ist leer.");
    } else {
      return wrong("Unbekannte Angabe: " + a);
    }
  }
  // --allow-insecure-server passes these rules in any mode, the window included.
  if (unattended && check) return wrong("--unattended und --check schließen einander aus.");
  if (check && sawNoKeywords) return wrong("--no-keywords gilt nur mit --unattended.");
  if (!unattended && !check && (sawDatabase || sawNoKeywords))
    return wrong("--database gilt nur mit --unattended oder --check, --no-keywords nur mit --unattended.");
  // With no mode flag the line stays Window; ["--allow-insecure-server"] alone opens the window.
  line.mode = unattended ? TCommandLine::Mode::Unattended
              : check    ? TCommandLine::Mode::Check
                         : TCommandLine::Mode::Window;
  return line;
}

std::string UsageText(const std::string& program) {
  return "Aufruf: " + program +
         " [--unattended [--database NAME] [--no-keywords] | --check [--database NAME]]\n"
         "       [--allow-insecure-server] [--help] [--version]\n"
         "\n"
         "Ohne Angaben öffnet sich das Fenster QOR-Setup.\n"
         "\n"
         "  --unattended     richtet die Datenbank ohne Fenster ein. Name und Passwort des\n"
         "                   Firebird-Administrators kommen aus den Umgebungsvariablen ISC_USER\n"
         "                   und ISC_PASSWORD.\n"
         "  --database NAME  die Datenbank: ein vollständiger Pfad auf diesem Rechner oder ein\n"
         "                   Name mit Server (Server:Pfad oder Server/Port:Pfad), zum Beispiel\n"
         "                   localhost:/var/lib/firebird/3.0/data/qor.fdb. Vorgabe: db/qor.gdb\n"
         "                   im Programmordner.\n"
         "  --no-keywords    legt den Schlagwortkatalog nicht an.\n"
         "  --check          prüft eine eingerichtete Datenbank und ändert nichts: Einstellungsdatei,\n"
         "                   Server, Datenbank, Dateirechte, Schema, Benutzer QOR und\n"
         "                   Schlagwortkatalog, eine Zeile je Prüfung. Ohne --database die\n"
         "                   Datenbank aus database.ini. Mit ISC_USER und ISC_PASSWORD prüft sie als\n"
         "                   Administrator, sonst nur, was der Benutzer QOR sehen kann.\n"
         "  --allow-insecure-server\n"
         "                   erlaubt einen Server im Netzwerk, der die Verbindung nicht\n"
         "                   verschlüsselt oder nur die alte Anmeldung (Legacy_Auth) kennt. Ohne\n"
         "                   diese Angabe verlangt QOR-Setup von jedem Server außer localhost\n"
         "                   eine verschlüsselte Verbindung und die Anmeldung über SRP.\n"
         "  --help           zeigt diesen Text.\n"
         "  --version        zeigt die Version.\n"
         "\n"
         "Rückgabewert: 0 eingerichtet, 1 ein Schritt ist fehlgeschlagen, 2 falscher Aufruf,\n"
         "3 das Setup wurde schon ausgeführt. Mit --check: 0 alle Prüfungen bestanden, 1 eine\n"
         "Prüfung ist fehlgeschlagen, 2 falscher Aufruf.\n";
}

int RunUnattended(const TCommandLine& line, const std::string& program, const std::string& programFolder,
                  std::ostream& out, std::ostream& err) {
  // Help, version, usage errors and the check end in this switch; the other modes go on to the
  // setup run below.
  switch (line.mode) {
    case TCommandLine::Mode::Help:
      out << UsageText(program);
      return ueDone;
    case TCommandLine::Mode::Version:
      out << "qorsetup " << QOR_VERSION << "\n";
      return ueDone;
    case TCommandLine::Mode::Wrong:
      err << line.problem << "\n\n" << UsageText(program);
      return ueUsage;
    case TCommandLine::Mode::Check:
      return RunCheck(line, programFolder, out);
    case TCommandLine::Mode::Window:
    case TCommandLine::Mode::Unattended:
      break;
  }

  TSetupInput input;
  input.adminName = Environment("ISC_USER");
  input.adminPassword = Environment("ISC_PASSWORD");
  input.seedKeywords = line.seedKeywords;
  input.allowInsecureServer = line.allowInsecureServer;
  // The login is checked before any component is built or the run starts, so a missing variable
  // changes nothing and exits with 2.
  if (input.adminName.empty() || input.adminPassword.empty()) {
    err << "Die Umgebungsvariablen ISC_USER und ISC_PASSWORD müssen Name und Passwort des "
           "Firebird-Administrators enthalten.\n\n"
        << UsageText(program);
    return ueUsage;
  }

  try {
    // components is declared before run, so it is destroyed after it, keeping the services alive
    // for the run's whole life as TSetupRun requires.
    auto components = std::make_unique<TComponents>();
    TSetupRun run(components->users, components->restore, components->catalogue);
    run.programFolder = programFolder;
    // programFolder must be set first, because DefaultDatabase builds its name from it.
    input.database = line.database.empty() ? run.DefaultDatabase() : line.database;
    run.logMode = "ohne Fenster";
    run.OnStep = [&out](const std::string& step) { out << step << "\n" << std::flush; };
    // The run asks this between steps and between catalogue entries; a termination request stops
    // it there with the work so far kept.
    run.StopRequested = [] { return platform::TerminationRequested(); };
    // AlreadyDone is reported on standard output, not as an error, with its own status 3.
    if (run.Run(input) == TSetupResult::AlreadyDone) {
      out << "Setup wurde schon ausgeführt\n";
      return ueAlreadyDone;
    }
    return ueDone;
  } catch (const std::exception& e) {
    err << WithFinalFullStop(e.what()) << "\n";
    return ueStepFailed;
  }
}
