// The call watch: the start of the running call in an atomic, a thread that looks at it once
// a second, and the TCP sockets that were open before the first call, which it leaves alone.
#include "db/IBCallWatch.h"

#include "platform/Sockets.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_limitSeconds{0};
std::atomic<std::int64_t> g_connectLimitSeconds{0};
std::atomic<std::int64_t> g_callStart{0};  // steady-clock ticks; 0: no call running
std::atomic<std::int64_t> g_cutStart{0};   // the start of the last call cut short
std::atomic<std::uint64_t> g_cut{0};
std::int64_t g_lastStart = 0;  // the calling thread's last call
std::int64_t g_lastWaited = 0;  // its length in steady-clock ticks
std::once_flag g_snapshotOnce, g_threadOnce;
std::set<unsigned long> g_before;  // written once, before the first call goes out

void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t limit = g_limitSeconds.load();
    const std::int64_t connectLimit = g_connectLimitSeconds.load();
    const std::int64_t start = g_callStart.load();
    if (limit <= 0 || start == 0 || start == g_cutStart.load()) continue;
    const auto running = Clock::now() - Clock::time_point(Clock::duration(start));
    platform::SocketState which;
    if (running >= std::chrono::seconds(limit))
      which = platform::SocketState::Any;
    else if (connectLimit > 0 && running >= std::chrono::seconds(connectLimit))
      which = platform::SocketState::Connecting;
    else
      continue;
    // Marked before the shutdown: the call may come back the moment its socket goes, and
    // must find itself marked then. Unmarked again when there was nothing to shut down.
    const std::int64_t previous = g_cutStart.exchange(start);
    if (platform::ShutDownTcpSocketsExcept(g_before, which) == 0) {
      std::int64_t marked = start;
      g_cutStart.compare_exchange_strong(marked, previous);
      continue;
    }
    g_cut.fetch_add(1);
  }
}

}  // namespace

void SetCallTimeLimit(std::chrono::seconds limit, std::chrono::seconds connectLimit) {
  g_limitSeconds.store(limit.count());
  g_connectLimitSeconds.store(connectLimit.count());
  if (limit.count() > 0) std::call_once(g_threadOnce, [] { std::thread(Watch).detach(); });
}

std::uint64_t CallsCutShort() { return g_cut.load(); }

bool LastCallCutShort() { return g_lastStart != 0 && g_cutStart.load() == g_lastStart; }

std::chrono::milliseconds LastCallWaited() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(g_lastWaited));
}

void ClientCallStarted() {
  g_lastStart = 0;
  g_lastWaited = 0;
  if (g_limitSeconds.load() > 0) std::call_once(g_snapshotOnce, [] { g_before = platform::OpenTcpSockets(); });
  g_lastStart = Clock::now().time_since_epoch().count();
  if (g_limitSeconds.load() > 0) g_callStart.store(g_lastStart);
}

void ClientCallEnded() {
  g_callStart.store(0);
  g_lastWaited = Clock::now().time_since_epoch().count() - g_lastStart;
}
