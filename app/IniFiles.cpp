// The state file's INI object over the platform's private-profile reader and writer; a
// refused write becomes the operator's German message naming the file.
#include "app/IniFiles.h"

#include "platform/PrivateProfile.h"

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  return platform::ReadProfileString(fileName_, section, key, fallback);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (platform::WriteProfileString(fileName_, section, key, value) != 0)
    throw EIniFileException("In " + fileName_ + " kann nicht geschrieben werden");
}
