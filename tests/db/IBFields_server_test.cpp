// Field classes and their readings of rows the server sends, on a dialect-3 database.
#include "db/IBFields.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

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
