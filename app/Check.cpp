// The list of checks and their verdicts, and the setup run's check of a database it found in
// place. Every check reads: the state file through the INI object, the server through a
// bounded TCP connection (platform/TcpProbe), the database through connections that only run
// selects in read-only transactions (keywords/CatalogueCheck), the file through its mode and
// access-control entries (platform/FileAccess).
#include "app/Check.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/IniFiles.h"
#include "app/SetupMessages.h"
#include "app/SetupRun.h"
#include "db/IBDatabase.h"
#include "keywords/Catalogue.h"
#include "keywords/CatalogueCheck.h"
#include "keywords/SeedTree.h"
#include "platform/FileAccess.h"
#include "platform/TcpProbe.h"

namespace {

// The one INI section of the state file; both RUNSETUP and DATABASE are read from it.
const char* const kSection = "MAIN";

// The separator goes in only once text already holds something, so {"a", "b", "c"} gives "a, b, c"
// and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const std::string& separator = ", ") {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// At most the first few items of a long list, and how many more there are.
std::string Listed(const std::vector<std::string>& items) {
  // With seven items the first five are joined and " und 2 weitere" follows; with five or fewer,
  // all of them are joined and nothing is added.
  constexpr std::size_t shown = 5;
  if (items.size() <= shown) return Join(items);
  return Join(std::vector<std::string>(items.begin(), items.begin() + shown)) + " und " +
         std::to_string(items.size() - shown) + " weitere";
}

// One German clause per gap. The return after the switch is reached only for a kind outside the
// three enumerators, and then the clause is empty.
std::string SchemaGapText(const TSchemaGap& gap) {
  switch (gap.kind) {
    case TSchemaGap::Kind::Table: return "die Tabelle " + gap.table + " fehlt";
    case TSchemaGap::Kind::Column: return "der Tabelle " + gap.table + " fehlt die Spalte " + gap.name;
    case TSchemaGap::Kind::Generator: return "der Generator " + gap.name + " fehlt";
  }
  return {};
}

// The clauses of all gaps joined with ", ", for use after a colon in both the check mode's and the
// setup run's refusal of a foreign database.
std::string SchemaGapsText(const std::vector<TSchemaGap>& gaps) {
  std::vector<std::string> parts;
  for (const TSchemaGap& gap : gaps) parts.push_back(SchemaGapText(gap));
  return Join(parts);
}

// A connection for a check: dialect 1 and WIN1252 as the archive speaks them, the name as
// UTF-8 bytes, no prompt.
std::unique_ptr<TIBDatabase> Connect(const TDatabaseLocation& location, const std::string& user,
                                     const std::string& password) {
  // The login prompt is off, so a failed attach reaches the caller as an error instead of asking.
  // The connect timeout is the same bound the TCP probe waits. All parameters must be in place
  // before SetConnected(true) attaches; callers catch EIBError from it.
  auto database = std::make_unique<TIBDatabase>();
  database->SetLoginPrompt(false);
  database->SetIdleTimer(0);
  database->SetSQLDialect(1);
  database->SetConnectTimeout(kServerAnswerSeconds);
  database->Params().Add("lc_ctype=WIN1252");
  SetAdministratorLogin(database->Params(), user, password);
  ApplyConnectionRules(database->Params(), location);
  database->SetDatabaseName(location.AttachName());
  database->SetConnected(true);
  return database;
}

// What the first bytes of a file say: a Firebird database begins with its header page, page
// type 1, with the page size (a power of two from 1 KB to 32 KB) at byte 16.
enum class FileKind { Database, NotDatabase, Unreadable };
// Only NotDatabase is a verdict; callers compare against it alone, so an Unreadable file passes on
// and the server judges it. A file shorter than 20 bytes, or whose first byte is not 1, is
// NotDatabase.
FileKind SniffFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileKind::Unreadable;
  unsigned char header[20] = {};
  ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  if (got < 0) return FileKind::Unreadable;
  if (got < static_cast<ssize_t>(sizeof header) || header[0] != 1) return FileKind::NotDatabase;
  // Little-endian 16-bit size: bytes 0x00, 0x10 give 4096, a Database; bytes 0x00, 0x12 give 4608,
  // which is no power of two in the range, so NotDatabase.
  const unsigned pageSize = header[16] | (header[17] << 8);
  for (unsigned size = 1024; size <= 32768; size *= 2)
    if (pageSize == size) return FileKind::Database;
  return FileKind::NotDatabase;
}

