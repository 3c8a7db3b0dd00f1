// A limit on how long one client-library call may take. A connection that dies without a
// word (a link that drops everything) leaves a call waiting for an answer until the system's
// TCP gives up on it, many minutes later; the keep-alive packets of dummy_packet_interval do
// not help, since they go into a connection that still looks alive. Past the limit the watch
// shuts down the TCP connections the client library opened (those that were not there at the
// first call), so the call comes back with the library's own network error and the caller
// ends as for any lost connection.
//
// Every call through ClientApi() is watched; one call runs at a time, from one thread.
#pragma once

#include <chrono>
#include <cstdint>

// 0 (the default): no limit. The watch thread starts with the first limit set.
void SetCallTimeLimit(std::chrono::seconds limit);

// How many times the watch has shut connections down, for tests.
std::uint64_t CallsCutShort();

// The client binding's marks around each call.
void ClientCallStarted();
void ClientCallEnded();
