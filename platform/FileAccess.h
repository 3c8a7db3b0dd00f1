// Who may open a file on this machine besides its owner and the database server: read from
// the file's mode and its access-control entries (the mask applied), as a check of a placed
// database needs it. The counterpart of GrantServerAccess (FileCopy), which gives such access.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One holder of read or write access to a file.
struct AccessHolder {
  enum class Kind { Everyone, User, Group };
  Kind kind;
  std::string name;  // User, Group: the name (or the number when it has none)
  bool operator==(const AccessHolder&) const = default;
};

// Everyone who may read or write the file apart from its owner, the user `serverUser` and
// the group `serverGroup`; empty when nobody. Errors of the file's reading give an empty list:
// the caller has found the file already.
std::vector<AccessHolder> OthersWithAccess(const std::string& path, const std::string& serverUser = "firebird",
                                           const std::string& serverGroup = "firebird");

}  // namespace platform
