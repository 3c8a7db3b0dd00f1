// Fuzz target for the restore's replies: the input is one reply buffer of the service manager
// as a restore query receives it (output lines, the bytes the server wants next, the marks of
// a server that had nothing yet). It is read as the restore reads it. Beyond the sanitizers'
// checks: a parse ends in a result or client error 95; every line it gives stands in the
// reply, none is empty; a restore that reads as over has no line, wants nothing and is not
// waiting, so the run can never take a reply that asks for more for the end.
#include "db/IBErrorCodes.h"
#include "db/IBRestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of the reply's own size, so a read past it is a heap overflow.
  const std::vector<char> buffer(data, data + size);
  const std::string_view reply(buffer.data(), buffer.size());
  try {
    const TRestoreReply r = ParseRestoreReply(reply);
    for (const std::string& line : r.lines)
      if (line.empty() || reply.find(line) == std::string_view::npos) std::abort();
    if (r.finished && (!r.lines.empty() || r.stdinWanted != 0 || r.waiting)) std::abort();
  } catch (const EIBClientError& e) {
    if (e.SqlCode() != ceOutputBufferUnexpected) std::abort();
  }
  return 0;
}
