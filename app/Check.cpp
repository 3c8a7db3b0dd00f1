// The list of checks and their verdicts, and the setup run's check of a database it found in
// place. Every check reads: the state file through the INI object, the server through a
// bounded TCP connection, the database through connections that only run selects in
// read-only transactions (keywords/CatalogueCheck), the file through stat and its
// access-control list.
#include "app/Check.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

const char* const kSection = "MAIN";
constexpr const char* kAppUser = TCatalogue::kAppUser;
constexpr const char* kAppPassword = TCatalogue::kAppPassword;

std::string Join(const std::vector<std::string>& items, const std::string& separator = ", ") {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// At most the first few items of a long list, and how many more there are.
std::string Listed(const std::vector<std::string>& items) {
  constexpr std::size_t shown = 5;
  if (items.size() <= shown) return Join(items);
  return Join(std::vector<std::string>(items.begin(), items.begin() + shown)) + " und " +
         std::to_string(items.size() - shown) + " weitere";
}

std::string SchemaGapText(const TSchemaGap& gap) {
  switch (gap.kind) {
    case TSchemaGap::Kind::Table: return "die Tabelle " + gap.table + " fehlt";
    case TSchemaGap::Kind::Column: return "der Tabelle " + gap.table + " fehlt die Spalte " + gap.name;
    case TSchemaGap::Kind::Generator: return "der Generator " + gap.name + " fehlt";
  }
  return {};
}

std::string SchemaGapsText(const std::vector<TSchemaGap>& gaps) {
  std::vector<std::string> parts;
  for (const TSchemaGap& gap : gaps) parts.push_back(SchemaGapText(gap));
  return Join(parts);
}

// A connection for a check: dialect 1 and WIN1252 as the archive speaks them, the name as
// UTF-8 bytes, no prompt.
std::unique_ptr<TIBDatabase> Connect(const TDatabaseLocation& location, const std::string& user,
                                     const std::string& password) {
  auto database = std::make_unique<TIBDatabase>();
  database->SetLoginPrompt(false);
  database->SetIdleTimer(0);
  database->SetSQLDialect(1);
  database->Params().Add("lc_ctype=WIN1252");
  SetAdministratorLogin(database->Params(), user, password);
  database->SetDatabaseName(location.AttachName());
  database->SetConnected(true);
  return database;
}

// What the first bytes of a file say: a Firebird database begins with its header page, page
// type 1, with the page size (a power of two from 1 KB to 32 KB) at byte 16.
enum class FileKind { Database, NotDatabase, Unreadable };
FileKind SniffFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileKind::Unreadable;
  unsigned char header[20] = {};
  ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  if (got < 0) return FileKind::Unreadable;
  if (got < static_cast<ssize_t>(sizeof header) || header[0] != 1) return FileKind::NotDatabase;
  const unsigned pageSize = header[16] | (header[17] << 8);
  for (unsigned size = 1024; size <= 32768; size *= 2)
    if (pageSize == size) return FileKind::Database;
  return FileKind::NotDatabase;
}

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

std::string ForeignSentence(const std::string& typed, const std::vector<TSchemaGap>& gaps) {
  return "„" + typed + "“ ist keine Datenbank des QOR-Fotoarchivs: " + SchemaGapsText(gaps) +
         ". Wählen Sie einen anderen Namen, dann legt das Setup die Datenbank dort neu an.";
}

// The sentence for a refusal that concerns the file itself; empty for any other.
std::string FileRefusal(const EIBError& e, const std::string& typed) {
  if (e.Codes().HasEngine({isc_wrong_ods})) return WrongFormatSentence(typed);
  if (e.Codes().HasEngine({isc_bad_db_format})) return NotADatabaseSentence(typed);
  return {};
}

