// Walking the info items: tag, two length bytes, value, until isc_info_end.
#include "db/IBInfoReply.h"

#include <ibase.h>

#include "db/IBReplyReader.h"

namespace {

// A value of 1 to 4 bytes, least significant first, signed as the server wrote it.
std::int64_t Number(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 4) RaiseClientError(ceOutputBufferUnexpected);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  const int unused = 32 - 8 * static_cast<int>(bytes.size());
  return static_cast<std::int32_t>(value << unused) >> unused;
}

// The value of the single item `tag` at the reply's start; nothing when another item stands there.
std::optional<std::int64_t> SingleNumber(std::string_view reply, unsigned char tag) {
  TReplyReader reader(reply);
  if (reader.Byte() != tag) return std::nullopt;
  return Number(reader.Take(reader.Length16()));
}

}  // namespace

std::optional<int> ReadDialectReply(std::string_view reply) {
  const auto value = SingleNumber(reply, isc_info_db_sql_dialect);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<int> ReadStatementTypeReply(std::string_view reply) {
  const auto value = SingleNumber(reply, isc_info_sql_stmt_type);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<TRecordCounts> ReadRecordCountsReply(std::string_view reply) {
  TReplyReader reader(reply);
  if (reader.Byte() != isc_info_sql_records) return std::nullopt;
  TReplyReader items(reader.Take(reader.Length16()));
  TRecordCounts counts;
  while (!items.AtEnd()) {
    const unsigned char tag = items.Byte();
    if (tag == isc_info_end) break;
    const std::int64_t value = Number(items.Take(items.Length16()));
    switch (tag) {
      case isc_info_req_select_count: counts.selected = value; break;
      case isc_info_req_insert_count: counts.inserted = value; break;
      case isc_info_req_update_count: counts.updated = value; break;
      case isc_info_req_delete_count: counts.deleted = value; break;
      default: RaiseClientError(ceOutputBufferUnexpected);
    }
  }
  return counts;
}
