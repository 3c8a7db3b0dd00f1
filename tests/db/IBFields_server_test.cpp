// Field classes and their readings of rows the server sends, on a dialect-3 database.
#include "db/IBFields.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using FieldReadings = dbtest::Dialect3Query;

TEST_F(FieldReadings, ClassesAndReadings) {
  q.SQL().Add("SELECT CAST(7 AS INTEGER) AS I, CAST(7 AS SMALLINT) AS S, CAST(' 42 ' AS VARCHAR(8)) AS T, "
              "CAST('x' AS VARCHAR(8)) AS BAD, CAST(2.5 AS NUMERIC(9,2)) AS N, CAST(NULL AS VARCHAR(3)) AS NUL "
              "FROM RDB$DATABASE");
  q.Open();
  EXPECT_NE(dynamic_cast<TIntegerField*>(q.FieldNamed("I")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(q.FieldNamed("S")), nullptr);
  EXPECT_NE(dynamic_cast<TIBStringField*>(q.FieldNamed("T")), nullptr);
  EXPECT_NE(dynamic_cast<TIBBCDField*>(q.FieldNamed("N")), nullptr);
  EXPECT_EQ(q.FieldNamed("T")->AsInteger(), 42);  // a text that holds a number reads as one
  try {
    q.FieldNamed("BAD")->AsInteger();
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' ist kein gültiger Integerwert");
  }
  EXPECT_EQ(q.FieldNamed("N")->AsInteger(), 2);  // 2.5 rounds to the even neighbour
  EXPECT_TRUE(q.FieldNamed("NUL")->IsNull());
  EXPECT_EQ(q.FieldNamed("NUL")->AsString(), "");
  q.Close();
  // Closed: the fields are gone with the rows.
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_EQ(q.FindField("I"), nullptr);
  tr.CommitWork();
}

// Date, time and blob columns have no number readings: each is client error 38.
TEST_F(FieldReadings, ColumnsWithoutANumberReadingRefuseIt) {
  q.SQL().Add("SELECT CAST('2020-01-02' AS DATE) AS D, CAST('03:04:05' AS TIME) AS T, "
              "CAST('2020-01-02 03:04:05' AS TIMESTAMP) AS TS, CAST('x' AS BLOB SUB_TYPE 0) AS B FROM RDB$DATABASE");
  q.Open();
  for (const char* name : {"D", "T", "TS", "B"}) {
    SCOPED_TRACE(name);
    TField* field = q.FieldNamed(name);
    const std::function<void()> readings[] = {[&] { field->AsInteger(); }, [&] { field->AsLargeInt(); },
                                              [&] { field->AsFloat(); }};
    for (const auto& read : readings)
      EXPECT_TRUE(dbtest::RaisesClientError(read, 38, "Ungültige Datenkonvertierung."));
  }
  q.Close();
  tr.CommitWork();
}
