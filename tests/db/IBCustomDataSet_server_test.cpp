// Field definitions from the server's description of the columns, one select expression per
// case on a dialect-3 database (which has every type the table names), with the class and the
// text reading of the field each gets.
#include "db/IBCustomDataSet.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <string>

using FieldClasses = dbtest::Dialect3Query;

// Each case opens one select expression through the fixture's query. It checks the field
// definition built from the server's column description, and the field built from that definition.
// In this table, a NUMERIC expects its scale as Size and its declared precision as Precision:
// NUMERIC(9,2) gives Size 2 and Precision 9. NUMERIC(9,6) and NUMERIC(18,8) are expected as
// ftFloat with both values 0.
TEST_F(FieldClasses, ByReportedTypeAndScale) {
  struct Case {
    const char* expression;
    TFieldType type;
    int size;
    int precision;
    bool fixed;
    // A null here skips the text check, as for the timestamp, date, time and blob cases.
    const char* asString;
  };
  const Case cases[] = {
      {"CAST('ab' AS VARCHAR(10))", ftString, 10, 0, false, "ab"},
      {"CAST('ab' AS CHAR(5))", ftString, 5, 0, true, "ab   "},
      {"CAST(7 AS INTEGER)", ftInteger, 0, 0, false, "7"},
      {"CAST(1.25 AS NUMERIC(9,2))", ftBCD, 2, 9, false, "1.25"},
      {"CAST(1.5 AS NUMERIC(9,6))", ftFloat, 0, 0, false, "1.5"},
      {"CAST(7 AS SMALLINT)", ftSmallint, 0, 0, false, "7"},
      {"CAST(1.5 AS NUMERIC(4,1))", ftBCD, 1, 4, false, "1.5"},
      {"CAST(7 AS BIGINT)", ftLargeint, 0, 0, false, "7"},
      {"CAST(1.5 AS NUMERIC(18,3))", ftBCD, 3, 18, false, "1.5"},
      {"CAST(1.5 AS NUMERIC(18,8))", ftFloat, 0, 0, false, "1.5"},
      {"CAST(1.5 AS DOUBLE PRECISION)", ftFloat, 0, 0, false, "1.5"},
      {"CAST(1.5 AS FLOAT)", ftFloat, 0, 0, false, "1.5"},
      {"CAST('2020-01-02 03:04:05' AS TIMESTAMP)", ftDateTime, 0, 0, false, nullptr},
      {"CAST('2020-01-02' AS DATE)", ftDate, 0, 0, false, nullptr},
      {"CAST('03:04:05' AS TIME)", ftTime, 0, 0, false, nullptr},
      {"CAST('x' AS BLOB SUB_TYPE 1)", ftMemo, 8, 0, false, nullptr},
      {"CAST('x' AS BLOB SUB_TYPE 0)", ftBlob, 8, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The query is left open after each case's checks, so it is closed before its SQL is replaced;
    // on the first pass it is not active yet.
    if (q.Active()) q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("SELECT ") + c.expression + " AS X FROM RDB$DATABASE");
    q.Open();
    ASSERT_EQ(q.FieldDefs().size(), 1u);
    const TFieldDef& def = q.FieldDefs()[0];
    EXPECT_EQ(def.Name, "X");
    EXPECT_EQ(def.FieldNo, 1);
    EXPECT_EQ(def.DataType, c.type);
    EXPECT_EQ(def.Size, c.size);
    EXPECT_EQ(def.Precision, c.precision);
    EXPECT_EQ(def.FixedChar, c.fixed);
    // The column is aliased X but looked up as "x", so the lookup is expected to ignore case.
    TField* field = q.FieldNamed("x");
    EXPECT_EQ(field->DataType(), c.type);
    if (c.asString) {
      EXPECT_EQ(field->AsString(), c.asString);
    }
  }
  // The last case's query is still open here, so it is closed before the transaction is committed.
  q.Close();
  tr.CommitWork();
}