// The typed name is quoted as the operator entered it, not as the resolved path.
std::string NotADatabaseSentence(const std::string& typed) {
  return "Die Datei „" + typed +
         "“ ist keine Firebird-Datenbank. Wählen Sie einen anderen Namen für die Datenbank oder entfernen Sie die "
         "Datei.";
}

std::string WrongFormatSentence(const std::string& typed) {
  return "Die Datenbank „" + typed +
         "“ hat ein Speicherformat (ODS), das dieser Firebird-Server nicht öffnet: sie stammt von einer älteren oder "
         "neueren Firebird-Version. Wandeln Sie sie mit der Firebird-Version, die sie angelegt hat, über eine "
         "Sicherung (gbak) um oder wählen Sie einen anderen Namen.";
}

// Used only by the setup run; the check mode builds its own Schema sentence with a different
// remedy.
std::string ForeignSentence(const std::string& typed, const std::vector<TSchemaGap>& gaps) {
  return "„" + typed + "“ ist keine Datenbank des QOR-Fotoarchivs: " + SchemaGapsText(gaps) +
         ". Wählen Sie einen anderen Namen, dann legt das Setup die Datenbank dort neu an.";
}

// Whether the server takes a connection within the bound a run waits for its answer; else
// why not, in German.
bool ServerTakesConnections(const std::string& server, std::string& problem) {
  // A server "srv/3051" splits at the last slash into host "srv" and port "3051"; with no slash
  // the whole text is the host and the port is 3050.
  std::string host = server, port = "3050";
  if (const std::size_t slash = server.rfind('/'); slash != std::string::npos) {
    host = server.substr(0, slash);
    port = server.substr(slash + 1);
  }
  // "[::1]" becomes "::1": brackets are removed only when both ends have them and the host has at
  // least two characters.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string detail;
  // The bound is kServerAnswerSeconds in milliseconds. Only Taken returns true; every other result
  // fills `problem`, and the probe's detail is quoted only for an unknown host.
  switch (platform::ProbeTcp(host, port, kServerAnswerSeconds * 1000, &detail)) {
    case platform::ProbeResult::Taken: return true;
    case platform::ProbeResult::UnknownHost:
      problem = "Der Name „" + host + "“ ist nicht bekannt (" + detail + ").";
      break;
    case platform::ProbeResult::TimedOut:
      problem = "Der Firebird-Server " + host + " (Port " + port + ") antwortet nicht innerhalb von " +
                std::to_string(kServerAnswerSeconds) + " Sekunden.";
      break;
    case platform::ProbeResult::Refused:
      problem = "Der Firebird-Server " + host + " (Port " + port + ") nimmt keine Verbindung an.";
      break;
  }
  return false;
}

// The text after the switch is reached only for a kind outside the three enumerators.
std::string HolderText(const platform::AccessHolder& holder) {
  switch (holder.kind) {
    case platform::AccessHolder::Kind::Everyone: return "alle Benutzer";
    case platform::AccessHolder::Kind::User: return "Benutzer " + holder.name;
    case platform::AccessHolder::Kind::Group: return "Gruppe " + holder.name;
  }
  return {};
}

// What the checks learn and hand on to the later ones.
struct TCheckState {
  explicit TCheckState(const TCheckInput& i) : input(i) {}
  // A reference: the state must not outlive the TCheckInput it was made from, which holds because
  // RunChecks keeps both on its stack.
  const TCheckInput& input;
  bool admin = false;  // an administrator's login was given
  std::string database;
  TDatabaseLocation location;
  bool serverUp = false;
  std::unique_ptr<TIBDatabase> adminConnection;
  std::unique_ptr<TIBDatabase> qorConnection;
  std::string qorRefused;  // why QOR's login failed, when it did
  bool schemaComplete = false;
  std::optional<TCatalogueContent> catalogue;

