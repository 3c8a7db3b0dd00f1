// The info replies a server sends about a database and a statement, read strictly inside the
// bytes received (TReplyReader): the database's SQL dialect, a statement's type, and the rows
// a statement touched. Each reply begins with the item asked for; another item means the
// server answered something else, a length that runs past the bytes is client error 95. No
// client library call here: the values are little-endian, as the wire carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// isc_info_db_sql_dialect: the dialect; nothing for a reply that holds another item (a
// server that predates dialects, which is dialect 1).
std::optional<int> ReadDialectReply(std::string_view reply);

// isc_info_sql_stmt_type: the statement's type (1 to 4 bytes); nothing for another item.
std::optional<int> ReadStatementTypeReply(std::string_view reply);

// isc_info_sql_records: the rows selected, inserted, updated and deleted, each as the server
// counted it, or -1 where the reply does not hold that count.
struct TRecordCounts {
  std::int64_t selected = -1, inserted = -1, updated = -1, deleted = -1;
};
std::optional<TRecordCounts> ReadRecordCountsReply(std::string_view reply);
