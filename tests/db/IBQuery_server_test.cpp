// Query datasets against the local server, each test on a fresh copy of the template
// database (dialect 1, tables WOERTER and SCHLUESSEL, generators GEN_WOERTER and
// GEN_SCHLUESSEL): look-ups with no, one and several rows, inserts with named parameters,
// NULL for parameters never set, over-long texts, generator reads, and what a commit does to
// an open query. Rows written by the queries are checked by isql in a connection of its own.
#include "db/IBQuery.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a script through isql on a connection of its own to the test copy and returns isql's
// output. Rows committed there are seen by later transactions of the test's connection, and checks
// search this output as text.
std::string Isql(const fbtest::TempDatabase& file, const std::string& script) {
  return fbtest::RunIsql(dbtest::IsqlConnect(file) + script);
}

// Replaces the whole text with one line, closing the query first if it is open.
void SetSql(TIBQuery& q, const std::string& line) {
  if (q.Active()) q.Close();
  q.SQL().Clear();
  q.SQL().Add(line);
}

// The setup window's components: one connection in dialect 1 with the WIN1252 character set,
// TSelect (the connection's default) and TInsert, and queries bound to them.
class Queries : public ::testing::Test {
protected:
  // The template copy is the default; QueriesDialect3 passes an empty dialect-3 copy instead.
  explicit Queries(fbtest::TempDatabase::Kind kind = fbtest::TempDatabase::Kind::Template) : file(kind) {}

  // Everything is configured before db.Open. The dialect, the transactions' default database and
  // the connection's default transaction tSelect are all in place before connecting. qWoerter
  // reads through tSelect, while the two insert queries share tInsert.
  void SetUp() override {
    dbtest::Login(db, file.Name());
    db.SetSQLDialect(1);
    tSelect.SetDefaultDatabase(&db);
    tInsert.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&tSelect);
    for (TIBQuery* q : {&qWoerter, &qAddWort, &qASchlag}) {
      q->SetDatabase(&db);
      q->SetBufferChunks(1000);
    }
    qWoerter.SetTransaction(&tSelect);
    qAddWort.SetTransaction(&tInsert);
    qASchlag.SetTransaction(&tInsert);
    db.Open();
  }

  // This member is declared first, so it is built before db and destroyed after the queries,
  // transactions and connection that use the file.
  fbtest::TempDatabase file;
  TIBDatabase db;
  TIBTransaction tSelect, tInsert;
  // These names come back as the prefix of the datasets' error messages.
  TIBQuery qWoerter{"QWoerter"}, qAddWort{"QAddWort"}, qASchlag{"QASchlag"};
};

class QueriesDialect3 : public Queries {
protected:
  QueriesDialect3() : Queries(fbtest::TempDatabase::Kind::EmptyDialect3) {}
  // The base SetUp connects in dialect 1, so the connection is closed and reopened in dialect 3.
  void SetUp() override {
    Queries::SetUp();
    db.Close();
    db.SetSQLDialect(3);
    db.Open();
  }
};

}  // namespace

// Open fetches one row, so FetchedCount is 0 or 1 even though "Baum" matches two rows. ORDER BY
// makes that first row ID 20.
TEST_F(Queries, LookUpGivesFetchedCountZeroOrOneAndTheFirstId) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (10, 'Haus');\n"
             "INSERT INTO WOERTER (ID, NAME) VALUES (20, 'Baum');\n"
             "INSERT INTO WOERTER (ID, NAME) VALUES (21, 'Baum');\nCOMMIT;\n");
  struct Case {
    const char* word;
    int fetched;
    int id;
  };
  for (const Case& c : {Case{"Tisch", 0, 0}, Case{"Haus", 1, 10}, Case{"Baum", 1, 20}}) {
    SCOPED_TRACE(c.word);
    // Each word gets its own transaction; the previous word's transaction is committed first.
    if (tSelect.Active()) tSelect.CommitWork();
    tSelect.StartWork();
    SetSql(qWoerter, std::string("SELECT ID FROM WOERTER WHERE NAME='") + c.word + "' ORDER BY ID");
    qWoerter.Open();
    EXPECT_TRUE(qWoerter.Active());
    EXPECT_EQ(qWoerter.FetchedCount(), c.fetched);
    if (c.fetched > 0) {
      EXPECT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), c.id);
    }
    qWoerter.Close();
    // Close resets the fetched count to 0.
    EXPECT_EQ(qWoerter.FetchedCount(), 0);
  }
  tSelect.CommitWork();
}

