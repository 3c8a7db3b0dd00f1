// Fuzz target for the user list reply: the input is a series of replies, each one length byte
// followed by that many bytes, read as the security service reads them, block after block
// until the empty one, then parsed. Anything but a list or client error 95 is a finding; the
// sanitizers catch every read outside the replies.
#include "db/IBErrorCodes.h"
#include "db/IBUserAdmin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each reply goes into a buffer of its own size, so a read past it is a heap overflow.
  std::vector<std::vector<char>> replies;
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t length = data[pos++];
    length = std::min(length, size - pos);
    replies.emplace_back(data + pos, data + pos + length);
    pos += length;
  }
  std::string records;
  try {
    for (const std::vector<char>& reply : replies) {
      if (!AppendUserListBlock(std::string_view(reply.data(), reply.size()), records)) {
        for (const TUserInfo& user : ParseUserRecords(records))
          if (user.UserName.size() > records.size()) std::abort();
        break;
      }
    }
  } catch (const EIBClientError& e) {
    if (e.SqlCode() != ceOutputBufferUnexpected) std::abort();
  }
  return 0;
}
