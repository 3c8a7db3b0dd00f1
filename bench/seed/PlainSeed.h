// The seed written as a plain program against the client library's C interface: the same
// transactions, prepares, executes and fetches as the catalogue's seed step, with no
// client layer in between. The yardstick for what the layer costs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlainSeedResult {
  std::vector<std::int32_t> ids;  // node ids in seed order
  std::uint64_t calls = 0;        // client library calls made
  // Calls per step: the connect, then each node, then the close.
  std::vector<std::uint64_t> callsPerStep;
};

// databaseName is passed to the attach as it stands. Exits the process on any failure.
PlainSeedResult PlainSeed(const std::string& databaseName);