TEST_F(Queries, InsertWithNamedParametersAndGeneratorRead) {
  tInsert.StartWork();
  SetSql(qAddWort, "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (:NAME, :CRC1, :CRC2, "
                   ":CRC3, :CRC4, :CRC5, :CRC6)");
  // The string is split after "\xDF" so the following 'e' is not read as part of the hex escape.
  // The whole text is 10 bytes, which LEN checks below.
  qAddWort.ParamNamed("NAME")->SetAsString("Gr\xFC\xDF" "e: 'x'");
  // These cover both 32-bit limits. The minimum is written as -2147483647 - 1 because 2147483648
  // is not an int literal.
  const int keys[] = {1, -2, 2147483647, -2147483647 - 1, 0, 42};
  for (int i = 0; i < 6; ++i) qAddWort.ParamNamed("CRC" + std::to_string(i + 1))->SetAsInteger(keys[i]);
  qAddWort.Execute();
  // An insert run with Execute does not leave the query active.
  EXPECT_FALSE(qAddWort.Active());

  // The same query object is reused in the same transaction. The generator reads 1, matching the
  // ID isql shows for the new row.
  SetSql(qAddWort, "SELECT GEN_ID(GEN_WOERTER, 0) FROM RDB$DATABASE");
  qAddWort.Open();
  ASSERT_EQ(qAddWort.FetchedCount(), 1);
  EXPECT_EQ(qAddWort.FieldNamed("GEN_ID")->AsInteger(), 1);
  qAddWort.Close();
  tInsert.CommitWork();

  // The text arrives byte for byte (u umlaut and sharp s in Windows-1252), as isql shows it.
  const std::string rows = Isql(file, "SET LIST ON;\nSELECT ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6, "
                                      "OCTET_LENGTH(NAME) AS LEN FROM WOERTER;\n");
  // SET LIST ON prints each column name padded to a fixed width before its value, so each expected
  // string includes the padding.
  EXPECT_NE(rows.find("ID                              1"), std::string::npos) << rows;
  EXPECT_NE(rows.find("CRC3                            2147483647"), std::string::npos) << rows;
  EXPECT_NE(rows.find("CRC4                            -2147483648"), std::string::npos) << rows;
  EXPECT_NE(rows.find("LEN                             10"), std::string::npos) << rows;
}

// Parameters that are never set are NULL with type ftUnknown. ParamNamed ignores letter case. Only
// WId is set here, so KEYRUBRIKID is stored as NULL.
TEST_F(Queries, ParameterNeverSetIsSentAsNull) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (7, 'Wort');\nCOMMIT;\n");
  tInsert.StartWork();
  SetSql(qASchlag, "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)");
  // Parameters are listed in text order, with their names exactly as written.
  ASSERT_EQ(qASchlag.Params().Count(), 2);
  EXPECT_EQ(qASchlag.Params()[0].Name(), "Id");
  EXPECT_EQ(qASchlag.Params()[1].Name(), "WId");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(qASchlag.Params()[i].IsNull());
    EXPECT_EQ(qASchlag.Params()[i].DataType(), ftUnknown);
  }
  EXPECT_EQ(qASchlag.ParamNamed("ID"), &qASchlag.Params()[0]);
  EXPECT_EQ(qASchlag.ParamNamed("id"), &qASchlag.Params()[0]);
  qASchlag.ParamNamed("WID")->SetAsInteger(7);
  qASchlag.Execute();
  tInsert.CommitWork();
  // COALESCE turns the NULL into the text 'null', so the output can show it.
  const std::string rows = Isql(file, "SELECT '<' || COALESCE(CAST(KEYRUBRIKID AS VARCHAR(11)), 'null') || '/' || "
                                      "CAST(WORTID AS VARCHAR(11)) || '>' FROM SCHLUESSEL;\n");
  EXPECT_NE(rows.find("<null/7>"), std::string::npos) << rows;
}

