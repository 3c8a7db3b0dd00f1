// The delaying proxy by hand: forwards 127.0.0.1:PORT to the local server with a round-trip
// time added, prints its port, and at the end (Ctrl-C, or its lifetime) the turns and bytes.
// SIGUSR1 freezes it (a network that drops everything) and thaws it again.
//
//   qor_delayproxy [--rtt MS] [--listen PORT] [--target PORT] [--lifetime S] [--connections N]
#include "support/DelayProxy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0, g_toggles = 0;
void OnSignal(int) { g_stop = 1; }
void OnToggle(int) { g_toggles = g_toggles + 1; }
}  // namespace

int main(int argc, char** argv) try {
  fbenv::DelayProxy::Options options;
  int listen = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rtt")) options.roundTripMs = value;
    else if (!std::strcmp(argv[i], "--listen")) listen = value;
    else if (!std::strcmp(argv[i], "--target")) options.targetPort = value;
    else if (!std::strcmp(argv[i], "--lifetime")) options.lifetime = std::chrono::seconds(value);
    else if (!std::strcmp(argv[i], "--connections")) options.maxConnections = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGUSR1, OnToggle);
  fbenv::DelayProxy proxy(options, listen);
  std::printf("127.0.0.1:%d -> 127.0.0.1:%d, %d ms round trip, for %lld s\n", proxy.Port(), options.targetPort,
              options.roundTripMs, static_cast<long long>(options.lifetime.count()));
  std::fflush(stdout);
  for (int seen = 0; !g_stop && proxy.Running(); ::usleep(100000)) {
    if (seen == g_toggles) continue;
    seen = g_toggles;
    proxy.Freeze(seen % 2 == 1);
    std::printf(seen % 2 ? "frozen\n" : "thawed\n");
    std::fflush(stdout);
  }
  proxy.Stop();
  const auto c = proxy.Read();
  std::printf("connections %lld, turns %lld, bytes to the server %lld, to the client %lld\n",
              static_cast<long long>(c.connections), static_cast<long long>(c.turns),
              static_cast<long long>(c.bytesToServer), static_cast<long long>(c.bytesToClient));
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 1;
}
