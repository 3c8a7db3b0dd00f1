// The setup run shared by the window and the unattended mode: placement, the server's check
// of the placed database, the state file, and the server steps. Relies on the client
// layer's services and connection (db/), the catalogue (keywords/), the platform's file
// placement and the operator's sentences for server failures (SetupMessages).
#include "app/SetupRun.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "app/Check.h"
#include "app/IniFiles.h"
#include "app/SetupMessages.h"
#include "keywords/SeedTree.h"
#include "platform/FileCopy.h"

namespace {

const char* const kSection = "MAIN";

TFailureContext AdminContext(const TDatabaseLocation& location, const TSetupInput& input) {
  TFailureContext context;
  context.login = TFailureContext::Login::Administrator;
  context.adminName = input.adminName;
  context.server = location.server;
  context.file = location.path;
  context.fileIsHere = location.Local() && platform::FileExists(location.path);
  context.networkRules = !location.ConnectionRules().empty();
  return context;
}

TFailureContext AppUserContext(const TDatabaseLocation& location, const TSetupInput& input) {
  TFailureContext context = AdminContext(location, input);
  context.login = TFailureContext::Login::ApplicationUser;
  return context;
}

// A server error as the operator's text: the sentence its codes call for, or `fallback`
// when they name nothing the operator can act on, then the server's own text.
[[noreturn]] void ThrowExplained(const EIBError& e, const TFailureContext& context, const std::string& fallback = {}) {
  const std::string sentence = OperatorSentence(e, context);
  throw ESetupError(FailureText(sentence.empty() ? fallback : sentence, e), FailureKindName(ClassifyFailure(e)));
}

// Runs a server call of a step; a server error leaves as the operator's text for it. The
// client layer's own errors go on to the run, which explains them (Run).
template <typename Call>
void Explained(const TFailureContext& context, Call call, const std::string& fallback = {}) {
  try {
    call();
  } catch (const EIBClientError&) {
    throw;
  } catch (const EIBError& e) {
    ThrowExplained(e, context, fallback);
  }
}

// Logs a service out when the scope ends with it still attached, however it ends: a service
// left attached could not take the next run's login. A failed request has logged out
// already; a logout that fails on the way out gives way to the failure under way.
class TServiceLogout {
public:
  explicit TServiceLogout(TIBCustomService& service) : service_(service) {}
  ~TServiceLogout() {
    if (!service_.Active()) return;
    try {
      service_.SetActive(false);
    } catch (...) {
    }
  }
  TServiceLogout(const TServiceLogout&) = delete;
  TServiceLogout& operator=(const TServiceLogout&) = delete;

private:
  TIBCustomService& service_;
};

// Puts a callback back as it was when the scope ends, however it ends.
template <typename Callback>
class TRestoreOnExit {
public:
  explicit TRestoreOnExit(Callback& slot) : slot_(slot), saved_(slot) {}
  ~TRestoreOnExit() { slot_ = std::move(saved_); }
  TRestoreOnExit(const TRestoreOnExit&) = delete;
  TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;
  const Callback& Saved() const { return saved_; }

private:
  Callback& slot_;
  Callback saved_;
};

// The one place a service is told its server: the database's, always over TCP (on this
// platform a service name without a host would open an in-process engine instead; a local
// file's server is "localhost", over the loopback).
void ReachServer(TIBCustomService& service, const TDatabaseLocation& location) {
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName(location.server);
  ApplyConnectionRules(service.Params(), location);
}

// The program folder's run lock for as long as it lives: an exclusive flock on the lock
// file, which is its owner's only. The holder removes the file before it lets go, so the
// program folder keeps nothing of a run but the state file; a run that locked a file which
// is gone meanwhile (its holder removed it) tries again on the new one.
class TRunLock {
public:
  enum class State { Held, Busy, Unavailable };
  explicit TRunLock(std::string file) : file_(std::move(file)) {
    for (int attempt = 0; attempt < 3 && state_ == State::Unavailable && error_ == 0; ++attempt) Acquire();
    if (state_ == State::Unavailable && error_ == 0) state_ = State::Busy;
  }
  ~TRunLock() {
    if (state_ == State::Held) ::unlink(file_.c_str());
    if (fd_ >= 0) ::close(fd_);  // closing ends the lock
  }
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;
  State state() const { return state_; }
  int error() const { return error_; }

private:
  void Acquire() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        state_ = State::Busy;
      else
        error_ = errno;
      return;
    }
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::stat(file_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      state_ = State::Held;
  }

  std::string file_;
  int fd_ = -1;
  int error_ = 0;
  State state_ = State::Unavailable;
};

}  // namespace

void PrepareService(TIBCustomService& service) {
  service.SetLoginPrompt(false);
  service.SetTraceFlags(0);
  service.SetConnectTimeout(kServerAnswerSeconds);
}

