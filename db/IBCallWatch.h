// A limit on how long one client-library call may take. A connection that dies without a
// word (a link that drops everything) leaves a call waiting for an answer until the system's
// TCP gives up on it, many minutes later; the keep-alive packets of dummy_packet_interval do
// not help, since they go into a connection that still looks alive. Past the limit the watch
// shuts down the TCP connections the client library opened (those that were not there at the
// first call), so the call comes back with the library's own network error and the caller
// ends as for any lost connection.
//
// A connection request that gets no answer at all (a firewall that drops it) is not bounded
// by the client library's connect timeout, which starts once the connection stands; TCP
// would try for about two minutes. Past the connect limit the watch shuts down the sockets
// that are still connecting, so such a call ends as a server that does not answer.
//
// Every call through ClientApi() is watched; one call runs at a time, from one thread.
#pragma once

#include <chrono>
#include <cstdint>

// 0 (the default): no limit. The watch thread starts with the first limit set. connectLimit:
// how long a call may wait for a connection request to be taken (0: as long as `limit`).
void SetCallTimeLimit(std::chrono::seconds limit, std::chrono::seconds connectLimit = std::chrono::seconds(0));

// How many times the watch has shut connections down, for tests.
std::uint64_t CallsCutShort();

// Whether the watch cut the last call short; read on the calling thread once it returned.
// The watch marks a call before it shuts its sockets down, so a call that came back because
// of the watch always reads true here, however the two threads were scheduled.
bool LastCallCutShort();

// How long the calling thread's last call ran, for every call, limit or not.
std::chrono::milliseconds LastCallWaited();

// The client binding's marks around each call.
void ClientCallStarted();
void ClientCallEnded();
