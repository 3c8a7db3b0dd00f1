// The log of every run, for an administrator who must later tell what a setup did: each run
// (window, unattended, check) appends its lines to setup.log beside database.ini, with the
// state file's owner and protection, and hands the same lines to the system log (which drops
// them when no logger listens). A line holds the time, the program's version and process,
// the mode and what happened: the database and server at the start, each step, and the end
// with the failure's kind and the server's text. Never a password: nothing here is given one.
// A log that cannot be written never stops a run.
#pragma once

#include <string>

class TRunLog {
public:
  // mode: how the run was started ("Fenster", "ohne Fenster", "Prüfung").
  TRunLog(std::string programFolder, std::string mode);
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  std::string FileName() const { return folder_ + "setup.log"; }

  // The database as named, and what else the run was asked for.
  void Begin(const std::string& database, const std::string& details = {});
  void Step(const std::string& text);
  // The end of the run: its outcome, or the failure's kind and the whole text the operator read.
  void Done(const std::string& outcome);
  void Failed(const std::string& kind, const std::string& text);

private:
  void Write(const std::string& what);

  std::string folder_;
  std::string mode_;
};