void SetAdministratorLogin(TStringList& params, const std::string& name, const std::string& password) {
  for (const char* key : {"utf8_filename", "user_name", "password"})
    for (int i; (i = params.IndexOfName(key)) >= 0;) params.Delete(i);
  params.Add("utf8_filename=");
  params.Add("user_name=" + name);
  params.Add("password=" + password);
}

TSetupRun::TSetupRun(TIBSecurityService& users, TIBRestoreService& restore, TCatalogue& catalogue)
    : users_(users), restore_(restore), catalogue_(catalogue) {
  catalogue_.dhaupt().SetConnectTimeout(kServerAnswerSeconds);
  VerifyDatabase = [this](const TDatabaseLocation& l, const TSetupInput& i) { VerifyOnServer(l, i); };
  ServerSteps = [this](const TDatabaseLocation& l, const TSetupInput& i) { RunServerSteps(l, i); };
  ExamineFoundDatabase = [](const TDatabaseLocation& l, const TSetupInput& i) {
    CheckExistingDatabase(l, i.adminName, i.adminPassword);
  };
}

void TSetupRun::Step(const std::string& line) const {
  if (log_) log_->Step(line);
  if (OnStep) OnStep(line);
  StopIfRequested();
}

void TSetupRun::StopIfRequested() const {
  if (StopRequested && StopRequested())
    throw ESetupError(StoppedByTermination());
}

