// The termination watcher: the three signals blocked, one thread in sigtimedwait() that notes
// a request and writes one byte into a non-blocking pipe (the self-pipe pattern), and that
// ends the process itself when the program does not end within its grace after a request.
#include "platform/Termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};

// The grace: written before `g_graceSet` is, read after it.
std::atomic<bool> g_graceSet{false};
std::chrono::milliseconds g_grace{0};
std::string g_graceLine;
int g_graceStatus = 1;

void Note(int signal) {
  const int saved = errno;
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Only for a signal that reaches a thread which does not block it (one started before the
// watcher): async-signal-safe, as Note is.
void OnTermination(int signal) { Note(signal); }

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

[[noreturn]] void EndNow() {
  const std::string& line = g_graceLine;
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::_exit(g_graceStatus);
}

void Watch(sigset_t set) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point requestedAt{};
  bool requested = false;
  for (;;) {
    // Without a request, or without a grace, wait for a signal alone; else until the grace ends.
    timespec timeout{1, 0};
    const bool timed = requested && g_graceSet.load(std::memory_order_acquire);
    if (timed) {
      const auto left = requestedAt + g_grace - Clock::now();
      if (left <= Clock::duration::zero()) EndNow();
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    const int signal = ::sigtimedwait(&set, nullptr, &timeout);
    if (signal > 0) {
      Note(signal);
      if (!requested) requestedAt = Clock::now();
      requested = true;
    } else if (TerminationRequested() && !requested) {
      // A request noted by the handler in an earlier thread.
      requestedAt = Clock::now();
      requested = true;
    }
  }
}

}  // namespace

int InstallTerminationHandlers() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  const sigset_t set = TerminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(Watch, set).detach();
  return g_pipe[0];
}

bool TerminationRequested() { return g_signal.load() != 0; }

int TerminationSignal() { return g_signal.load(); }

void DrainTerminationPipe() {
  char buffer[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void EndAfterGrace(std::chrono::milliseconds grace, const std::string& line, int status) {
  if (g_graceSet.load()) return;  // set once, before the run
  g_grace = grace;
  g_graceLine = line;
  g_graceStatus = status;
  g_graceSet.store(true, std::memory_order_release);
}

}  // namespace platform
