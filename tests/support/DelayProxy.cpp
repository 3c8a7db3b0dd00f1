// The delaying proxy's one thread: ppoll() over the listener, a wake-up pipe and both ends of
// every connection. Data read from one end is queued for the other with the time it is due;
// the queue is written once that time has come. An end that reaches end-of-file has its
// peer's writing side shut once everything queued for the peer is written, so a close
// travels in order with the data, and with the same delay.
#include "support/DelayProxy.h"

#include "support/Loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fbenv {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point due;
  std::string data;
  std::size_t written = 0;
};

// One end of a connection and what waits to be written to it.
struct End {
  int fd = -1;
  std::deque<Chunk> pending;
  bool readEof = false;  // nothing more comes from this end
  bool shut = false;     // our writing side to this end is shut
};

struct Link {
  End client, server;
  bool clientSpoke = false;  // data from the client since the server last sent any
  bool broken = false;
  bool stalled = false;      // a hostile link stopped answering on it: nothing moves any more
  bool closeAfterFlush = false;  // a hostile link cut the reply: close once it is written
};

void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int ConnectTarget(int port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  NoDelay(fd);
  return fd;
}

bool Due(const End& e, Clock::time_point now) { return !e.pending.empty() && e.pending.front().due <= now; }

// Writes what is due to `e`; false when the end is gone.
bool Flush(End& e, Clock::time_point now) {
  while (Due(e, now)) {
    Chunk& c = e.pending.front();
    const ssize_t n = ::send(e.fd, c.data.data() + c.written, c.data.size() - c.written, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.written += static_cast<std::size_t>(n);
    if (c.written < c.data.size()) return true;
    e.pending.pop_front();
  }
  return true;
}

// Spoils one reply as the fault says; returns what to relay. Stall and Cut mark the link.
std::string Spoil(DelayProxy::Fault fault, std::uint32_t seed, std::string data, Link& link) {
  std::mt19937 draw(seed);
  const auto at = [&](std::size_t size) { return size == 0 ? 0 : static_cast<std::size_t>(draw() % size); };
  switch (fault) {
    case DelayProxy::Fault::None:
      break;
    case DelayProxy::Fault::FlipBit: {
      const std::size_t byte = at(data.size());
      if (!data.empty()) data[byte] = static_cast<char>(data[byte] ^ (1 << (draw() % 8)));
      break;
    }
    case DelayProxy::Fault::Cut:
      data.resize(at(data.size()));
      link.closeAfterFlush = true;
      break;
    case DelayProxy::Fault::Garble:
      for (char& c : data) c = static_cast<char>(draw() & 0xFF);
      break;
    case DelayProxy::Fault::Stall:
      data.resize(at(data.size()));
      link.stalled = true;
      break;
  }
  return data;
}

}  // namespace

