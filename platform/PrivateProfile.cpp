// The state file's INI reading and writing: the file is read whole into classified lines
// (section header, key line, anything else), a read looks the key up in them, and a write
// changes or adds one line and writes the whole file anew beside the old one, then renames it
// over it, so a failed write leaves the old file as it was.
#include "platform/PrivateProfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A line's role: section header, key line, or anything else (kept as it stands).
struct Line {
  std::string text;
  std::string end;  // its own line break: "\r\n", "\n", "\r", or none for a last line without one
  bool isSection = false;
  std::string name;  // section name or key name, trimmed
  std::string value; // raw value after "=", for key lines
};

Line Classify(const std::string& text) {
  Line l;
  l.text = text;
  std::string t = Trim(text);
  if (!t.empty() && t.front() == '[') {
    auto close = t.find(']');
    l.isSection = true;
    l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  auto eq = text.find('=');
  if (eq != std::string::npos) {
    l.name = Trim(text.substr(0, eq));
    l.value = text.substr(eq + 1);
  }
  return l;
}

// The lines split at every line break an editor may leave (CR LF, LF, or a lone CR, as older
// Mac editors and the profile functions know it), each keeping its own, so that a write gives
// every line it does not change back byte for byte. crlf: some line ends in CR LF.
bool ReadLines(const std::string& file, std::vector<Line>& lines, bool& crlf) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  crlf = false;
  for (size_t at = 0; at < bytes.size();) {
    const size_t brk = bytes.find_first_of("\r\n", at);
    if (brk == std::string::npos) {
      lines.push_back(Classify(bytes.substr(at)));
      break;
    }
    const bool pair = bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n';
    crlf = crlf || pair;
    lines.push_back(Classify(bytes.substr(at, brk - at)));
    lines.back().end = pair ? "\r\n" : std::string(1, bytes[brk]);
    at = brk + (pair ? 2 : 1);
  }
  return true;
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

int WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// Gives the new file (fd) what the old one had: owner and group first (a change of owner
// clears the set-id bits), then the mode, then the access-control entries.
int TakeOverAccess(int fd, const std::string& old, const struct stat& st) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0) return errno;
  if (::fchmod(fd, st.st_mode & 07777) != 0) return errno;
  acl_t acl = ::acl_get_file(old.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return errno == ENOTSUP ? 0 : errno;
  int err = ::acl_set_fd(fd, acl) == 0 ? 0 : errno;
  ::acl_free(acl);
  // A file system without entries has nothing to carry over: the mode said it all.
  return err == ENOTSUP ? 0 : err;
}

namespace {

int WriteInPlace(const std::string& file, const std::string& data) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = WriteAll(fd, data);
  if (!err && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback) {
  std::vector<Line> lines;
  bool crlf = false;
  if (!ReadLines(file, lines, crlf)) return fallback;
  bool inSection = false;
  for (const Line& l : lines) {
    if (l.isSection) {
      inSection = SameName(l.name, section);
      continue;
    }
    if (inSection && !l.name.empty() && SameName(l.name, key)) {
      std::string v = Unquote(Trim(l.value));
      if (v.size() > kProfileValueMax) v.resize(kProfileValueMax);
      return v;
    }
  }
  return fallback;
}

int WriteProfileString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& value) {
  // Write through a link to the file it names, so the link stays a link.
  std::string target = file;
  char resolved[4096];
  if (::realpath(file.c_str(), resolved)) target = resolved;

  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
  }

  std::vector<Line> lines;
  bool crlf = false;
  if (exists && !ReadLines(target, lines, crlf)) return errno ? errno : EIO;

  std::string keyLine = key + "=" + value;
  int sectionAt = -1, lastInSection = -1, keyAt = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const Line& l = lines[static_cast<size_t>(i)];
    if (l.isSection) {
      if (sectionAt >= 0) break;
      if (SameName(l.name, section)) sectionAt = lastInSection = i;
      continue;
    }
    if (sectionAt < 0) continue;
    if (!Trim(l.text).empty()) lastInSection = i;
    if (!l.name.empty() && SameName(l.name, key)) {
      keyAt = i;
      break;
    }
  }
  // New lines take the file's line break; a replaced line keeps its own.
  const char* eol = crlf ? "\r\n" : "\n";
  auto newLine = [eol](const std::string& text) {
    Line l = Classify(text);
    l.end = eol;
    return l;
  };
  if (keyAt >= 0) {
    // A replaced line keeps its own line break; one that had none (the file's last) gets one.
    Line& l = lines[static_cast<size_t>(keyAt)];
    std::string end = l.end.empty() ? std::string(eol) : std::move(l.end);
    l = Classify(keyLine);
    l.end = std::move(end);
  } else if (sectionAt >= 0) {
    lines.insert(lines.begin() + lastInSection + 1, newLine(keyLine));
  } else {
    lines.push_back(newLine("[" + section + "]"));
    lines.push_back(newLine(keyLine));
  }
  // A last line without a line break needs one when a line now follows it.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].end.empty()) lines[i].end = eol;

  std::string data;
  for (const Line& l : lines) data += l.text + l.end;

  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int err = exists ? TakeOverAccess(fd, target, st) : (::fchmod(fd, 0644) != 0 ? errno : 0);
  if (err == EPERM) {
    // Only root may hand a file to another owner: a caller who may write the file but not
    // give a new one its owner writes it in place, which keeps owner, group and entries.
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteInPlace(target, data);
  }
  if (!err) err = WriteAll(fd, data);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) ::unlink(temp.c_str());
  return err;
}

int AppendLikeFile(const std::string& file, const std::string& model, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = 0;
  struct stat st {};
  if (::stat(model.c_str(), &st) == 0) {
    err = TakeOverAccess(fd, model, st);
    // A caller who may not give the file away keeps writing to its own.
    if (err == EPERM) err = 0;
  }
  if (!err) err = WriteAll(fd, text);
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace platform
