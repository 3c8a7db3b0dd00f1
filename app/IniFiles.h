// The INI file object through which the setup reads and writes its state file. It lives
// for one read or one write; each write reaches the disk before it returns.
#pragma once

#include <string>

#include "platform/Exception.h"

class EIniFileException : public Exception {
public:
  using Exception::Exception;
};

class TIniFile {
public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // Raises EIniFileException "In %s kann nicht geschrieben werden" when the system refuses.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
  std::string fileName_;
};
