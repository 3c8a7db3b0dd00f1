// The seed written as a plain program against the client library's C interface: the
// transactions, prepares, executes and fetches of the catalogue's seed step as it was before
// a new id came back from its own insert (it reads the generator instead), with no client
// layer in between. The yardstick the seed step is held to.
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
