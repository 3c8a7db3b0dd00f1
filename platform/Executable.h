// Where the running program lives. The setup keeps its state file and finds its template
// database beside the executable, whatever the working directory is.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable (the file system's bytes).
std::string ExecutablePath();

// The executable's folder with its trailing "/".
std::string ExecutableFolder();

// The executable's file name without its folder.
std::string ExecutableFileName();

// The target of a symbolic link as the file system holds it, however long; empty when the
// link cannot be read.
std::string LinkTarget(const std::string& link);

}  // namespace platform