// A bounded TCP connection to the server's port: true when it was taken in time.
bool ServerTakesConnections(const std::string& server, std::string& problem) {
  std::string host = server, port = "3050";
  if (const std::size_t slash = server.rfind('/'); slash != std::string::npos) {
    host = server.substr(0, slash);
    port = server.substr(slash + 1);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    problem = "Der Name „" + host + "“ ist nicht bekannt (" + ::gai_strerror(rc) + ").";
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  problem = "Der Firebird-Server " + host + " (Port " + port + ") nimmt keine Verbindung an.";
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    bool taken = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!taken && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kServerProbeMilliseconds) == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        taken = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      } else {
        problem = "Der Firebird-Server " + host + " (Port " + port + ") antwortet nicht innerhalb von " +
                  std::to_string(kServerProbeMilliseconds / 1000) + " Sekunden.";
      }
    }
    ::close(fd);
    if (taken) return true;
  }
  return false;
}

// Who besides the owner and the server (user or group firebird) may read or write the file:
// "alle Benutzer", "Gruppe x", "Benutzer y"; empty when nobody.
std::vector<std::string> OtherReaders(const std::string& path, const struct stat& st) {
  std::vector<std::string> others;
  const passwd* fbUser = ::getpwnam("firebird");
  const group* fbGroup = ::getgrnam("firebird");
  const uid_t serverUid = fbUser ? fbUser->pw_uid : static_cast<uid_t>(-1);
  const gid_t serverGid = fbGroup ? fbGroup->gr_gid : static_cast<gid_t>(-1);
  auto userName = [](uid_t uid) {
    const passwd* p = ::getpwuid(uid);
    return p ? std::string(p->pw_name) : std::to_string(uid);
  };
  auto groupName = [](gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? std::string(g->gr_name) : std::to_string(gid);
  };
  if (st.st_mode & 06) others.push_back("alle Benutzer");

  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) {
    if ((st.st_mode & 060) && st.st_gid != serverGid) others.push_back("Gruppe " + groupName(st.st_gid));
    return others;
  }
  // The mask limits every named entry and the owning group.
  unsigned mask = 07;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t perms;
    if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && ::acl_get_permset(entry, &perms) == 0)
      mask = (::acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0);
  }
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t perms;
    if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &perms) != 0) continue;
    const unsigned bits = (::acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0);
    if ((bits & mask) == 0) continue;
    if (tag == ACL_GROUP_OBJ && st.st_gid != serverGid) {
      others.push_back("Gruppe " + groupName(st.st_gid));
    } else if (tag == ACL_USER) {
      const uid_t* uid = static_cast<uid_t*>(::acl_get_qualifier(entry));
      if (uid && *uid != serverUid && *uid != st.st_uid) others.push_back("Benutzer " + userName(*uid));
      ::acl_free(const_cast<uid_t*>(uid));
    } else if (tag == ACL_GROUP) {
      const gid_t* gid = static_cast<gid_t*>(::acl_get_qualifier(entry));
      if (gid && *gid != serverGid) others.push_back("Gruppe " + groupName(*gid));
      ::acl_free(const_cast<gid_t*>(gid));
    }
  }
  ::acl_free(acl);
  return others;
}

// What the checks learn and hand on to the later ones.
struct TCheckState {
  explicit TCheckState(const TCheckInput& i) : input(i) {}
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

  TIBDatabase* Reader() const { return adminConnection ? adminConnection.get() : qorConnection.get(); }

