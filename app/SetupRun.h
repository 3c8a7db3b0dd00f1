// The setup run: what "Datenbank anlegen" does, and what the unattended mode does, as one
// piece of code. In order:
//   0. one run per program folder: the run holds an exclusive lock on database.lock beside
//      the state file from its first look at the state file to its end;
//   1. a run that the state file marks as done is refused;
//   2. the database is placed: a local path gets a copy of the template that only its owner
//      and the server's user may open; a name with a server has that server restore the
//      template's backup (told not to replace, it finds an existing database itself); a
//      database that is already there is used as it is, once it proved to be the archive's
//      (Check). With the keyword catalogue asked for, the template is the seeded one, which
//      holds the catalogue already;
//   3. the server must open the database (as the administrator) before anything else
//      happens; a copy it cannot open is removed again. A database the server restored
//      itself needs no such check;
//   4. DATABASE in the state file names the database of this run;
//   5. the server steps: the application's server user QOR, then, when asked, the keyword
//      catalogue: QOR logs in and looks at it in one statement; an incomplete one is
//      completed row by row, all 68 entries or a failure;
//   6. RUNSETUP=TRUE.
// Every failure stops the run with an error whose text the operator can act on, and leaves
// everything done so far in place, so that one more run completes the setup. Nothing here
// shows anything: the window and the unattended mode each report in their own way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "db/IBRestore.h"
#include "db/IBUserAdmin.h"
#include "db/IBUtils.h"
#include "keywords/Catalogue.h"
#include "app/DatabaseName.h"
#include "app/RunLog.h"

// A step of the setup that failed; the message is what the operator reads. A server failure
// carries its kind's name as well, for the run's log.
class ESetupError : public Exception {
public:
  using Exception::Exception;
  ESetupError(std::string message, std::string kind) : Exception(std::move(message)), kind_(std::move(kind)) {}
  const std::string& Kind() const { return kind_; }

private:
  std::string kind_;
};

// Another run holds the program folder's lock; this one has changed nothing.
class ESetupBusy : public ESetupError {
public:
  using ESetupError::ESetupError;
};

// The application's own server user, which the run creates and as which it looks at the
// keyword catalogue.
inline constexpr const char* kAppUser = "QOR";
inline constexpr const char* kAppPassword = "kurbelrad";

// The operator's entries: texts as UTF-8, the database name as the file system's bytes.
struct TSetupInput {
  std::string database;
  std::string adminName;
  std::string adminPassword;
  bool seedKeywords = true;
  // The operator's explicit word that a server over the network may talk in the clear or
  // log in the legacy way (--allow-insecure-server); never the default.
  bool allowInsecureServer = false;
};

enum class TSetupResult { Done, AlreadyDone };

class TSetupRun {
public:
  // The components the run works with; they belong to the caller and outlive the run.
  TSetupRun(TIBSecurityService& users, TIBRestoreService& restore, TCatalogue& catalogue);

  // The folder of the state file and the template; the executable's folder in the program.
  std::string programFolder;
  std::string StateFileName() const { return programFolder + "database.ini"; }
  std::string TemplateFileName() const { return programFolder + "db/emtpy.gdb"; }
  std::string TemplateBackupName() const { return programFolder + "db/emtpy.fbk"; }
  // The template with the starting keyword catalogue, and its backup.
  std::string SeededTemplateFileName() const { return programFolder + "db/schlagworte.gdb"; }
  std::string SeededTemplateBackupName() const { return programFolder + "db/schlagworte.fbk"; }
  // The lock file of one run at a time, beside the state file.
  std::string LockFileName() const { return programFolder + "database.lock"; }

  // The default database: the program folder's db/qor.gdb.
  std::string DefaultDatabase() const { return programFolder + "db/qor.gdb"; }

  // Whether the state file can be written (an existing file, or a new one in its folder).
  bool StateFileWritable() const;
  // The German notice for a state file that cannot be written.
  std::string StateFileNotWritableNotice() const;

  // How the run was started, for its log (setup.log beside the state file).
  std::string logMode = "Fenster";

  // One German line for each step done.
  std::function<void(const std::string& line)> OnStep;
  std::function<void(std::size_t done, std::size_t total)> OnProgress;

  // Asked between steps and between catalogue entries: true stops the run there (the
  // program is being ended), with everything done so far kept.
  std::function<bool()> StopRequested;

  // The server's parts of the run, for tests that stand in for the server: the check that
  // the server opens the placed database (step 3), and the server steps (step 5).
  std::function<void(const TDatabaseLocation&, const TSetupInput&)> VerifyDatabase;
  std::function<void(const TDatabaseLocation&, const TSetupInput&)> ServerSteps;
  // A database found at the name, before anything is recorded: opened as the administrator
  // and refused (EDatabaseRefused) unless it is the archive's (CheckExistingDatabase).
  std::function<void(const TDatabaseLocation&, const TSetupInput&)> ExamineFoundDatabase;

  // Runs the setup. AlreadyDone when the state file says so (nothing else happens then).
  // Errors: ESetupError with the operator's text (ESetupBusy while another run holds the
  // program folder), and EIniFileException for a state file that cannot be written.
  TSetupResult Run(const TSetupInput& input);

private:
  // The run's steps at `location`, the database as the run read it from the input.
  TSetupResult RunSteps(const TSetupInput& input, const TDatabaseLocation& location);
  // The real steps, which VerifyDatabase and ServerSteps start out as.
  void VerifyOnServer(const TDatabaseLocation& location, const TSetupInput& input);
  void RunServerSteps(const TDatabaseLocation& location, const TSetupInput& input);
  void Step(const std::string& line) const;
  void StopIfRequested() const;
  // Places the database; true when this run made it (and so may remove it again).
  bool PlaceLocally(const TDatabaseLocation& location, const TSetupInput& input);
  bool PlaceOnServer(const TDatabaseLocation& location, const TSetupInput& input);
  // A database found at the name: ExamineFoundDatabase, its server errors explained.
  void ExamineFound(const TDatabaseLocation& location, const TSetupInput& input);
  // Opens the database as the administrator and closes it again; the server's error as it is.
  static void AttachAsAdministrator(const TDatabaseLocation& location, const TSetupInput& input);
  void EnsureApplicationUser(const TDatabaseLocation& location, const TSetupInput& input);
  void SeedCatalogue(const TDatabaseLocation& location, const TSetupInput& input);

  // This run has placed the seeded template (the catalogue step then only reads it).
  bool placedSeeded_ = false;
  TRunLog* log_ = nullptr;  // the running run's log
  TIBSecurityService& users_;
  TIBRestoreService& restore_;
  TCatalogue& catalogue_;
};

// A service as the setup uses it: no login prompt, no tracing, the run's wait for the server's
// answer. Its server is the run's to name, from the database's location, before it attaches.
void PrepareService(TIBCustomService& service);

// The login lines of a service or a connection for the administrator: texts marked as
// UTF-8, then the name and the password. Earlier login lines are replaced, never added to: a
// login that carries two different names is refused by the server.
void SetAdministratorLogin(TStringList& params, const std::string& name, const std::string& password);
