// Placing the template database: an existence test and a byte copy that never overwrites
// anything, not even a file that appears between the test and the copy.
#pragma once

#include <string>

namespace platform {

// True when a regular file (or a link to one) exists under `path`; a folder does not count.
bool FileExists(const std::string& path);

// Copies `source` to a new file `target`, created exclusively. On failure the target is not
// left behind half-written and the errno value is returned; 0 on success. The copy is made
// readable and writable for the local database server, which runs as its own user: group
// "firebird" with 0660 where the caller may set that group, else 0666.
int CopyFileExclusive(const std::string& source, const std::string& target);

// The German text for an errno value, for messages the operator reads.
std::string SystemErrorText(int err);

}  // namespace platform