  // The administrator's connection wins when both are open. Null when neither is open, which is
  // what NeedsDatabase tests.
  TIBDatabase* Reader() const { return adminConnection ? adminConnection.get() : qorConnection.get(); }

  // fileIsHere is true only for a local location whose path exists at the moment of the call;
  // networkRules is true when the location carries any connection rules.
  TFailureContext Context(TFailureContext::Login login) const {
    TFailureContext context;
    context.login = login;
    context.adminName = input.adminName;
    context.server = location.server;
    context.file = location.path;
    context.fileIsHere = location.Local() && ::access(location.path.c_str(), F_OK) == 0;
    context.networkRules = !location.ConnectionRules().empty();
    return context;
  }
};

TVerdict Passed(std::string reason) { return {TVerdictKind::Passed, std::move(reason), {}}; }
TVerdict Failed(std::string reason, std::string todo) {
  return {TVerdictKind::Failed, std::move(reason), std::move(todo)};
}
TVerdict Skipped(std::string reason) { return {TVerdictKind::Skipped, std::move(reason), {}}; }

// The ground a check of the database's content needs.
std::optional<TVerdict> NeedsDatabase(const TCheckState& s) {
  // An engaged result is the skip to return; nullopt means the ground is there and the check may
  // run.
  if (!s.Reader()) return Skipped("Die Datenbank ist nicht geöffnet (siehe oben).");
  return std::nullopt;
}
std::optional<TVerdict> NeedsCatalogue(const TCheckState& s) {
  if (auto v = NeedsDatabase(s)) return v;
  // Conditions are tested in order, so the first missing ground is the reason given.
  if (!s.schemaComplete) return Skipped("Das Schema ist unvollständig (siehe oben).");
  if (!s.catalogue) return Skipped("Der Schlagwortkatalog konnte nicht gelesen werden (siehe oben).");
  return std::nullopt;
}

// Appended to the remedies of the key and duplicate checks.
const std::string kRerunSetup =
    "Legen Sie die Datenbank mit QOR-Setup neu an (database.ini löschen, dann QOR-Setup ausführen) oder spielen Sie "
    "eine Sicherung zurück.";

// The checks, in the order they are made. Each reads what it needs and judges it at once.
struct TCheck {
  const char* name;
  // A plain function pointer, so every lambda in kChecks must be captureless; the checks share
  // data only through TCheckState.
  TVerdict (*run)(TCheckState&);
};