// Each parameter goes out by its own type: text, 16-bit, 32-bit, double and a currency value
// (scaled by 10000), and arrives in the column as set.
TEST_F(Queries, ParametersAreSentByTheirType) {
  Isql(file, "CREATE TABLE P (S VARCHAR(10), SI SMALLINT, I INTEGER, F DOUBLE PRECISION, N NUMERIC(9,2));\n"
             "COMMIT;\n");
  tInsert.StartWork();
  // F is checked as F × 10 = 25 and N as N × 100 = 125, which keeps the comparison to exact
  // integers.
  SetSql(qAddWort, "INSERT INTO P (S, SI, I, F, N) VALUES (:S, :SI, :I, :F, :N)");
  qAddWort.ParamNamed("S")->SetAsString("abc");
  qAddWort.ParamNamed("SI")->SetAsSmallInt(-7);
  qAddWort.ParamNamed("I")->SetAsInteger(123456);
  qAddWort.ParamNamed("F")->SetAsFloat(2.5);
  qAddWort.ParamNamed("N")->SetAsFloat(1.25);
  // The type is changed after the value is set. The value stays, and N goes out as a currency
  // value.
  qAddWort.ParamNamed("N")->SetDataType(ftBCD);
  qAddWort.Execute();
  tInsert.CommitWork();
  const std::string rows = Isql(file, "SELECT '<' || S || '/' || SI || '/' || I || '/' || CAST(F * 10 AS INTEGER) "
                                      "|| '/' || CAST(N * 100 AS INTEGER) || '>' FROM P;\n");
  EXPECT_NE(rows.find("<abc/-7/123456/25/125>"), std::string::npos) << rows;
}

// After a text change, a value follows its parameter's name, not its position. WId moves from
// position 1 to 0 (as "wid"), and its value 5 and type move with it.
TEST_F(Queries, ValuesSurviveTextChangesForNamesThatStay) {
  SetSql(qASchlag, "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID)");
  qASchlag.SQL().Add("Values (:Id, :WId)");
  qASchlag.ParamNamed("WID")->SetAsInteger(5);
  // Another line keeps the names, so the value stays with "WId".
  qASchlag.SQL().Set(1, "Values (:wid, :Id)");
  ASSERT_EQ(qASchlag.Params().Count(), 2);
  EXPECT_EQ(qASchlag.Params()[0].Name(), "wid");
  EXPECT_EQ(qASchlag.Params()[0].AsInteger(), 5);
  EXPECT_EQ(qASchlag.Params()[0].DataType(), ftInteger);
  EXPECT_TRUE(qASchlag.Params()[1].IsNull());
  // Clearing is a change of its own: the list empties, and a new text starts without values.
  qASchlag.SQL().Clear();
  EXPECT_EQ(qASchlag.Params().Count(), 0);
  qASchlag.SQL().Add("INSERT INTO SCHLUESSEL (WORTID) Values (:WId)");
  EXPECT_TRUE(qASchlag.ParamNamed("WID")->IsNull());
}

// The 81-character value is refused with a client error. The same query then succeeds in the same
// transaction with 80 characters.
TEST_F(Queries, TextLongerThanTheColumnIsClientError119) {
  tInsert.StartWork();
  SetSql(qAddWort, "INSERT INTO WOERTER (NAME) VALUES (:NAME)");
  qAddWort.ParamNamed("NAME")->SetAsString(std::string(81, 'x'));
  EXPECT_TRUE(dbtest::RaisesClientError([&] { qAddWort.Execute(); }, ceStringTooLarge,
                                        "Versuch, String mit der Länge 81 in einem Feld zu speichern, "
                                        "das nur 80 aufnehmen kann"));
  // Exactly the declared length fits.
  qAddWort.ParamNamed("NAME")->SetAsString(std::string(80, 'y'));
  qAddWort.Execute();
  tInsert.CommitWork();
  // COUNT(*) prints as a padded number; " 1" finds the single row.
  EXPECT_NE(Isql(file, "SELECT COUNT(*) FROM WOERTER WHERE NAME STARTING WITH 'yyy';\n").find(" 1"),
            std::string::npos);
}

