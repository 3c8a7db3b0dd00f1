// Sockets found through /proc/self/fd: a descriptor whose link reads "socket:[inode]", then
// asked for its type and family.
#include "platform/Sockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace platform {
namespace {

// Calls `each(fd, inode)` for every TCP socket descriptor of the process.
void ForEachTcpSocket(const std::function<void(int, unsigned long)>& each) {
  // When the descriptor directory cannot be opened, nothing is reported: OpenTcpSockets then
  // returns an empty set and ShutDownTcpSocketsExcept returns 0.
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  // The listing also holds the directory's own descriptor, which is closed at the end, so it is
  // skipped here.
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Entries such as "." and ".." are not all digits, so strtol leaves `end` on a non-null
    // character and they are skipped.
    if (*end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int type = 0, domain = 0;
    socklen_t len = sizeof type;
    // Only stream sockets pass here; SO_DOMAIN below then drops Unix-domain stream sockets and
    // keeps IPv4 and IPv6 ones.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
    len = sizeof domain;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0) continue;
    if (domain != AF_INET && domain != AF_INET6) continue;
    // The inode names the socket itself, so a set from OpenTcpSockets still matches after
    // descriptors have been closed and their numbers given to other files.
    each(static_cast<int>(fd), static_cast<unsigned long>(st.st_ino));
  }
  ::closedir(dir);
}

bool IsConnecting(int fd) {
  tcp_info info {};
  socklen_t len = sizeof info;
  // A getsockopt failure counts as not connecting, so such a socket is left alone.
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_SYN_SENT;
}

}  // namespace

std::set<unsigned long> OpenTcpSockets() {
  std::set<unsigned long> sockets;
  ForEachTcpSocket([&](int, unsigned long inode) { sockets.insert(inode); });
  return sockets;
}

int ShutDownTcpSocketsExcept(const std::set<unsigned long>& keep, SocketState state) {
  int count = 0;
  ForEachTcpSocket([&](int fd, unsigned long inode) {
    // `keep` holds inodes from an earlier OpenTcpSockets call, so only sockets opened since then
    // are shut down.
    if (keep.count(inode) != 0) return;
    if (state == SocketState::Connecting && !IsConnecting(fd)) return;
    // Only a successful shutdown is counted.
    if (::shutdown(fd, SHUT_RDWR) == 0) ++count;
  });
  return count;
}

}  // namespace platform