// Order matters: Einstellungsdatei sets database, Server sets location and serverUp, Datenbank
// opens a connection, Schema sets schemaComplete, and Schlagwortkatalog reads catalogue for the
// three checks after it.
const TCheck kChecks[] = {
    {"Einstellungsdatei",
     [](TCheckState& s) {
       const std::string& file = s.input.stateFile;
       const TIniFile ini(file);
       const std::string database = ini.ReadString(kSection, "DATABASE", "");
       // --database wins over the file. The name is set before any test can fail, so a later check
       // still has one even when the state file is missing or unfinished.
       s.database = s.input.database.empty() ? database : s.input.database;
       if (::access(file.c_str(), R_OK) != 0)
         return Failed(file + " fehlt oder ist nicht lesbar: das Setup ist hier nicht gelaufen.",
                       "Führen Sie QOR-Setup aus.");
       if (ini.ReadString(kSection, "RUNSETUP", "FALSE") != "TRUE")
         return Failed(file + " enthält nicht RUNSETUP=TRUE: das Setup ist nicht zu Ende gelaufen.",
                       "Führen Sie QOR-Setup noch einmal aus; es setzt fort, was fehlt.");
       // This tests the file's own DATABASE, not the override, so an empty entry fails even when
       // --database gave a name.
       if (database.empty())
         return Failed(file + " nennt keine Datenbank (DATABASE fehlt).",
                       "Führen Sie QOR-Setup noch einmal aus (database.ini vorher löschen).");
       return Passed(file + ": RUNSETUP=TRUE, DATABASE=" + database + ".");
     }},
    {"Server",
     [](TCheckState& s) {
       if (s.database.empty()) return Skipped("Keine Datenbank angegeben (DATABASE oder --database).");
       s.location = LocateDatabase(s.database);
       // Set before any connection is made, because Connect applies the location's connection
       // rules.
       s.location.insecureAllowed = s.input.allowInsecureServer;
       if (s.location.kind == TDatabaseLocation::Kind::Invalid) {
         const std::string control = ControlCharacterSentence(s.database);
         return Failed(control.empty() ? "„" + s.database + "“ ist kein Datenbankname." : control,
                       "Geben Sie einen vollständigen Pfad an, der mit / beginnt, oder einen Namen mit Server.");
       }
       std::string problem;
       if (!ServerTakesConnections(s.location.server, problem))
         return Failed(problem, "Starten Sie den Firebird-Server oder prüfen Sie Name, Port und Firewall.");
       s.serverUp = true;
       return Passed("Der Firebird-Server " + s.location.server + " nimmt Verbindungen an.");
     }},
    {"Datenbank",
     [](TCheckState& s) {
       // A local file is judged before connecting, so a missing file or a non-database gets its
       // own sentence instead of the server's error.
       if (!s.serverUp) return Skipped("Ohne erreichbaren Server nicht prüfbar.");
       if (s.location.Local()) {
         if (::access(s.location.path.c_str(), F_OK) != 0)
           return Failed("Die Datei " + s.location.path + " gibt es nicht.",
                         "Prüfen Sie DATABASE in database.ini oder legen Sie die Datenbank mit QOR-Setup an.");
         if (SniffFile(s.location.path) == FileKind::NotDatabase)
           return Failed(NotADatabaseSentence(s.database), "Nennen Sie die richtige Datenbank.");
       }
       // Only one login is tried here: the administrator's when given, else QOR's.
       const bool admin = s.admin;
       try {
         if (admin)
           s.adminConnection = Connect(s.location, s.input.adminName, s.input.adminPassword);
         else
           s.qorConnection = Connect(s.location, kAppUser, kAppPassword);
       } catch (const EIBError& e) {
         // Only a refused login speaks about QOR; a missing file or a lost server does not.
         if (!admin && ClassifyFailure(e) == TFailureKind::LoginRefused) s.qorRefused = e.Message();
         // A refusal about the file itself is reported before the general explanation of the
         // failure.
         const std::string file = FoundFileRefusal(e, s.database);
         if (!file.empty()) return Failed(FailureText(file, e), "Nennen Sie die richtige Datenbank.");
         return Failed(ExplainFailure(e, s.Context(admin ? TFailureContext::Login::Administrator
                                                          : TFailureContext::Login::ApplicationUser)),
                       admin ? "Beheben Sie, was der Server meldet."
                             : "Beheben Sie, was der Server meldet; mit ISC_USER und ISC_PASSWORD prüft die Prüfung "
                               "auch als Administrator.");
       }
       // Reader() is non-null here, because the connection just opened without error.
       const TDatabaseFormat format = ReadDatabaseFormat(*s.Reader());
       return Passed("Der Server öffnet " + s.database + " (als " +
                     (admin ? s.input.adminName : std::string(kAppUser)) + "): Speicherformat ODS " +
                     std::to_string(format.odsMajor) + "." + std::to_string(format.odsMinor) + ", Seitengröße " +
                     std::to_string(format.pageSize) + " Bytes.");
     }},
    {"Zugriff",
     [](TCheckState& s) {
       // Only a local file is examined; a file on a server and other kinds each get their own skip
       // reason.
       if (s.location.kind != TDatabaseLocation::Kind::LocalFile)
         return Skipped(s.location.kind == TDatabaseLocation::Kind::OnServer
                            ? "Die Datei gehört dem Server; ihre Rechte verwaltet er."
                            : "Keine Datei auf diesem Rechner.");
       if (::access(s.location.path.c_str(), F_OK) != 0) return Skipped("Die Datei gibt es nicht (siehe oben).");
       std::vector<std::string> others;
       // Every holder OthersWithAccess returns is named in the failure; an empty list passes.
       for (const platform::AccessHolder& holder : platform::OthersWithAccess(s.location.path))
         others.push_back(HolderText(holder));
       if (!others.empty())
         return Failed("Außer dem Besitzer und dem Firebird-Server dürfen " + Join(others) + " die Datei " +
                           s.location.path + " lesen oder schreiben.",
                       "Nehmen Sie ihnen die Rechte (chmod o-rw, setfacl -x), so dass nur der Besitzer und der "
                       "Benutzer oder die Gruppe firebird bleiben.");
       return Passed("Nur der Besitzer und der Firebird-Server dürfen " + s.location.path +
                     " lesen und schreiben.");
     }},
    {"Schema",
     [](TCheckState& s) {
       // Gaps are read through the administrator's connection when there is one, else QOR's.
       if (auto v = NeedsDatabase(s)) return *v;
       const std::vector<TSchemaGap> gaps = ReadSchemaGaps(*s.Reader());
       if (!gaps.empty())
         return Failed("„" + s.database + "“ ist keine Datenbank des QOR-Fotoarchivs: " + SchemaGapsText(gaps) + ".",
                       "Nennen Sie die Datenbank des Archivs, oder legen Sie sie mit QOR-Setup neu an.");
       s.schemaComplete = true;
       return Passed("Die Tabellen WOERTER und SCHLUESSEL und die Generatoren GEN_WOERTER und GEN_SCHLUESSEL sind "
                     "vollständig.");
     }},
    {"Benutzer QOR",
     [](TCheckState& s) {
       // Without a connection and without a QOR refusal, the database failed for some other
       // reason, so this check skips.
       if (!s.serverUp) return Skipped("Ohne erreichbaren Server nicht prüfbar.");
       if (!s.Reader() && s.qorRefused.empty()) return Skipped("Die Datenbank ist nicht geöffnet (siehe oben).");
       // Only an administrator's connection can see whether the user exists; QOR's own login
       // proves nothing about that.
       if (s.adminConnection && !ReadUserExists(*s.adminConnection, kAppUser))
         return Failed("Den Benutzer QOR gibt es auf dem Server " + s.location.server + " nicht.",
                       "Führen Sie QOR-Setup noch einmal aus; es legt den Benutzer an.");
       // This retry happens only on the administrator path; on QOR's path the login was already
       // tried in Datenbank.
       if (!s.qorConnection && s.qorRefused.empty()) {
         try {
           s.qorConnection = Connect(s.location, kAppUser, kAppPassword);
         } catch (const EIBError& e) {
           // Here qorRefused takes the explained text, while Datenbank stores the server's raw
           // message; either way it is no longer empty.
           s.qorRefused = ExplainFailure(e, s.Context(TFailureContext::Login::ApplicationUser));
         }
       }
       if (!s.qorConnection) {
         // Without an administrator, a refused login cannot be told apart from a missing user;
         // with one, the user was shown to exist above, so the password is at fault.
         if (!s.admin)
           return Failed("QOR meldet sich nicht an (siehe oben). Ohne ISC_USER und ISC_PASSWORD ist nicht zu "
                         "prüfen, ob es den Benutzer gibt.",
                         "Prüfen Sie als Administrator: ISC_USER und ISC_PASSWORD setzen und die Prüfung "
                         "wiederholen.");
         return Failed("QOR meldet sich mit seinem Passwort nicht an: " + s.qorRefused,
                       "Setzen Sie das Passwort von QOR als Administrator wieder auf das des Archivs (gsec "
                       "oder ALTER USER).");
       }
       if (!s.schemaComplete) return Skipped("QOR meldet sich an; die Rechte setzen ein vollständiges Schema voraus.");
       // Grants are read through Reader(), the administrator's connection when present, else QOR's
       // own.
       const std::vector<TGrant> missing = ReadMissingGrants(*s.Reader(), kAppUser);
       if (!missing.empty()) {
         std::vector<std::string> rights;
         for (const TGrant& g : missing) rights.push_back(g.right + " auf " + g.object);
         return Failed("QOR meldet sich an, aber ihm fehlen Rechte: " + Join(rights) + ".",
                       "Geben Sie sie ihm als Administrator (GRANT ... TO QOR).");
       }
       return Passed(std::string(s.admin ? "QOR ist angelegt, " : "") +
                     "QOR meldet sich mit seinem Passwort an und darf WOERTER und SCHLUESSEL lesen und "
                     "schreiben und die beiden Generatoren benutzen.");
     }},
    {"Schlagwortkatalog",
     [](TCheckState& s) {
       if (auto v = NeedsDatabase(s)) return *v;
       if (!s.schemaComplete) return Skipped("Das Schema ist unvollständig (siehe oben).");
       // The catalogue is read once, here. If the read throws, RunChecks records the failure,
       // catalogue stays empty, and the three later checks skip through NeedsCatalogue.
       s.catalogue = ReadCatalogue(*s.Reader());
       const std::vector<std::string> missing = MissingSeedNodes(*s.catalogue);
       if (!missing.empty())
         return Failed("Nicht unter ihrem Obereintrag stehen " + std::to_string(missing.size()) + " von " +
                           std::to_string(kSeedNodeCount) + " Grundeinträgen: " + Listed(missing) + ".",
                       "Führen Sie QOR-Setup mit „Schlagworte vorinitalisieren“ noch einmal aus "
                       "(database.ini vorher löschen); es trägt nach, was fehlt.");
       return Passed("Alle " + std::to_string(kSeedNodeCount) + " Grundeinträge stehen unter ihrem Obereintrag.");
     }},
    {"Ähnlichkeitsschlüssel",
     [](TCheckState& s) {
       if (auto v = NeedsCatalogue(s)) return *v;
       const std::vector<std::string> wrong = WordsWithWrongKeys(*s.catalogue);
       if (!wrong.empty())
         return Failed("Falsche Schlüssel (CRC1 bis CRC6) haben " + std::to_string(wrong.size()) + " von " +
                           std::to_string(s.catalogue->words.size()) + " Wörtern: " + Listed(wrong) + ".",
                       "Lassen Sie die Schlüssel vom Archivprogramm neu berechnen oder tragen Sie die Wörter neu "
                       "ein; " + kRerunSetup);
       return Passed("Die sechs Schlüssel aller " + std::to_string(s.catalogue->words.size()) +
                     " Wörter stimmen.");
     }},
    {"Doppelte Einträge",
     [](TCheckState& s) {
       if (auto v = NeedsCatalogue(s)) return *v;
       std::vector<std::string> twice;
       // Duplicate words come before duplicate entries, and both share one list capped at five by
       // Listed.
       for (const std::string& w : DuplicateWords(*s.catalogue)) twice.push_back("Wort „" + w + "“");
       for (const std::string& n : DuplicateNodes(*s.catalogue)) twice.push_back("Eintrag „" + n + "“");
       if (!twice.empty())
         return Failed("Doppelt vorhanden: " + Listed(twice) + ".",
                       "Löschen Sie die doppelten Zeilen im Archivprogramm (die mit der höheren ID) oder " +
                           kRerunSetup);
       return Passed("Kein Wort und kein Eintrag steht doppelt.");
     }},
    {"Generatoren",
     [](TCheckState& s) {
       if (auto v = NeedsCatalogue(s)) return *v;
       // Each generator named here is behind the highest ID of its table.
       const std::vector<std::string> behind = GeneratorsBehind(*s.catalogue);
       if (!behind.empty())
         return Failed("Generatoren hinter der höchsten ID: " + Join(behind) +
                           ". Neue Einträge bekämen schon vergebene IDs.",
                       "Setzen Sie sie als Administrator auf die höchste ID (SET GENERATOR ... TO ...).");
       return Passed("GEN_WOERTER und GEN_SCHLUESSEL stehen nicht hinter den höchsten IDs.");
     }},
};

}  // namespace