// Execute refuses a SELECT and leaves the query inactive; Open then runs it. In dialect 1 the
// GEN_ID column is a TIntegerField and can be found under any letter case.
TEST_F(Queries, GeneratorReadByAnyLetterCaseAndExecuteOfSelectIsRefused) {
  Isql(file, "SET GENERATOR GEN_WOERTER TO 41;\nCOMMIT;\n");
  tInsert.StartWork();
  SetSql(qAddWort, "SELECT GEN_ID(GEN_WOERTER, 0) FROM RDB$DATABASE");
  EXPECT_TRUE(dbtest::RaisesClientError([&] { qAddWort.Execute(); }, ceUseOpenForSelect,
                                        "Verwenden Sie Open für eine Select-Anweisung"));
  EXPECT_FALSE(qAddWort.Active());
  qAddWort.Open();
  ASSERT_EQ(qAddWort.FetchedCount(), 1);
  for (const char* name : {"GEN_ID", "gen_id", "Gen_Id"}) EXPECT_EQ(qAddWort.FieldNamed(name)->AsInteger(), 41) << name;
  EXPECT_NE(dynamic_cast<TIntegerField*>(qAddWort.FieldNamed("GEN_ID")), nullptr);
  try {
    qAddWort.FieldNamed("ID");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    // An unknown field raises the generic dataset error, not an EIBError, and its message is
    // prefixed with the query's name.
    EXPECT_EQ(dynamic_cast<const EIBError*>(&e), nullptr);
    EXPECT_EQ(e.Message(), "QAddWort: Das Feld 'ID' wurde nicht gefunden");
  }
  // An Execute while open is refused by the generic layer, prefixed with the name.
  try {
    qAddWort.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QAddWort: Operation bei geöffneter Datenmenge nicht ausführbar");
  }
  qAddWort.Close();
  tInsert.CommitWork();
}

// A missing parameter is reported with the query's name as prefix. A query without a name gets no
// prefix.
TEST_F(Queries, MissingParameterNamesTheQuery) {
  SetSql(qASchlag, "INSERT INTO SCHLUESSEL (WORTID) Values (:WId)");
  try {
    qASchlag.ParamNamed("ID");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QASchlag: Parameter 'ID' nicht gefunden");
  }
  TIBQuery unnamed;
  try {
    unnamed.ParamNamed("X");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'X' nicht gefunden");
  }
}

TEST_F(Queries, CommitWhileOpenClosesTheQueryAndTheNextOpenPreparesAgain) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (3, 'Dach');\nCOMMIT;\n");
  tSelect.StartWork();
  SetSql(qWoerter, "SELECT ID FROM WOERTER WHERE NAME='Dach'");
  qWoerter.Open();
  ASSERT_EQ(qWoerter.FetchedCount(), 1);
  // After Open, the query holds a server statement handle; it must be nonzero here.
  ASSERT_NE(qWoerter.SelectStatement().StatementHandle(), 0u);
  // The transaction cannot be changed while the query is open; the attempt raises ceDatasetOpen
  // and leaves the old transaction in place.
  EXPECT_EQ(dbtest::ClientErrorOf([&] { qWoerter.SetTransaction(&tInsert); }), ceDatasetOpen);
  EXPECT_EQ(qWoerter.Transaction(), &tSelect);
  // Committing closes the query and frees its server statement. The statement-level prepared flag
  // drops, while the query-level flag stays set.
  tSelect.CommitWork();
  EXPECT_FALSE(qWoerter.Active());
  EXPECT_EQ(qWoerter.FetchedCount(), 0);
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), 0u);
  EXPECT_FALSE(qWoerter.SelectStatement().Prepared());
  EXPECT_TRUE(qWoerter.Prepared());  // the query-level flag is left alone

  // Open starts the transaction again and prepares a new server statement.
  qWoerter.Open();
  EXPECT_TRUE(tSelect.Active());
  EXPECT_TRUE(qWoerter.SelectStatement().Prepared());
  ASSERT_EQ(qWoerter.FetchedCount(), 1);
  EXPECT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), 3);
  tSelect.RollbackWork();
  EXPECT_FALSE(qWoerter.Active());
}