bool TSetupRun::StateFileWritable() const {
  const std::string file = StateFileName();
  struct stat st {};
  // The file is replaced through a new file beside it, so its folder must take one.
  if (::access(programFolder.empty() ? "." : programFolder.c_str(), W_OK) != 0) return false;
  if (::stat(file.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(file.c_str(), W_OK) == 0;
}

std::string TSetupRun::StateFileNotWritableNotice() const {
  return "QOR-Setup darf die Einstellungsdatei " + StateFileName() +
         " nicht schreiben, in der es festhält, was eingerichtet ist. Starten Sie QOR-Setup über seinen "
         "Eintrag im Anwendungsmenü (es fragt dann nach dem Administratorpasswort) oder als Administrator "
         "(root).";
}

TSetupResult TSetupRun::Run(const TSetupInput& input) {
  TDatabaseLocation where = LocateDatabase(input.database);
  where.insecureAllowed = input.allowInsecureServer;
  TRunLog log(programFolder, logMode);
  log.Begin(input.database, "Server " + where.server + ", " + (input.seedKeywords ? "mit" : "ohne") +
                                " Schlagwortkatalog" +
                                (where.ConnectionRules().empty() ? "" : ", nur verschlüsselt und mit SRP"));
  const TRestoreOnExit unlog(log_);
  log_ = &log;
  try {
    try {
      const TSetupResult result = RunSteps(input, where);
      log.Done(result == TSetupResult::AlreadyDone ? "Setup wurde schon ausgeführt" : "Setup abgeschlossen");
      return result;
    } catch (const EIBError& e) {
      // What no step explained still begins with a German sentence: a reply the layer could
      // not read, the layer's own fault, or a server failure of no known kind.
      throw ESetupError(ExplainFailure(e, AdminContext(where, input)), FailureKindName(ClassifyFailure(e)));
    }
  } catch (const ESetupError& e) {
    log.Failed(e.Kind(), e.Message());
    throw;
  } catch (const std::exception& e) {
    log.Failed({}, e.what());
    throw;
  }
}

TSetupResult TSetupRun::RunSteps(const TSetupInput& input, const TDatabaseLocation& location) {
  const TRunLock lock(LockFileName());
  if (lock.state() == TRunLock::State::Busy)
    throw ESetupBusy("Ein anderes QOR-Setup richtet diese Installation gerade ein (" + programFolder +
                     "). Dieser Lauf hat nichts verändert. Warten Sie, bis das andere Setup beendet ist.");
  if (TIniFile(StateFileName()).ReadString(kSection, "RUNSETUP", "FALSE") == "TRUE") return TSetupResult::AlreadyDone;
  // A run that could not be recorded would place a database and then fail: say so first.
  if (!StateFileWritable()) throw ESetupError(StateFileNotWritableNotice());
  if (lock.state() != TRunLock::State::Held)
    throw ESetupError("QOR-Setup kann die Sperrdatei " + LockFileName() +
                      " nicht anlegen, mit der es einen zweiten gleichzeitigen Lauf verhindert: " +
                      platform::SystemErrorText(lock.error()) + ".");

  if (const std::string refused = ControlCharacterSentence(input.database); !refused.empty())
    throw ESetupError(refused);
  if (location.kind == TDatabaseLocation::Kind::Invalid)
    throw ESetupError("„" + input.database +
                      "“ ist kein Datenbankname, unter dem das Setup eine Datenbank anlegen kann. Geben Sie einen "
                      "vollständigen Pfad an, der mit / beginnt, oder einen Namen mit Server, zum Beispiel "
                      "localhost:/var/lib/firebird/3.0/data/qor.fdb.");

  StopIfRequested();
  // The restore hands its login on to the user step; nothing stays logged in after the run.
  const TServiceLogout usersLogout(users_);
  placedSeeded_ = false;
  const bool madeHere = location.Local() ? PlaceLocally(location, input) : PlaceOnServer(location, input);
  try {
    // A database the server has just restored is one it made and opened itself.
    if (VerifyDatabase && (location.Local() || !madeHere)) VerifyDatabase(location, input);
  } catch (...) {
    // A copy the server cannot open is of no use; what was there before stays.
    if (madeHere && location.Local() && ::unlink(location.path.c_str()) == 0)
      Step("Die Kopie " + location.path + " ist wieder entfernt.");
    throw;
  }

  TIniFile(StateFileName()).WriteString(kSection, "DATABASE", input.database);
  placedSeeded_ = madeHere && input.seedKeywords;
  StopIfRequested();
  if (ServerSteps) ServerSteps(location, input);
  StopIfRequested();
  TIniFile(StateFileName()).WriteString(kSection, "RUNSETUP", "TRUE");
  Step("Setup abgeschlossen.");
  return TSetupResult::Done;
}

void TSetupRun::ExamineFound(const TDatabaseLocation& location, const TSetupInput& input) {
  if (!ExamineFoundDatabase) return;
  Explained(
      AdminContext(location, input), [&] { ExamineFoundDatabase(location, input); },
      "Der Firebird-Server kann die Datenbank „" + location.typed + "“ nicht öffnen.");
}

bool TSetupRun::PlaceLocally(const TDatabaseLocation& location, const TSetupInput& input) {
  const std::string& path = location.path;
  if (platform::FileExists(path)) {
    ExamineFound(location, input);
    Step("Datenbank " + path + " ist schon vorhanden und wird verwendet.");
    return false;
  }
  const std::string source = input.seedKeywords ? SeededTemplateFileName() : TemplateFileName();
  if (const platform::CopyResult copy = platform::CopyFileExclusive(source, path); !copy) {
    const std::string reason = platform::SystemErrorText(copy.error);
    if (copy.side == platform::CopySide::Source)
      throw ESetupError("Die Datenbankvorlage " + source + " kann nicht gelesen werden: " + reason +
                        ". Die Installation von QOR-Setup ist unvollständig.");
    throw ESetupError("Die Datenbank kann nicht nach " + path + " kopiert werden: " + reason +
                      ". Prüfen Sie den Zielordner oder wählen Sie einen anderen.");
  }
  if (const platform::ServerAccessResult access = platform::GrantServerAccess(path); !access) {
    ::unlink(path.c_str());
    throw ESetupError("Die Datenbankdatei " + path +
                      " kann dem Firebird-Server nicht zugänglich gemacht werden, ohne sie für alle Benutzer zu "
                      "öffnen (" + platform::SystemErrorText(access.error) +
                      "). Nehmen Sie Ihr Benutzerkonto in die Gruppe firebird auf, wählen Sie einen Ordner, der "
                      "dieser Gruppe gehört, oder lassen Sie den Server die Datenbank anlegen, zum Beispiel unter "
                      "localhost:/var/lib/firebird/3.0/data/qor.fdb.");
  }
  Step("Datenbankvorlage nach " + path + " kopiert.");
  return true;
}

void TSetupRun::VerifyOnServer(const TDatabaseLocation& location, const TSetupInput& input) {
  Explained(
      AdminContext(location, input), [&] { AttachAsAdministrator(location, input); },
      "Der Firebird-Server kann die Datenbank „" + location.typed + "“ nicht öffnen.");
}

void TSetupRun::AttachAsAdministrator(const TDatabaseLocation& location, const TSetupInput& input) {
  TIBDatabase probe;
  probe.SetLoginPrompt(false);
  probe.SetConnectTimeout(kServerAnswerSeconds);
  SetAdministratorLogin(probe.Params(), input.adminName, input.adminPassword);
  ApplyConnectionRules(probe.Params(), location);
  probe.SetDatabaseName(location.AttachName());
  probe.SetConnected(true);
  probe.CloseConnection();
}

bool TSetupRun::PlaceOnServer(const TDatabaseLocation& location, const TSetupInput& input) {
  const TFailureContext context = AdminContext(location, input);
  // No look first: a restore that may not replace refuses a database that is there already,
  // and that refusal is the look.
  ReachServer(restore_, location);
  restore_.SetLoginPrompt(false);
  SetAdministratorLogin(restore_.Params(), input.adminName, input.adminPassword);
  restore_.SetDatabaseName(location.path);
  restore_.SetBackupFile(input.seedKeywords ? SeededTemplateBackupName() : TemplateBackupName());
  try {
    const TServiceLogout logout(restore_);
    restore_.SetActive(true);
    restore_.ServiceStart();
    // The user step goes on over this login: over a network each login costs several round
    // trips. The run logs the user service out however it ends.
    users_.TakeAttachment(restore_);
  } catch (const EIBClientError&) {
    throw;
  } catch (const EIBError& e) {
    // Something is there already: used as it is, once the server has shown it can open it.
    if (FailureSays(e, TFileFact::Exists)) {
      ExamineFound(location, input);
      Step("Datenbank " + location.typed + " ist schon vorhanden und wird verwendet.");
      return false;
    }
    if (FailureSays(e, TFileFact::CannotCreate)) {
      // A file the server cannot open, or no room for a new one: only an open tells which.
      try {
        AttachAsAdministrator(location, input);
      } catch (const EIBError& open) {
        if (const std::string refused = FoundFileRefusal(open, location.typed); !refused.empty())
          throw ESetupError(FailureText(refused, open));
        if (!FailureSays(open, TFileFact::CannotOpen))
          throw ESetupError(FailureText(ServerCannotOpen(context), open));
        throw ESetupError(FailureText(ServerCannotCreate(context), e));
      }
      ExamineFound(location, input);
      Step("Datenbank " + location.typed + " ist schon vorhanden und wird verwendet.");
      return false;
    }
    const std::string kind = FailureKindName(ClassifyFailure(e));
    if (FailureSays(e, TFileFact::InUse)) throw ESetupError(FailureText(DatabaseInUse(context), e), kind);
    if (FailureSays(e, TFileFact::NameUnusable)) throw ESetupError(FailureText(ServerCannotUseName(context), e), kind);
    // Whatever else the restore reports, the server did not create the database.
    ThrowExplained(e, context, RestoreRefused(context));
  }
  Step("Datenbank " + location.typed + " vom Server angelegt.");
  return true;
}

void TSetupRun::RunServerSteps(const TDatabaseLocation& location, const TSetupInput& input) {
  EnsureApplicationUser(location, input);
  if (input.seedKeywords) SeedCatalogue(location, input);
}

void TSetupRun::EnsureApplicationUser(const TDatabaseLocation& location, const TSetupInput& input) {
  // Still logged in when this run's restore placed the database.
  if (!users_.Active()) {
    ReachServer(users_, location);
    SetAdministratorLogin(users_.Params(), input.adminName, input.adminPassword);
  }
  bool present = false;
  Explained(AdminContext(location, input), [&] {
    const TServiceLogout logout(users_);
    users_.SetActive(true);
    users_.ListUsers();
    for (int i = 0; i < users_.UserCount(); ++i)
      if (users_.UserEntry(i)->UserName == kAppUser) present = true;
    if (!present) {
      users_.SetUserName(kAppUser);
      users_.SetPassword(kAppPassword);
      users_.AddUserAccount();
    }
    users_.SetActive(false);
  });
  Step(present ? "Server-Benutzer QOR ist vorhanden." : "Server-Benutzer QOR angelegt.");
}

void TSetupRun::SeedCatalogue(const TDatabaseLocation& location, const TSetupInput& input) {
  TCatalogue::TEnsured ensured;
  {
    // Progress and stop requests are heard between entries; whoever else listens to the
    // registrations still does, and alone again once the catalogue step ends.
    const TRestoreOnExit listener(catalogue_.OnRegistered);
    catalogue_.OnRegistered = [this, &previous = listener.Saved()](std::size_t done) {
      if (previous) previous(done);
      if (OnProgress) OnProgress(done, kSeedNodeCount);
      StopIfRequested();
    };
    Explained(AppUserContext(location, input), [&] {
      ensured = catalogue_.EnsureSeedKeywords(location, TLogin{kAppUser, kAppPassword}, placedSeeded_);
    });
  }
  const std::size_t failed = ensured.failed;
  const std::string total = std::to_string(kSeedNodeCount);
  if (failed > 0) {
    std::string reason = "Der Grund ist nicht bekannt.";
    if (std::exception_ptr first = catalogue_.FirstFailure()) {
      try {
        std::rethrow_exception(first);
      } catch (const EIBError& e) {
        TFailureContext context = AppUserContext(location, input);
        context.opening = false;
        reason = ExplainFailure(e, context);
      } catch (const std::exception& e) {
        reason = e.what();
      }
    }
    throw ESetupError("Der Schlagwortkatalog ist unvollständig: " + std::to_string(failed) + " von " + total +
                      " Einträgen konnten nicht eingetragen werden. Erster Grund:\n" + reason);
  }
  Step("Schlagwortkatalog eingetragen: " + total + " von " + total + " Einträgen.");
}