std::string CheckLine(const TCheckResult& result) {
  const TVerdict& v = result.verdict;
  // One line: the server's own text, which may span lines, is joined with " / ".
  std::string reason = v.reason;
  // Each pass searches from the start again, which ends because " / " holds no line break;
  // "a\nb\nc" becomes "a / b / c".
  for (std::size_t at; (at = reason.find('\n')) != std::string::npos;) reason.replace(at, 1, " / ");
  switch (v.kind) {
    case TVerdictKind::Passed: return "[bestanden] " + result.name + ": " + reason;
    case TVerdictKind::Failed: return "[FEHLER] " + result.name + ": " + reason + " Abhilfe: " + v.todo;
    case TVerdictKind::Skipped: return "[übersprungen] " + result.name + ": " + reason;
  }
  // Reached only for a kind outside the three enumerators.
  return {};
}

bool RunChecks(const TCheckInput& input, const std::function<void(const TCheckResult&)>& report) {
  TCheckState state{input};
  // An administrator needs both name and password; with either one missing, the leading Anmeldung
  // line is a skip and does not count as a failure.
  state.admin = !input.adminName.empty() && !input.adminPassword.empty();
  if (!state.admin)
    report({"Anmeldung",
            Skipped("ISC_USER und ISC_PASSWORD sind nicht gesetzt: geprüft wird nur, was der Benutzer QOR sehen "
                    "kann; ob es QOR auf dem Server gibt, prüft nur die Anmeldung als Administrator.")});
  bool allPassed = true;
  for (const TCheck& check : kChecks) {
    TVerdict verdict;
    // An exception from a check becomes that check's failure, so the list still runs to its end.
    try {
      verdict = check.run(state);
    } catch (const EIBError& e) {
      // The failure is explained for the administrator's login when that connection exists, else
      // for QOR's.
      verdict = Failed(ExplainFailure(e, state.Context(state.adminConnection ? TFailureContext::Login::Administrator
                                                                            : TFailureContext::Login::ApplicationUser)),
                       "Beheben Sie, was der Server meldet, und prüfen Sie noch einmal.");
    } catch (const std::exception& e) {
      verdict = Failed(e.what(), "Prüfen Sie noch einmal.");
    }
    if (verdict.kind == TVerdictKind::Failed) allPassed = false;
    report({check.name, verdict});
  }
  // Connections are closed only after every check has run. If the orderly close throws, the
  // connection is forced shut; both are destroyed with the state afterwards.
  for (auto* connection : {state.adminConnection.get(), state.qorConnection.get()}) {
    if (!connection) continue;
    try {
      connection->CloseConnection();
    } catch (const std::exception&) {
      connection->ForceClose();
    }
  }
  return allPassed;
}

