// Fuzz target for the info replies of a database and a statement: the first byte chooses the
// reader (dialect, statement type, record counts), the rest is the reply, in a buffer of its
// own size. Beyond the sanitizers' checks: a read ends in a value, nothing (another item) or
// client error 95; a value read again from the same reply is the same; a count is one the
// reply can carry (a signed 32-bit number or -1 for one it does not hold).
#include "db/IBErrorCodes.h"
#include "db/IBError.h"
#include "db/IBInfoReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace {

bool Carried(std::int64_t n) {
  return n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<char> buffer(data + 1, data + size);
  const std::string_view reply(buffer.data(), buffer.size());
  try {
    switch (data[0] % 3) {
      case 0: {
        const auto dialect = ReadDialectReply(reply);
        if (dialect != ReadDialectReply(reply)) std::abort();
        break;
      }
      case 1: {
        const auto type = ReadStatementTypeReply(reply);
        if (type != ReadStatementTypeReply(reply)) std::abort();
        break;
      }
      default: {
        const auto counts = ReadRecordCountsReply(reply);
        if (counts) {
          for (std::int64_t n : {counts->selected, counts->inserted, counts->updated, counts->deleted})
            if (!Carried(n)) std::abort();
          const auto again = ReadRecordCountsReply(reply);
          if (!again || again->inserted != counts->inserted || again->deleted != counts->deleted) std::abort();
        }
        break;
      }
    }
  } catch (const EIBClientError& e) {
    if (e.SqlCode() != ceOutputBufferUnexpected) std::abort();
  }
  return 0;
}
