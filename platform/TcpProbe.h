// Whether a server takes TCP connections, found out within a bound: a connection is opened
// and closed again at once, nothing is sent. Used to tell "the server is not there" from
// everything else before a client library call that might wait far longer.
#pragma once

#include <string>

namespace platform {

enum class ProbeResult {
  Taken,        // a connection was made
  Refused,      // every address refused it (or could not be reached)
  TimedOut,     // no answer within the bound
  UnknownHost,  // the name could not be resolved
};

// Tries each address of host in turn, each for at most `milliseconds`. detail: the
// resolver's text for UnknownHost.
ProbeResult ProbeTcp(const std::string& host, const std::string& port, int milliseconds, std::string* detail = nullptr);

}  // namespace platform
