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
std::atomic<std::int64_t> g_callStart{0};  // steady-clock ticks; 0: no call running
std::atomic<std::uint64_t> g_cut{0};
std::once_flag g_snapshotOnce, g_threadOnce;
std::set<unsigned long> g_before;  // written once, before the first call goes out

void Watch() {
  std::int64_t cutAt = 0;  // the call already cut short
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t limit = g_limitSeconds.load();
    const std::int64_t start = g_callStart.load();
    if (limit <= 0 || start == 0 || start == cutAt) continue;
    const auto running = Clock::now() - Clock::time_point(Clock::duration(start));
    if (running < std::chrono::seconds(limit)) continue;
    cutAt = start;
    if (platform::ShutDownTcpSocketsExcept(g_before) > 0) g_cut.fetch_add(1);
  }
}

}  // namespace

void SetCallTimeLimit(std::chrono::seconds limit) {
  g_limitSeconds.store(limit.count());
  if (limit.count() > 0) std::call_once(g_threadOnce, [] { std::thread(Watch).detach(); });
}

std::uint64_t CallsCutShort() { return g_cut.load(); }

void ClientCallStarted() {
  if (g_limitSeconds.load() <= 0) return;
  std::call_once(g_snapshotOnce, [] { g_before = platform::OpenTcpSockets(); });
  g_callStart.store(Clock::now().time_since_epoch().count());
}

void ClientCallEnded() { g_callStart.store(0); }
