// The info replies as the wire carries them (ibase.h: isc_info_db_sql_dialect 62,
// isc_info_sql_stmt_type 21, isc_info_sql_records 23 with the counts 13 to 16, isc_info_end 1;
// two length bytes and the value, least significant byte first).
#include "db/IBInfoReply.h"

#include "db/IBErrorCodes.h"
#include "db/IBError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(std::vector<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(InfoReply, DialectAndStatementType) {
  EXPECT_EQ(ReadDialectReply(Bytes({62, 1, 0, 3, 1})), 3);
  EXPECT_EQ(ReadDialectReply(Bytes({62, 4, 0, 1, 0, 0, 0, 1, 0, 0})), 1);
  // Another item first: a server without dialects.
  EXPECT_EQ(ReadDialectReply(Bytes({2, 0, 0})), std::nullopt);
  EXPECT_EQ(ReadStatementTypeReply(Bytes({21, 4, 0, 1, 0, 0, 0, 1})), 1);
  EXPECT_EQ(ReadStatementTypeReply(Bytes({21, 2, 0, 0x0A, 0, 1})), 10);
  EXPECT_EQ(ReadStatementTypeReply(Bytes({23, 4, 0, 1, 0, 0, 0})), std::nullopt);
}

TEST(InfoReply, RecordCountsByTheirItemsInWhateverOrder) {
  const std::string reply = Bytes({23, 29, 0,                    //
                                   15, 4, 0, 2, 0, 0, 0,         // updated
                                   16, 4, 0, 0, 0, 0, 0,         // deleted
                                   13, 4, 0, 7, 1, 0, 0,         // selected: 263
                                   14, 4, 0, 1, 0, 0, 0,  1, 1});  // inserted, end
  const auto counts = ReadRecordCountsReply(reply);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->updated, 2);
  EXPECT_EQ(counts->deleted, 0);
  EXPECT_EQ(counts->selected, 263);
  EXPECT_EQ(counts->inserted, 1);
  const auto some = ReadRecordCountsReply(Bytes({23, 7, 0, 14, 4, 0, 5, 0, 0, 0, 1}));
  ASSERT_TRUE(some);
  EXPECT_EQ(some->inserted, 5);
  EXPECT_EQ(some->updated, -1);
}

// A length that runs past the bytes, a value of no size, an unknown count: client error 95,
// never a read beyond the reply.
TEST(InfoReply, GarbledRepliesAreTheOutputBufferError) {
  const std::vector<std::string> garbled = {
      Bytes({62, 9, 0, 3}), Bytes({62}), Bytes({21, 0, 0, 1}), Bytes({21, 5, 0, 1, 2, 3, 4, 5}),
      Bytes({23, 40, 0, 14, 4, 0, 1, 0, 0, 0}), Bytes({23, 7, 0, 99, 4, 0, 1, 0, 0, 0}), Bytes({23, 3, 0, 14, 4, 0}),
  };
  for (const std::string& reply : garbled) {
    SCOPED_TRACE(reply.size());
    try {
      if (reply[0] == 62) ReadDialectReply(reply);
      else if (reply[0] == 21) ReadStatementTypeReply(reply);
      else ReadRecordCountsReply(reply);
      ADD_FAILURE() << "read without an error";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.SqlCode(), ceOutputBufferUnexpected);
    }
  }
}

}  // namespace
