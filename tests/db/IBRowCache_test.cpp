// The row cache without a server: rows copied out of a hand-filled descriptor keep their own
// values while the descriptor moves on, the cache grows by its chunk, and a null, a missing
// row and a missing column read as nothing.
#include "db/IBRowCache.h"

#include "db/IBSQL.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Four columns as a describe would leave them: a nullable integer, a nullable VARCHAR(10), a
// CHAR(3) and a NUMERIC(18,2).
void Describe(TIBXSQLDA& d) {
  d.Resize(4);
  const struct {
    short type;
    short length;
    short scale;
  } columns[] = {{SQL_LONG | 1, 4, 0}, {SQL_VARYING | 1, 10, 0}, {SQL_TEXT, 3, 0}, {SQL_INT64, 8, -2}};
  for (int i = 0; i < 4; ++i) {
    XSQLVAR& v = d.Area()->sqlvar[i];
    v.sqltype = columns[i].type;
    v.sqllen = columns[i].length;
    v.sqlscale = columns[i].scale;
  }
  d.Initialize();
}

// What a fetch would write for row n; the integer is null in row 1.
void Fetch(TIBXSQLDA& d, int n) {
  XSQLVAR* v = d.Area()->sqlvar;
  *v[0].sqlind = n == 1 ? -1 : 0;
  const std::int32_t i = n * 10;
  std::memcpy(v[0].sqldata, &i, 4);
  const std::string text(static_cast<size_t>(n), 'x');
  const auto length = static_cast<std::uint16_t>(text.size());
  *v[1].sqlind = 0;
  std::memcpy(v[1].sqldata, &length, 2);
  std::memcpy(v[1].sqldata + 2, text.data(), text.size());
  std::memcpy(v[2].sqldata, ("ab" + std::to_string(n)).data(), 3);
  const std::int64_t big = n * 100 + 1;
  std::memcpy(v[3].sqldata, &big, 8);
}

TEST(RowCache, RowsAreCopiesAndTheCacheGrowsByItsChunk) {
  TIBSQL sql;
  TIBXSQLDA& d = sql.OutputDescriptor();
  Describe(d);
  TRowCache cache;
  cache.Open(d, 2);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Capacity(), 2);
  for (int n = 0; n < 5; ++n) {
    Fetch(d, n);
    EXPECT_EQ(cache.Append(d), n);
  }
  EXPECT_EQ(cache.Count(), 5);
  EXPECT_EQ(cache.Capacity(), 6);

  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    TRawValue raw{};
    if (n == 1) {
      EXPECT_FALSE(cache.Value(n, 0, raw));
    } else {
      ASSERT_TRUE(cache.Value(n, 0, raw));
      EXPECT_EQ(raw.type, SQL_LONG);
      EXPECT_EQ(ReadSqlInteger(raw.data, raw.type), n * 10);
    }
    ASSERT_TRUE(cache.Value(n, 1, raw));
    EXPECT_EQ(raw.type, SQL_VARYING);
    std::uint16_t length;
    std::memcpy(&length, raw.data, 2);
    EXPECT_EQ(std::string(raw.data + 2, length), std::string(static_cast<size_t>(n), 'x'));
    ASSERT_TRUE(cache.Value(n, 2, raw));
    EXPECT_EQ(raw.type, SQL_TEXT);
    EXPECT_EQ(std::string(raw.data, static_cast<size_t>(raw.length)), "ab" + std::to_string(n));
    ASSERT_TRUE(cache.Value(n, 3, raw));
    EXPECT_EQ(raw.type, SQL_INT64);
    EXPECT_EQ(raw.scale, -2);
    EXPECT_EQ(ReadSqlInteger(raw.data, raw.type), n * 100 + 1);
  }

  TRawValue raw{};
  for (auto [row, column] : {std::pair{-1, 0}, std::pair{5, 0}, std::pair{0, 4}, std::pair{0, -1}})
    EXPECT_FALSE(cache.Value(row, column, raw)) << row << "/" << column;

  cache.Free();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Capacity(), 0);
  EXPECT_FALSE(cache.Value(0, 0, raw));
}

// A new layout drops the rows held before.
TEST(RowCache, OpeningAgainStartsEmpty) {
  TIBSQL sql;
  TIBXSQLDA& d = sql.OutputDescriptor();
  Describe(d);
  TRowCache cache;
  cache.Open(d, 1);
  Fetch(d, 3);
  cache.Append(d);
  cache.Append(d);
  EXPECT_EQ(cache.Capacity(), 2);
  cache.Open(d, 4);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Capacity(), 4);
  TRawValue raw{};
  EXPECT_FALSE(cache.Value(0, 2, raw));
}

}  // namespace
