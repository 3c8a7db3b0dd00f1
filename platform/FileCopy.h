// Placing the template database on this machine: an existence test, a byte copy that never
// overwrites anything (not even a file that appears between the test and the copy), and
// the step that lets the local database server, which runs as its own user, open the copy
// while nobody else can.
#pragma once

#include <string>

// The results carry errno values; SystemErrorText gives their German text.
#include "platform/SystemError.h"

namespace platform {

// True when a regular file (or a link to one) exists under `path`; a folder does not count.
bool FileExists(const std::string& path);

// Which side of a copy failed.
enum class CopySide { None, Source, Target };

struct CopyResult {
  int error = 0;  // errno value, 0 on success
  CopySide side = CopySide::None;
  explicit operator bool() const { return error == 0; }
};

// Copies `source` to a new file `target`, created exclusively with mode 0600 (owner only).
// On failure the target is not left behind and the result says which side failed.
CopyResult CopyFileExclusive(const std::string& source, const std::string& target);

// How the server user got its access.
enum class ServerAccess {
  Group,               // group `serverGroup`, mode 0660
  AccessControlEntry,  // mode 0600 plus an entry giving user `serverUser` read and write
};

struct ServerAccessResult {
  int error = 0;  // errno value of the last step tried; 0 on success
  ServerAccess how = ServerAccess::Group;
  explicit operator bool() const { return error == 0; }
};

// Makes the file readable and writable for the database server's user and for its owner,
// and for nobody else: the server's group with mode 0660 where the caller may give the file
// that group, otherwise mode 0600 plus an access-control entry for the server's user. Every
// step's result is checked; on failure the file keeps mode 0600.
ServerAccessResult GrantServerAccess(const std::string& path, const std::string& serverUser = "firebird",
                                     const std::string& serverGroup = "firebird");

}  // namespace platform
