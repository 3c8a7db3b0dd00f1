// INI files with the private-profile semantics the setup's state file relies on: section
// and key names matched without regard to case, values trimmed, one pair of enclosing
// quotes removed, at most 2047 characters returned; a write replaces a key in place and
// keeps every other line byte for byte, its own line break included, and every line it writes
// ends with a line break. A write never leaves the file half-written: the new content goes to
// a file beside it, which takes the old one's owner, group, mode and access-control entries
// before it is renamed over the old one. A caller who may write the file but not give it its
// owner (not root) writes it in place instead.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// The value under [section] key, or `fallback` when the file, section or key is missing or
// the file cannot be read.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback);

// Sets [section] key=value, creating file, section and key as needed. Returns 0 on success,
// else an errno value: the file is then unchanged. A file without any write permission bit
// counts as read-only even for root, as a read-only file would elsewhere.
int WriteProfileString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& value);

// Longest value a read returns.
inline constexpr size_t kProfileValueMax = 2047;

// Gives the open file `fd` the owner, group, mode and access-control entries of `model`
// (whose stat is `st`); 0 or an errno value. Only root may give a file another owner.
int TakeOverAccess(int fd, const std::string& model, const struct stat& st);

// Appends `text` to `file`, creating it when missing, and gives it the protection of
// `model` when that exists (mode 0644 otherwise, as a new state file gets it); 0 or an
// errno value. A link is not followed: the file is the program folder's own.
int AppendLikeFile(const std::string& file, const std::string& model, const std::string& text);

}  // namespace platform
