#include "platform/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

int CopyBytes(int from, int to) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

void OpenToServer(int fd) {
  if (const group* g = ::getgrnam("firebird"); g && ::fchown(fd, static_cast<uid_t>(-1), g->gr_gid) == 0) {
    ::fchmod(fd, 0660);
    return;
  }
  ::fchmod(fd, 0666);
}

}  // namespace

int CopyFileExclusive(const std::string& source, const std::string& target) {
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return errno;
  struct stat st {};
  if (::fstat(from, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(from);
    return err;
  }
  int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) {
    int err = errno;
    struct stat existing {};
    if (err == EEXIST && ::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) err = EISDIR;
    ::close(from);
    return err;
  }
  int err = CopyBytes(from, to);
  if (!err && ::fsync(to) != 0) err = errno;
  if (!err) OpenToServer(to);
  if (::close(to) != 0 && !err) err = errno;
  ::close(from);
  // Only our own exclusively created file is removed, never something that was there.
  if (err) ::unlink(target.c_str());
  return err;
}

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EEXIST: return "Die Datei existiert bereits";
    case EISDIR: return "Ist ein Verzeichnis";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Verzeichnis";
    case ENOSPC: return "Kein Speicherplatz mehr auf dem Gerät";
    case EROFS: return "Das Dateisystem ist schreibgeschützt";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case EIO: return "Ein-/Ausgabefehler";
    case EDQUOT: return "Der Plattenplatz ist erschöpft";
    default: return "Systemfehler " + std::to_string(err);
  }
}

}  // namespace platform
