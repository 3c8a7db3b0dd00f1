// Placing a file for the local database server with what the operating system offers: an
// exclusive create, a checked byte copy with fsync, group ownership or a POSIX access-control
// entry (libacl) for the server's user.
#include "platform/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// 0 or the errno value, and on which side it happened.
CopyResult CopyBytes(int from, int to) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, CopySide::Source};
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return {errno, CopySide::Target};
      }
      done += w;
    }
  }
}

// Owner read/write, the server's user read/write, nothing for the owning group and others;
// the mask must allow what the named entry grants.
int SetServerUserEntry(int fd, const std::string& serverUser) {
  const std::string text = "u::rw-,u:" + serverUser + ":rw-,g::---,m::rw-,o::---";
  acl_t acl = ::acl_from_text(text.c_str());
  if (!acl) return errno;
  const int err = ::acl_set_fd(fd, acl) == 0 ? 0 : errno;
  ::acl_free(acl);
  return err;
}

}  // namespace

CopyResult CopyFileExclusive(const std::string& source, const std::string& target) {
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return {errno, CopySide::Source};
  struct stat st {};
  if (::fstat(from, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(from);
    return {err, CopySide::Source};
  }
  int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) {
    int err = errno;
    struct stat existing {};
    if (err == EEXIST && ::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) err = EISDIR;
    ::close(from);
    return {err, CopySide::Target};
  }
  CopyResult result = CopyBytes(from, to);
  if (result && ::fsync(to) != 0) result = {errno, CopySide::Target};
  if (::close(to) != 0 && result) result = {errno, CopySide::Target};
  ::close(from);
  // Only our own exclusively created file is removed, never something that was there.
  if (!result) ::unlink(target.c_str());
  return result;
}

ServerAccessResult GrantServerAccess(const std::string& path, const std::string& serverUser,
                                     const std::string& serverGroup) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {errno, ServerAccess::Group};
  ServerAccessResult result;
  if (const group* g = ::getgrnam(serverGroup.c_str()); g && ::fchown(fd, static_cast<uid_t>(-1), g->gr_gid) == 0) {
    result = {::fchmod(fd, 0660) == 0 ? 0 : errno, ServerAccess::Group};
  } else if (::getpwnam(serverUser.c_str())) {
    result.how = ServerAccess::AccessControlEntry;
    result.error = ::fchmod(fd, 0600) == 0 ? SetServerUserEntry(fd, serverUser) : errno;
  } else {
    // Neither the group nor the user exists: no server of this machine could open the file.
    result = {ENOENT, ServerAccess::AccessControlEntry};
  }
  if (result.error) ::fchmod(fd, 0600);
  ::close(fd);
  return result;
}

}  // namespace platform
