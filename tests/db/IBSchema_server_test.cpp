// The schema cache against the local server: computed columns and defaults read from the
// system tables, once per relation, in the connection's internal transaction; the answers
// reach a query's field definitions. The cache's statement reads the default of the column's
// domain, so a default written on the column itself (E) is not one for the cache.
#include "db/IBSchema.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBIntf.h"
#include "db/IBQuery.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Schema : public ::testing::Test {
protected:
  void SetUp() override {
    fbtest::RunIsql(dbtest::IsqlConnect(file) +
                    "CREATE DOMAIN DFIVE AS INTEGER DEFAULT 5;\n"
                    "CREATE TABLE T (A INTEGER, B DFIVE, C COMPUTED BY (A + 1), D VARCHAR(10), E INTEGER DEFAULT 1);\n"
                    "CREATE TABLE U (X DFIVE);\nCOMMIT;\n");
    dbtest::Login(db, file.Name());
    tr.SetDefaultDatabase(&db);
    db.Open();
  }

  fbtest::TempDatabase file{fbtest::TempDatabase::Kind::EmptyDialect1};
  TIBDatabase db;
  TIBTransaction tr;
};

}  // namespace

TEST_F(Schema, AnswersFromOneReadPerRelation) {
  struct Case {
    const char* relation;
    const char* column;
    bool computed;
    bool hasDefault;
  };
  const Case cases[] = {
      {"T", "A", false, false}, {"T", "B", false, true}, {"T", "C", true, false},
      {"t", "c", true, false},  {"T", "D", false, false}, {"T", "E", false, false}, {"T", "NOSUCH", false, false},
      {"U", "X", false, true},  {"NOSUCHTABLE", "A", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db.IsComputedField(c.relation, c.column), c.computed) << c.relation << "." << c.column;
    EXPECT_EQ(db.HasDefaultValue(c.relation, c.column), c.hasDefault) << c.relation << "." << c.column;
  }
  EXPECT_EQ(db.Schema().RelationCount(), 3);
  // Every answer now comes from the cache: no further client call.
  const auto calls = ClientCallCount();
  for (const Case& c : cases) db.IsComputedField(c.relation, c.column);
  EXPECT_EQ(ClientCallCount(), calls);
  // The internal transaction was started for each read and committed after it.
  EXPECT_FALSE(db.InternalTransaction().Active());
}

TEST_F(Schema, ReadsInTheInternalTransactionBesideTheQuerys) {
  tr.StartWork();
  TIBQuery q("Q");
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SQL().Add("SELECT A, B, C, D FROM T");
  q.Open();
  EXPECT_TRUE(tr.Active());
  EXPECT_FALSE(db.InternalTransaction().Active());
  ASSERT_EQ(q.FieldDefs().size(), 4u);
  EXPECT_FALSE(q.FieldDefs()[0].Computed);
  EXPECT_TRUE(q.FieldDefs()[1].HasDefault);
  EXPECT_TRUE(q.FieldDefs()[2].Computed);
  EXPECT_TRUE(q.FieldDefs()[2].ReadOnly);
  EXPECT_EQ(db.Schema().RelationCount(), 1);
  q.Close();
  tr.CommitWork();
}

TEST_F(Schema, KeptOverReconnectEmptiedByANewDatabaseName) {
  EXPECT_TRUE(db.HasDefaultValue("T", "B"));
  db.Close();
  db.Open();
  const auto calls = ClientCallCount();
  EXPECT_TRUE(db.HasDefaultValue("T", "B"));
  EXPECT_EQ(ClientCallCount(), calls);
  db.Close();
  db.SetDatabaseName(file.Name());  // unchanged: kept
  EXPECT_EQ(db.Schema().RelationCount(), 1);
  db.SetDatabaseName(file.Name() + " ");
  EXPECT_EQ(db.Schema().RelationCount(), 0);
}