DelayProxy::DelayProxy(const Options& options, int listenPort) : options_(options) {
  frozen_ = options.frozen;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = LoopbackAddress(listenPort);
  socklen_t len = sizeof a;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("delaying proxy cannot listen: " + why);
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

DelayProxy::~DelayProxy() {
  Stop();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void DelayProxy::Stop() {
  running_ = false;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
}

void DelayProxy::Freeze(bool frozen) {
  frozen_ = frozen;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
}

DelayProxy::Counts DelayProxy::Read() const {
  return {faults_.load(), turns_.load(), toServer_.load(), toClient_.load(), connections_.load()};
}

std::string DelayProxy::Recorded() const {
  const std::lock_guard<std::mutex> guard(recordedLock_);
  return recorded_;
}

void DelayProxy::Reset() {
  faults_ = 0;
  turns_ = 0;
  toServer_ = 0;
  toClient_ = 0;
  connections_ = 0;
}

void DelayProxy::Serve() {
  const auto halfTrip = std::chrono::microseconds(options_.roundTripMs * 500);
  const auto end = Clock::now() + options_.lifetime;
  std::vector<std::unique_ptr<Link>> links;
  std::int64_t accepted = 0;
  std::vector<pollfd> fds;
  std::vector<std::pair<Link*, End*>> owners;  // fds[i + 2] belongs to owners[i]
  char buffer[65536];

  while (running_ && Clock::now() < end) {
    const bool frozen = frozen_.load();
    const auto now = Clock::now();
    fds.assign({{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}});
    owners.clear();
    Clock::time_point next = end;
    // Frozen, the connections are not even watched: a hang-up stays unnoticed, as on a dead link.
    for (auto& l : links)
      for (End* e : {&l->client, &l->server}) {
        if (e->fd < 0 || frozen || (l->stalled && e->pending.empty())) continue;
        short events = 0;
        if (!e->readEof) events |= POLLIN;
        if (Due(*e, now)) events |= POLLOUT;
        if (!e->pending.empty() && e->pending.front().due > now && e->pending.front().due < next)
          next = e->pending.front().due;
        fds.push_back({e->fd, events, 0});
        owners.emplace_back(l.get(), e);
      }
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(next - now, Clock::duration{}));
    const timespec timeout{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) break;

    if (fds[0].revents) {
      while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      for (int fd; (fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        if (accepted >= options_.maxConnections) {
          ::close(fd);
          continue;
        }
        ++accepted;
        NoDelay(fd);
        auto l = std::make_unique<Link>();
        l->client.fd = fd;
        if (!frozen) {
          l->server.fd = ConnectTarget(options_.targetPort);
          if (l->server.fd < 0) {
            ::close(fd);
            continue;
          }
        }
        ++connections_;
        links.push_back(std::move(l));
      }
    }

    const auto got = Clock::now();
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto [l, from] = owners[i - 2];
      if (l->broken || from->readEof || l->stalled || l->closeAfterFlush) continue;
      End& to = from == &l->client ? l->server : l->client;
      const ssize_t n = ::recv(from->fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (from == &l->client) {
          toServer_ += n;
          l->clientSpoke = true;
        } else {
          toClient_ += n;
          if (l->clientSpoke) ++turns_;
          l->clientSpoke = false;
        }
        std::string data(buffer, static_cast<std::size_t>(n));
        if (options_.record) {
          const std::lock_guard<std::mutex> guard(recordedLock_);
          recorded_ += data;
        }
        if (from == &l->server && options_.fault != Fault::None && ++replies_ == options_.faultAtReply) {
          data = Spoil(options_.fault, options_.seed, std::move(data), *l);
          ++faults_;
        }
        if (to.fd >= 0) to.pending.push_back({got + halfTrip, std::move(data)});
      } else if (n == 0) {
        from->readEof = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        l->broken = true;
      }
    }

    if (!frozen) {
      const auto writeTime = Clock::now();
      for (auto& l : links) {
        for (End* e : {&l->client, &l->server}) {
          if (e->fd < 0 || l->broken) continue;
          if (!Flush(*e, writeTime)) l->broken = true;
        }
        // A cut reply ends the connection once its part is written.
        if (l->closeAfterFlush && l->client.pending.empty()) l->broken = true;
        // A close from one end reaches the other once the data before it has.
        if (l->stalled) continue;
        for (auto [from, to] : {std::pair{&l->client, &l->server}, std::pair{&l->server, &l->client}})
          if (from->readEof && to->fd >= 0 && to->pending.empty() && !to->shut) {
            ::shutdown(to->fd, SHUT_WR);
            to->shut = true;
          }
      }
    }
    std::erase_if(links, [](const std::unique_ptr<Link>& l) {
      const bool done = l->broken || (l->client.readEof && (l->server.fd < 0 || l->server.readEof) &&
                                      l->client.pending.empty() && l->server.pending.empty());
      if (done) {
        ::close(l->client.fd);
        if (l->server.fd >= 0) ::close(l->server.fd);
      }
      return done;
    });
  }
  for (auto& l : links) {
    ::close(l->client.fd);
    if (l->server.fd >= 0) ::close(l->server.fd);
  }
  ::close(listenFd_);
  listenFd_ = -1;
  running_ = false;
}

}  // namespace fbenv
