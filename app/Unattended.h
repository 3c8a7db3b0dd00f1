// The program without a window: `qorsetup --unattended [--database NAME] [--no-keywords]`
// runs the same setup run as "Datenbank anlegen", for administrators who provision machines
// by script; `qorsetup --check [--database NAME]` checks an installed database for a support
// desk and changes nothing (Check). The administrator's login comes from ISC_USER and ISC_PASSWORD, the variables
// Firebird's own tools read, so that it never stands on a command line. One German line per
// step goes to standard output, errors (the window's texts) to standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses.
enum TUnattendedExit : int {
  ueDone = 0,         // the setup completed
  ueStepFailed = 1,   // a step failed; the state is that of a failed click
  ueUsage = 2,        // wrong usage (the usage text follows)
  ueAlreadyDone = 3,  // the state file says the setup was run already
};

// What the command line asks for.
struct TCommandLine {
  enum class Mode { Window, Unattended, Check, Help, Version, Wrong };
  Mode mode = Mode::Window;
  std::string database;  // empty: the default database
  bool seedKeywords = true;
  bool allowInsecureServer = false;  // --allow-insecure-server, in every mode
  std::string problem;   // Wrong: what is wrong, in German
};

// Reads the arguments after the program's name.
TCommandLine ReadCommandLine(const std::vector<std::string>& args);

// The usage text.
std::string UsageText(const std::string& program);

// Runs the unattended mode or the check (or prints help, version, usage errors); the exit
// status. The check exits 0 when every check passed, 1 when one failed, 2 on wrong usage.
// programFolder: the folder of the state file and the template (with its trailing "/").
int RunUnattended(const TCommandLine& line, const std::string& program, const std::string& programFolder,
                  std::ostream& out, std::ostream& err);