// Close keeps the server statement, and a new parameter value reuses the same handle. Adding a
// line to the text frees the handle and clears Prepared, but the value of N stays because the name
// is still in the text.
TEST_F(Queries, PreparedStatementIsKeptAcrossCloseAndOpen) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (1, 'a');\nINSERT INTO WOERTER (ID, NAME) VALUES (2, 'b');\n"
             "COMMIT;\n");
  tSelect.StartWork();
  SetSql(qWoerter, "SELECT ID FROM WOERTER WHERE NAME = :N");
  qWoerter.ParamNamed("N")->SetAsString("a");
  qWoerter.Open();
  ASSERT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), 1);
  const isc_stmt_handle handle = qWoerter.SelectStatement().StatementHandle();
  qWoerter.Close();
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), handle);

  qWoerter.ParamNamed("N")->SetAsString("b");
  qWoerter.Open();
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), handle);
  EXPECT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), 2);
  qWoerter.Close();

  // A change of the text frees the server statement.
  qWoerter.SQL().Add("ORDER BY ID");
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), 0u);
  EXPECT_FALSE(qWoerter.Prepared());
  EXPECT_EQ(qWoerter.ParamNamed("N")->AsString(), "b");
  qWoerter.Open();
  EXPECT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), 2);
  tSelect.CommitWork();
}

// Dropping the connection closes the open query, frees its statement and ends the transaction. The
// next Open reconnects and starts the transaction again.
TEST_F(Queries, DisconnectClosesOpenQueries) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (4, 'Tor');\nCOMMIT;\n");
  SetSql(qWoerter, "SELECT ID FROM WOERTER");
  qWoerter.Open();
  ASSERT_EQ(qWoerter.FetchedCount(), 1);
  db.CloseConnection();
  EXPECT_FALSE(qWoerter.Active());
  EXPECT_EQ(qWoerter.FetchedCount(), 0);
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), 0u);
  EXPECT_FALSE(tSelect.Active());
  // Open connects again and starts the transaction.
  qWoerter.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(qWoerter.FieldNamed("ID")->AsInteger(), 4);
  tSelect.CommitWork();
}

TEST_F(Queries, RowCacheGrowsByChunksAsRowsAreFetched) {
  Isql(file, "INSERT INTO WOERTER (ID, NAME) VALUES (1, 'a');\nINSERT INTO WOERTER (ID, NAME) VALUES (2, 'b');\n"
             "INSERT INTO WOERTER (ID, NAME) VALUES (3, 'c');\nINSERT INTO WOERTER (ID, NAME) VALUES (4, 'd');\n"
             "INSERT INTO WOERTER (ID, NAME) VALUES (5, 'e');\nCOMMIT;\n");
  // A chunk size of 0 is ignored, so the earlier 1000 remains.
  qWoerter.SetBufferChunks(0);
  EXPECT_EQ(qWoerter.BufferChunks(), 1000);
  qWoerter.SetBufferChunks(2);
  SetSql(qWoerter, "SELECT ID, NAME FROM WOERTER ORDER BY ID");
  qWoerter.Open();
  EXPECT_EQ(qWoerter.FetchedCount(), 1);  // one fetch at open, whatever matches
  // The cache grows in steps of the chunk size: 2 after the first fetch, then 4 and 6 as rows 3
  // and 5 arrive.
  EXPECT_EQ(qWoerter.CacheCapacity(), 2);
  std::string seen;
  while (!qWoerter.Eof()) {
    seen += qWoerter.FieldNamed("NAME")->AsString() + std::to_string(qWoerter.FieldNamed("ID")->AsInteger());
    qWoerter.Next();
  }
  EXPECT_EQ(seen, "a1b2c3d4e5");
  EXPECT_EQ(qWoerter.FetchedCount(), 5);
  EXPECT_EQ(qWoerter.CacheCapacity(), 6);
  qWoerter.Close();
  EXPECT_EQ(qWoerter.FetchedCount(), 0);
  tSelect.CommitWork();
}

