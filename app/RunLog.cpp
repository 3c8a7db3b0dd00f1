// Appending a run's lines: a whole line at a time, so that two runs at once interleave by
// lines only; the text's own line breaks are kept inside its line.
#include "app/RunLog.h"

#include <syslog.h>
#include <unistd.h>

#include <ctime>

#include "platform/PrivateProfile.h"
#include "qor_version.h"

namespace {

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return text;
}

// One line of the log: line breaks inside become " | ".
std::string OneLine(const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += text[i] == '\n' || text[i] == '\r' ? std::string(" | ") : std::string(1, text[i]);
  }
  return line;
}

}  // namespace

TRunLog::TRunLog(std::string programFolder, std::string mode) : folder_(std::move(programFolder)), mode_(std::move(mode)) {}

void TRunLog::Begin(const std::string& database, const std::string& details) {
  Write("Beginn, Datenbank „" + database + "“" + (details.empty() ? "" : " (" + details + ")"));
}

void TRunLog::Step(const std::string& text) { Write("Schritt: " + text); }

void TRunLog::Done(const std::string& outcome) { Write("Ende: " + outcome); }

void TRunLog::Failed(const std::string& kind, const std::string& text) {
  Write("Fehler" + (kind.empty() ? std::string() : " (" + kind + ")") + ": " + text);
}

void TRunLog::Write(const std::string& what) {
  const std::string body = "qorsetup " QOR_VERSION " [" + std::to_string(::getpid()) + "] " + mode_ + ": " + OneLine(what);
  // A log that cannot be written (a check run by an ordinary user) leaves the system log.
  platform::AppendLikeFile(FileName(), folder_ + "database.ini", Now() + " " + body + "\n");
  ::syslog(LOG_USER | LOG_INFO, "%s", body.c_str());
}