void CheckExistingDatabase(const TDatabaseLocation& location, const std::string& adminName,
                           const std::string& adminPassword) {
  // Only a local file that is clearly no database is refused before connecting; an unreadable one
  // goes to the server.
  if (location.Local() && SniffFile(location.path) == FileKind::NotDatabase)
    throw EDatabaseRefused(NotADatabaseSentence(location.typed));
  std::unique_ptr<TIBDatabase> database;
  try {
    // The setup run connects as the administrator, not as QOR.
    database = Connect(location, adminName, adminPassword);
  } catch (const EIBError& e) {
    const std::string sentence = FoundFileRefusal(e, location.typed);
    // A refusal about the file becomes the operator's sentence; any other client error is rethrown
    // unchanged for the caller to explain.
    if (!sentence.empty()) throw EDatabaseRefused(FailureText(sentence, e));
    throw;
  }
  // On a failed read the connection's destructor closes it.
  const std::vector<TSchemaGap> gaps = ReadSchemaGaps(*database);
  // The connection is closed before a foreign schema is refused, so the refusal leaves no
  // attachment open.
  database->CloseConnection();
  if (!gaps.empty()) throw EDatabaseRefused(ForeignSentence(location.typed, gaps));
}

std::string FoundFileRefusal(const EIBError& e, const std::string& typed) {
  // The format sentence wins when the error says both things.
  if (FailureSays(e, TFileFact::WrongFormat)) return WrongFormatSentence(typed);
  if (FailureSays(e, TFileFact::NotADatabase)) return NotADatabaseSentence(typed);
  return {};
}

std::string ControlCharacterSentence(const std::string& typed) {
  // Any byte below 0x20 counts, for example tab 0x09 or line feed 0x0A; bytes of 0x80 and above,
  // as in UTF-8 umlauts, pass.
  for (char c : typed)
    if (static_cast<unsigned char>(c) < 0x20)
      return "Der Datenbankname enthält ein Steuerzeichen (etwa einen Zeilenumbruch oder Tabulator); Namen mit "
             "Steuerzeichen werden nicht angenommen. Geben Sie den Namen ohne sie ein.";
  return {};
}