// These are refused before anything reaches the server: a query without a database, an empty text
// and a text of one blank line. Assigning a database gives the query that connection's default
// transaction.
TEST_F(Queries, ChecksBeforeAnythingIsSent) {
  TIBQuery q("Q");
  q.SQL().Add("SELECT 1 FROM RDB$DATABASE");
  EXPECT_TRUE(dbtest::RaisesClientError([&] { q.Open(); }, ceDatabaseNotAssigned, "Datenbank nicht zugewiesen."));
  q.SetDatabase(&db);
  EXPECT_EQ(q.Transaction(), &tSelect);  // the connection's default transaction
  TIBQuery empty("E");
  empty.SetDatabase(&db);
  EXPECT_TRUE(dbtest::RaisesClientError([&] { empty.Execute(); }, ceEmptySQLStatement, "Leere SQL-Anweisung."));
  empty.SQL().Add("");
  EXPECT_EQ(dbtest::ClientErrorOf([&] { empty.Execute(); }), ceEmptySQLStatement);
}

// A prepare the server rejects raises EIBInterBaseError, and the message names the bad column. The
// query stays inactive without a handle and can be used again once the text is replaced.
TEST_F(Queries, ServerErrorInPrepareLeavesTheQueryInactive) {
  SetSql(qWoerter, "SELECT NOSUCHCOLUMN FROM WOERTER");
  try {
    qWoerter.Open();
    ADD_FAILURE() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_NE(e.Message().find("NOSUCHCOLUMN"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(qWoerter.Active());
  EXPECT_EQ(qWoerter.SelectStatement().StatementHandle(), 0u);
  // After fixing the text the same query works.
  SetSql(qWoerter, "SELECT COUNT(*) FROM WOERTER");
  qWoerter.Open();
  EXPECT_EQ(qWoerter.FetchedCount(), 1);
  tSelect.CommitWork();
}

// 32-bit, 64-bit and double columns all read back through AsInteger (dialect 3 has BIGINT).
TEST_F(QueriesDialect3, NumericColumnClassesReadThroughAsInteger) {
  TIBQuery q("Q");
  q.SetDatabase(&db);
  q.SQL().Add("SELECT CAST(41 AS INTEGER) AS I, CAST(41 AS BIGINT) AS L, CAST(41 AS DOUBLE PRECISION) AS D, "
              "CAST(4294967297 AS BIGINT) AS BIG, CAST(6.5 AS DOUBLE PRECISION) AS HALF_EVEN, "
              "CAST(7.5 AS DOUBLE PRECISION) AS HALF_ODD, CAST(-2.5 AS DOUBLE PRECISION) AS NEG_HALF, "
              "CAST(NULL AS INTEGER) AS NUL, CAST(12 AS SMALLINT) AS S, CAST(3.25 AS NUMERIC(9,2)) AS BCD "
              "FROM RDB$DATABASE");
  q.Open();
  ASSERT_EQ(q.FetchedCount(), 1);
  EXPECT_NE(dynamic_cast<TIntegerField*>(q.FieldNamed("I")), nullptr);
  EXPECT_NE(dynamic_cast<TLargeintField*>(q.FieldNamed("L")), nullptr);
  EXPECT_NE(dynamic_cast<TFloatField*>(q.FieldNamed("D")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(q.FieldNamed("S")), nullptr);
  EXPECT_NE(dynamic_cast<TIBBCDField*>(q.FieldNamed("BCD")), nullptr);
  struct Case {
    const char* field;
    int value;
  };
  // Doubles round half to even: 6.5 gives 6, 7.5 gives 8 and -2.5 gives -2. BIG is 2^32 + 1, and
  // AsInteger keeps its low 32 bits, which is 1. NULL reads as 0.
  for (const Case& c : {Case{"I", 41}, Case{"L", 41}, Case{"D", 41}, Case{"BIG", 1}, Case{"HALF_EVEN", 6},
                        Case{"HALF_ODD", 8}, Case{"NEG_HALF", -2}, Case{"NUL", 0}, Case{"S", 12}, Case{"BCD", 3}})
    EXPECT_EQ(q.FieldNamed(c.field)->AsInteger(), c.value) << c.field;
  EXPECT_TRUE(q.FieldNamed("NUL")->IsNull());
  EXPECT_EQ(q.FieldNamed("BIG")->AsLargeInt(), 4294967297LL);
  q.Close();
}

// The connection, its transaction, an open query and a statement with an open cursor, torn
// down in every order: whatever goes first leaves the others closed and without server
// statements, and nothing stays attached to the database at the end.
TEST(QueryLifetime, AnyOrderOfDestructionLeavesNothingOpen) {
  fbtest::TempDatabase file;
  fbtest::RunIsql(dbtest::IsqlConnect(file) + "INSERT INTO WOERTER (ID, NAME) VALUES (1, 'a');\nCOMMIT;\n");
  // The list starts sorted, so next_permutation walks all 24 orders before it returns false.
  std::vector<int> order = {0, 1, 2, 3};  // connection, transaction, query, statement
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    auto db = std::make_unique<TIBDatabase>();
    auto tr = std::make_unique<TIBTransaction>();
    auto q = std::make_unique<TIBQuery>("Q");
    auto s = std::make_unique<TIBSQL>();
    dbtest::Login(*db, file.Name());
    db->SetSQLDialect(1);
    tr->SetDefaultDatabase(db.get());
    q->SetDatabase(db.get());
    q->SetTransaction(tr.get());
    s->SetDatabase(db.get());
    s->SetTransaction(tr.get());
    q->SQL().Add("SELECT ID FROM WOERTER");
    q->Open();
    ASSERT_EQ(q->FetchedCount(), 1);
    // With this set to false, ExecuteStatement is expected to leave the cursor open, which the
    // ASSERT below checks.
    s->SetGoToFirstRecordOnExecute(false);
    s->SQL().Add("SELECT NAME FROM WOERTER");
    s->ExecuteStatement();
    ASSERT_TRUE(s->Open());
    for (int which : order) {
      switch (which) {
        case 0: db.reset(); break;
        case 1: tr.reset(); break;
        case 2: q.reset(); break;
        case 3: s.reset(); break;
      }
      // The query must be closed and without a statement as soon as its connection or its
      // transaction is gone.
      if (q && (!db || !tr)) {
        EXPECT_FALSE(q->Active());
        EXPECT_EQ(q->FetchedCount(), 0);
        EXPECT_EQ(q->SelectStatement().StatementHandle(), 0u);
      }
      if (s && (!db || !tr)) {
        EXPECT_FALSE(s->Open());
      }
      // Losing only the transaction just closes the statement's cursor. Losing the connection must
      // also clear its statement handle.
      if (s && !db) {
        EXPECT_EQ(s->StatementHandle(), 0u);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
  // Counts user attachments to the file other than isql's own. Zero means every order of teardown
  // detached from the database.
  const std::string left = fbtest::RunIsql(
      dbtest::IsqlConnect(file) +
      "SELECT '<' || COUNT(*) || '>' FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
      "MON$ATTACHMENT_ID <> CURRENT_CONNECTION;\n");
  EXPECT_NE(left.find("<0>"), std::string::npos) << left;
}