  TFailureContext Context(TFailureContext::Login login) const {
    TFailureContext context;
    context.login = login;
    context.adminName = input.adminName;
    context.server = location.server;
    context.file = location.path;
    context.fileIsHere = location.Local() && ::access(location.path.c_str(), F_OK) == 0;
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
  if (!s.Reader()) return Skipped("Die Datenbank ist nicht geöffnet (siehe oben).");
  return std::nullopt;
}
std::optional<TVerdict> NeedsCatalogue(const TCheckState& s) {
  if (auto v = NeedsDatabase(s)) return v;
  if (!s.schemaComplete) return Skipped("Das Schema ist unvollständig (siehe oben).");
  if (!s.catalogue) return Skipped("Der Schlagwortkatalog konnte nicht gelesen werden (siehe oben).");
  return std::nullopt;
}

const std::string kRerunSetup =
    "Legen Sie die Datenbank mit QOR-Setup neu an (database.ini löschen, dann QOR-Setup ausführen) oder spielen Sie "
    "eine Sicherung zurück.";

// The checks, in the order they are made. Each reads what it needs and judges it at once.
struct TCheck {
  const char* name;
  TVerdict (*run)(TCheckState&);
};

const TCheck kChecks[] = {
    {"Einstellungsdatei",
     [](TCheckState& s) {
       const std::string& file = s.input.stateFile;
       const TIniFile ini(file);
       const std::string database = ini.ReadString(kSection, "DATABASE", "");
       s.database = s.input.database.empty() ? database : s.input.database;
       if (::access(file.c_str(), R_OK) != 0)
         return Failed(file + " fehlt oder ist nicht lesbar: das Setup ist hier nicht gelaufen.",
                       "Führen Sie QOR-Setup aus.");
       if (ini.ReadString(kSection, "RUNSETUP", "FALSE") != "TRUE")
         return Failed(file + " enthält nicht RUNSETUP=TRUE: das Setup ist nicht zu Ende gelaufen.",
                       "Führen Sie QOR-Setup noch einmal aus; es setzt fort, was fehlt.");
       if (database.empty())
         return Failed(file + " nennt keine Datenbank (DATABASE fehlt).",
                       "Führen Sie QOR-Setup noch einmal aus (database.ini vorher löschen).");
       return Passed(file + ": RUNSETUP=TRUE, DATABASE=" + database + ".");
     }},
    {"Server",
     [](TCheckState& s) {
       if (s.database.empty()) return Skipped("Keine Datenbank angegeben (DATABASE oder --database).");
       s.location = LocateDatabase(s.database);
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
       if (!s.serverUp) return Skipped("Ohne erreichbaren Server nicht prüfbar.");
       if (s.location.Local()) {
         if (::access(s.location.path.c_str(), F_OK) != 0)
           return Failed("Die Datei " + s.location.path + " gibt es nicht.",
                         "Prüfen Sie DATABASE in database.ini oder legen Sie die Datenbank mit QOR-Setup an.");
         if (SniffFile(s.location.path) == FileKind::NotDatabase)
           return Failed(NotADatabaseSentence(s.database), "Nennen Sie die richtige Datenbank.");
       }
       const bool admin = s.admin;
       try {
         if (admin)
           s.adminConnection = Connect(s.location, s.input.adminName, s.input.adminPassword);
         else
           s.qorConnection = Connect(s.location, kAppUser, kAppPassword);
       } catch (const EIBError& e) {
         if (!admin) s.qorRefused = e.Message();
         const std::string file = FileRefusal(e, s.database);
         if (!file.empty()) return Failed(file + "\n" + e.Message(), "Nennen Sie die richtige Datenbank.");
         return Failed(ExplainFailure(e, s.Context(admin ? TFailureContext::Login::Administrator
                                                          : TFailureContext::Login::ApplicationUser)),
                       admin ? "Beheben Sie, was der Server meldet."
                             : "Beheben Sie, was der Server meldet; mit ISC_USER und ISC_PASSWORD prüft die Prüfung "
                               "auch als Administrator.");
       }
       const TDatabaseFormat format = ReadDatabaseFormat(*s.Reader());
       return Passed("Der Server öffnet " + s.database + " (als " +
                     (admin ? s.input.adminName : std::string(kAppUser)) + "): Speicherformat ODS " +
                     std::to_string(format.odsMajor) + "." + std::to_string(format.odsMinor) + ", Seitengröße " +
                     std::to_string(format.pageSize) + " Bytes.");
     }},
    {"Zugriff",
     [](TCheckState& s) {
       if (s.location.kind != TDatabaseLocation::Kind::LocalFile)
         return Skipped(s.location.kind == TDatabaseLocation::Kind::OnServer
                            ? "Die Datei gehört dem Server; ihre Rechte verwaltet er."
                            : "Keine Datei auf diesem Rechner.");
       struct stat st {};
       if (::stat(s.location.path.c_str(), &st) != 0) return Skipped("Die Datei gibt es nicht (siehe oben).");
       const std::vector<std::string> others = OtherReaders(s.location.path, st);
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
       if (!s.serverUp) return Skipped("Ohne erreichbaren Server nicht prüfbar.");
       if (!s.Reader() && s.qorRefused.empty()) return Skipped("Die Datenbank ist nicht geöffnet (siehe oben).");
       if (s.adminConnection && !ReadUserExists(*s.adminConnection, kAppUser))
         return Failed("Den Benutzer QOR gibt es auf dem Server " + s.location.server + " nicht.",
                       "Führen Sie QOR-Setup noch einmal aus; es legt den Benutzer an.");
       if (!s.qorConnection && s.qorRefused.empty()) {
         try {
           s.qorConnection = Connect(s.location, kAppUser, kAppPassword);
         } catch (const EIBError& e) {
           s.qorRefused = ExplainFailure(e, s.Context(TFailureContext::Login::ApplicationUser));
         }
       }
       if (!s.qorConnection) {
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
  for (std::size_t at; (at = reason.find('\n')) != std::string::npos;) reason.replace(at, 1, " / ");
  switch (v.kind) {
    case TVerdictKind::Passed: return "[bestanden] " + result.name + ": " + reason;
    case TVerdictKind::Failed: return "[FEHLER] " + result.name + ": " + reason + " Abhilfe: " + v.todo;
    case TVerdictKind::Skipped: return "[übersprungen] " + result.name + ": " + reason;
  }
  return {};
}

bool RunChecks(const TCheckInput& input, const std::function<void(const TCheckResult&)>& report) {
  TCheckState state{input};
  state.admin = !input.adminName.empty() && !input.adminPassword.empty();
  if (!state.admin)
    report({"Anmeldung",
            Skipped("ISC_USER und ISC_PASSWORD sind nicht gesetzt: geprüft wird nur, was der Benutzer QOR sehen "
                    "kann; ob es QOR auf dem Server gibt, prüft nur die Anmeldung als Administrator.")});
  bool allPassed = true;
  for (const TCheck& check : kChecks) {
    TVerdict verdict;
    try {
      verdict = check.run(state);
    } catch (const EIBError& e) {
      verdict = Failed(ExplainFailure(e, state.Context(state.adminConnection ? TFailureContext::Login::Administrator
                                                                            : TFailureContext::Login::ApplicationUser)),
                       "Beheben Sie, was der Server meldet, und prüfen Sie noch einmal.");
    } catch (const std::exception& e) {
      verdict = Failed(e.what(), "Prüfen Sie noch einmal.");
    }
    if (verdict.kind == TVerdictKind::Failed) allPassed = false;
    report({check.name, verdict});
  }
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
  if (location.Local() && SniffFile(location.path) == FileKind::NotDatabase)
    throw EDatabaseRefused(NotADatabaseSentence(location.typed));
  std::unique_ptr<TIBDatabase> database;
  try {
    database = Connect(location, adminName, adminPassword);
  } catch (const EIBError& e) {
    const std::string sentence = FileRefusal(e, location.typed);
    if (!sentence.empty()) throw EDatabaseRefused(sentence + "\n" + e.Message());
    throw;
  }
  std::vector<TSchemaGap> gaps;
  try {
    gaps = ReadSchemaGaps(*database);
  } catch (...) {
    database->ForceClose();
    throw;
  }
  database->CloseConnection();
  if (!gaps.empty()) throw EDatabaseRefused(ForeignSentence(location.typed, gaps));
}

std::string ControlCharacterSentence(const std::string& typed) {
  for (char c : typed)
    if (static_cast<unsigned char>(c) < 0x20)
      return "Der Datenbankname enthält ein Steuerzeichen (etwa einen Zeilenumbruch oder Tabulator); Namen mit "
             "Steuerzeichen werden nicht angenommen. Geben Sie den Namen ohne sie ein.";
  return {};
}
