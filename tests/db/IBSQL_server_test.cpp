// Statements against the local server on fresh databases: the text the server gets, the
// descriptors it describes, fetching to the end, setters on same-named parameters, the
// refusals before anything is sent, row counts, what the server's failures leave behind, and
// the cursor name kept across opens.
#include "db/IBSQL.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "support/FbTestEnv.h"
#include "support/Scoped.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class Statements : public ::testing::Test {
protected:
  explicit Statements(fbtest::TempDatabase::Kind kind = fbtest::TempDatabase::Kind::Template) : file(kind) {}

  void SetUp() override {
    dbtest::Login(db, file.Name());
    db.SetSQLDialect(1);
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartWork();
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
  }

  // Runs a script in isql's own connection; the test's transaction is renewed so that it
  // sees what the script committed.
  void Isql(const std::string& script) {
    if (tr.Active()) tr.CommitWork();
    fbtest::RunIsql(dbtest::IsqlConnect(file) + script);
    tr.StartWork();
  }
  void SetSql(TIBSQL& s, const std::string& line) {
    s.SQL().Clear();
    s.SQL().Add(line);
  }

  fbtest::TempDatabase file;
  TIBDatabase db;
  TIBTransaction tr;
  TIBSQL q;
};

class StatementsDialect3 : public Statements {
protected:
  StatementsDialect3() : Statements(fbtest::TempDatabase::Kind::EmptyDialect3) {}
};

}  // namespace

TEST_F(Statements, InsertIsSentWithPositionalMarkersAndNamedParameters) {
  SetSql(q, "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)");
  q.PrepareStatement();
  EXPECT_EQ(q.ServerText(), "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (?, ?)\r\n");
  EXPECT_EQ(q.StatementType(), SQLInsert);
  TIBXSQLDA& in = q.InputDescriptor();
  ASSERT_EQ(in.Count(), 2);
  EXPECT_EQ(in.Var(0).Name(), "ID");
  EXPECT_EQ(in.Var(1).Name(), "WID");
  EXPECT_EQ(&in.VarNamed("wid"), &in.Var(1));
  EXPECT_TRUE(dbtest::RaisesClientError([&] { in.VarNamed("X"); }, ceFieldNotFound,
                                        "Feld \"X\" konnte nicht gefunden werden."));
  EXPECT_TRUE(dbtest::RaisesClientError([&] { in.Var(2); }, ceXSQLDAIndexOutOfRange,
                                        "XSQLDA-Index außerhalb des gültigen Bereichs."));
  EXPECT_EQ(q.OutputDescriptor().Count(), 0);
}

TEST_F(Statements, GeneratorSelectHasNoParametersAndOneNullableIntegerColumn) {
  Isql("SET GENERATOR GEN_WOERTER TO 12;\nCOMMIT;\n");
  SetSql(q, "SELECT GEN_ID(GEN_WOERTER, 0) FROM RDB$DATABASE");
  q.PrepareStatement();
  EXPECT_EQ(q.InputDescriptor().Count(), 0);
  EXPECT_EQ(q.InputDescriptor().Area(), nullptr);  // never had one, so nothing was described
  TIBXSQLDA& out = q.OutputDescriptor();
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out.Var(0).SqlType(), 496);
  EXPECT_TRUE(out.Var(0).Nullable());
  EXPECT_EQ(out.Var(0).Name(), "GEN_ID");
  EXPECT_EQ(out.SingleRelationName(), "");
  q.ExecuteStatement();  // goes to the first row by default
  EXPECT_EQ(q.FetchCount(), 1);
  EXPECT_EQ(q.Field(0).AsInt64(), 12);
  EXPECT_EQ(q.FieldIndex("gen_id"), 0);
  EXPECT_EQ(dbtest::ClientErrorOf([&] { q.Field(1); }), ceFieldNotFound);
}

TEST_F(Statements, SelectWithoutRowsReachesEofAndStopsAsking) {
  SetSql(q, "SELECT ID FROM WOERTER");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  EXPECT_TRUE(q.Open());
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.FetchNext(), nullptr);
  EXPECT_TRUE(q.Eof());
  const auto calls = ClientCallCount();
  EXPECT_EQ(q.FetchNext(), nullptr);
  EXPECT_EQ(ClientCallCount(), calls);
  q.CloseStatement();
  q.CloseStatement();  // harmless
  EXPECT_FALSE(q.Open());
  EXPECT_EQ(dbtest::ClientErrorOf([&] { q.FetchNext(); }), ceSQLClosed);
}

TEST_F(Statements, ASingletonReadsItsRowWithTheExecuteAlone) {
  Isql("INSERT INTO WOERTER (ID, NAME) VALUES (1, 'eins');\nINSERT INTO WOERTER (ID, NAME) VALUES (2, 'zwei');\n"
       "COMMIT;\n");
  struct Case {
    const char* sql;
    const char* value;   // the first column's text, when the statement yields one row
    ISC_STATUS refusal;  // else the server's code
  };
  const Case cases[] = {
      {"SELECT NAME FROM WOERTER WHERE ID = 2", "zwei", 0},
      {"EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM WOERTER INTO :N; SUSPEND; END", "2", 0},
      {"SELECT NAME FROM WOERTER WHERE ID = 3", nullptr, isc_stream_eof},
      {"SELECT NAME FROM WOERTER", nullptr, isc_sing_select_err},
      // Not a select: runs as any statement does, its returned row included.
      {"UPDATE WOERTER SET NAME = 'Zwei' WHERE ID = 2 RETURNING NAME", "Zwei", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TIBSQL s;
    s.SetDatabase(&db);
    s.SetTransaction(&tr);
    s.SetParamCheck(false);
    SetSql(s, c.sql);
    s.PrepareStatement();
    if (!c.value) {
      try {
        s.ExecuteSingleton();
        ADD_FAILURE() << "no refusal";
      } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Codes().HasEngine({c.refusal})) << e.Message();
      }
      continue;
    }
    // Twice: the row comes with the one execute call, and no cursor stays open on either side.
    for (int run = 0; run < 2; ++run) {
      const auto calls = ClientCallCount();
      s.ExecuteSingleton();
      EXPECT_EQ(ClientCallCount() - calls, 1u);
      EXPECT_FALSE(s.Open());
      EXPECT_EQ(s.Field(0).AsText(), c.value);
    }
  }
}

TEST_F(Statements, SeveralRowsAndColumnNamesFromAliases) {
  Isql("INSERT INTO WOERTER (ID, NAME) VALUES (1, 'eins');\nINSERT INTO WOERTER (ID, NAME) VALUES (2, 'zwei');\n"
       "COMMIT;\n");
  SetSql(q, "SELECT ID, ID, NAME AS ID, 7 FROM WOERTER ORDER BY 1");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  TIBXSQLDA& out = q.OutputDescriptor();
  ASSERT_EQ(out.Count(), 4);
  EXPECT_EQ(out.Var(0).Name(), "ID");
  EXPECT_EQ(out.Var(1).Name(), "ID1");
  EXPECT_EQ(out.Var(2).Name(), "ID2");
  // The constant's alias is the server's; a second one would get the digit 1.
  EXPECT_EQ(out.Var(3).Name(), std::string(out.Var(3).AliasName()));
  EXPECT_EQ(out.SingleRelationName(), "WOERTER");
  std::string rows;
  while (TIBXSQLDA* row = q.FetchNext()) rows += row->Var(0).AsText() + ":" + row->Var(2).AsText() + " ";
  EXPECT_EQ(rows, "1:eins 2:zwei ");
  EXPECT_EQ(q.FetchCount(), 2);
  q.CloseStatement();

  // A numbered name stays below 32 characters: the alias is cut to make room for the digit.
  const std::string alias = "A23456789012345678901234567890X";  // 31 characters
  SetSql(q, "SELECT ID AS " + alias + ", NAME AS " + alias + " FROM WOERTER");
  q.PrepareStatement();
  EXPECT_EQ(q.OutputDescriptor().Var(0).Name(), alias);
  EXPECT_EQ(q.OutputDescriptor().Var(1).Name(), alias.substr(0, 30) + "1");
}

TEST_F(Statements, NameUsedTwiceIsSetAtBothPlaces) {
  Isql("INSERT INTO WOERTER (ID, CRC1) VALUES (1, 5);\nINSERT INTO WOERTER (ID, CRC1) VALUES (5, 0);\n"
       "INSERT INTO WOERTER (ID, CRC1) VALUES (9, 9);\nCOMMIT;\n");
  SetSql(q, "SELECT ID FROM WOERTER WHERE ID = :X OR CRC1 = :X ORDER BY ID");
  q.SetGoToFirstRecordOnExecute(false);
  TIBXSQLDA& in = q.InputDescriptor();
  ASSERT_EQ(in.Count(), 2);
  in.Var(0).SetInt32(5);
  EXPECT_TRUE(in.Var(1).Modified());
  EXPECT_EQ(in.Var(1).AsInt64(), 5);
  q.ExecuteStatement();
  std::string ids;
  while (TIBXSQLDA* row = q.FetchNext()) ids += row->Var(0).AsText() + " ";
  EXPECT_EQ(ids, "1 5 ");
  q.CloseStatement();
  in.Var(1).SetNull(true);
  EXPECT_TRUE(in.Var(0).IsNull());
  q.ExecuteStatement();
  EXPECT_EQ(q.FetchNext(), nullptr);
}

// ID is described as not nullable, NAME as nullable: a text set through either place must go
// out at both without a nullable bit that has no indicator behind it.
TEST_F(Statements, NameOnANullableAndANotNullablePlace) {
  Isql("INSERT INTO WOERTER (ID, NAME) VALUES (1, '2');\nINSERT INTO WOERTER (ID, NAME) VALUES (2, 'x');\n"
       "COMMIT;\n");
  SetSql(q, "SELECT ID FROM WOERTER WHERE ID = :X OR NAME = :X ORDER BY ID");
  q.SetGoToFirstRecordOnExecute(false);
  TIBXSQLDA& in = q.InputDescriptor();
  ASSERT_FALSE(in.Var(0).Nullable());
  ASSERT_TRUE(in.Var(1).Nullable());
  in.Var(1).SetText("2");
  q.ExecuteStatement();
  std::string ids;
  while (TIBXSQLDA* row = q.FetchNext()) ids += row->Var(0).AsText() + " ";
  EXPECT_EQ(ids, "1 2 ");
}

TEST_F(Statements, TextLongerThanTheDeclaredLengthIsRefusedAndNotSet) {
  Isql("CREATE TABLE K (C CHAR(15));\nCOMMIT;\n");
  SetSql(q, "INSERT INTO K (C) VALUES (:C)");
  TIBXSQLVAR& c = q.InputDescriptor().Var(0);
  EXPECT_EQ(c.DeclaredLength(), 15);
  EXPECT_TRUE(dbtest::RaisesClientError([&] { c.SetText(std::string(20, 'z')); }, ceStringTooLarge,
                                        "Versuch, String mit der Länge 20 in einem Feld zu speichern, "
                                        "das nur 15 aufnehmen kann"));
  EXPECT_FALSE(c.Modified());
  EXPECT_EQ(c.SqlLen(), 15);
  c.SetText("fifteen chars..");
  q.ExecuteStatement();
  EXPECT_EQ(q.AffectedRows(), 1);
}

// What an empty text means follows the type the server described, not the type an earlier
// setter left on the slot: a text column takes it as a value, a date column as NULL.
TEST_F(Statements, EmptyTextFollowsTheDescribedType) {
  Isql("CREATE TABLE V (ID INTEGER, S VARCHAR(10), D DATE);\nCOMMIT;\n");
  SetSql(q, "INSERT INTO V (ID, S, D) VALUES (1, :S, :D)");
  TIBXSQLDA& in = q.InputDescriptor();
  in.VarNamed("S").SetInt32(5);
  in.VarNamed("S").SetText("");
  in.VarNamed("D").SetText("2020-01-02");
  in.VarNamed("D").SetText("");
  q.ExecuteStatement();
  tr.CommitWork();
  EXPECT_NE(fbtest::RunIsql(dbtest::IsqlConnect(file) +
                            "SELECT '<' || COALESCE(S, 'null') || '/' || COALESCE(CAST(D AS VARCHAR(24)), 'null') "
                            "|| '>' FROM V;\n")
                .find("</null>"),
            std::string::npos);
}

// A text set into a blob parameter goes into a new blob, longer ones in several segments; an
// empty text is an empty blob, not NULL.
TEST_F(Statements, TextIntoABlobParameterBecomesABlob) {
  Isql("CREATE TABLE B (ID INTEGER, M BLOB SUB_TYPE 1);\nCOMMIT;\n");
  std::string text;
  while (text.size() < 100000) text += "0123456789";
  SetSql(q, "INSERT INTO B (ID, M) VALUES (:ID, :M)");
  for (int id : {1, 2}) {
    q.InputDescriptor().VarNamed("ID").SetInt32(id);
    q.InputDescriptor().VarNamed("M").SetText(id == 1 ? text : std::string());
    q.ExecuteStatement();
  }
  tr.CommitWork();
  const std::string rows =
      fbtest::RunIsql(dbtest::IsqlConnect(file) +
                      "SELECT '<' || ID || '/' || COALESCE(OCTET_LENGTH(M), -1) || '/' || "
                      "COALESCE(CAST(SUBSTRING(M FROM 65531 FOR 10) AS VARCHAR(10)), 'null') || '>' "
                      "FROM B ORDER BY ID;\n");
  EXPECT_NE(rows.find("<1/100000/0123456789>"), std::string::npos) << rows;
  EXPECT_NE(rows.find("<2/0/>"), std::string::npos) << rows;
}

TEST_F(Statements, AffectedRowsByStatementType) {
  Isql("INSERT INTO WOERTER (ID, CRC1) VALUES (1, 0);\nINSERT INTO WOERTER (ID, CRC1) VALUES (2, 0);\n"
       "INSERT INTO WOERTER (ID, CRC1) VALUES (3, 1);\nCOMMIT;\n");
  EXPECT_EQ(q.AffectedRows(), -1);  // not prepared
  struct Case {
    const char* sql;
    int rows;
  };
  for (const Case& c : {Case{"UPDATE WOERTER SET NAME = 'x' WHERE CRC1 = 0", 2},
                        Case{"INSERT INTO WOERTER (ID) VALUES (4)", 1}, Case{"DELETE FROM WOERTER", 4},
                        Case{"DELETE FROM WOERTER", 0}, Case{"SELECT ID FROM WOERTER", -1}}) {
    SetSql(q, c.sql);
    q.SetGoToFirstRecordOnExecute(false);
    q.ExecuteStatement();
    EXPECT_EQ(q.AffectedRows(), c.rows) << c.sql;
    q.CloseStatement();
  }
}

TEST_F(Statements, RefusalsBeforeTheServer) {
  TIBSQL loose;
  loose.SQL().Add("SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(dbtest::ClientErrorOf([&] { loose.PrepareStatement(); }), ceDatabaseNotAssigned);
  loose.SetDatabase(&db);
  loose.SetTransaction(nullptr);
  EXPECT_TRUE(dbtest::RaisesClientError([&] { loose.PrepareStatement(); }, ceTransactionNotAssigned,
                                        "Transaktion ist nicht zugewiesen."));

  EXPECT_TRUE(dbtest::RaisesClientError([&] { q.PrepareStatement(); }, ceEmptyQuery, "Leere Abfrage."));

  SetSql(q, "SET TRANSACTION");
  EXPECT_TRUE(dbtest::RaisesClientError([&] { q.PrepareStatement(); }, ceNotPermitted, "Nicht gestattet."));
  EXPECT_EQ(q.StatementHandle(), 0u);
  EXPECT_FALSE(q.Prepared());

  SetSql(q, "SELECT ID FROM WOERTER");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  EXPECT_TRUE(dbtest::RaisesClientError([&] { q.PrepareStatement(); }, ceSQLOpen, "IBSQL geöffnet"));
  EXPECT_EQ(dbtest::ClientErrorOf([&] { q.ExecuteStatement(); }), ceSQLOpen);
  q.CloseStatement();

  tr.CommitWork();
  EXPECT_EQ(dbtest::ClientErrorOf([&] { q.ExecuteStatement(); }), ceNotInTransaction);
}

TEST_F(Statements, ServerFailuresInPrepareAndFetch) {
  SetSql(q, "SELECT NOSUCH FROM WOERTER");
  EXPECT_THROW(q.PrepareStatement(), EIBInterBaseError);
  EXPECT_EQ(q.StatementHandle(), 0u);
  EXPECT_FALSE(q.Prepared());

  // The division fails at the fetch: the cursor is closed and the server's own messages come
  // through, not a status vector overwritten by the close.
  SetSql(q, "SELECT 1/0 FROM RDB$DATABASE");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  try {
    q.FetchNext();
    ADD_FAILURE() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.EngineCode(), 335544321);
    EXPECT_EQ(e.Message(),
              "arithmetic exception, numeric overflow, or string truncation\r\n"
              "Floating-point divide by zero.  The code attempted to divide a floating-point value by zero");
  }
  EXPECT_FALSE(q.Open());
  EXPECT_TRUE(q.Prepared());
}

TEST_F(Statements, TransactionEndClosesTheCursorAndDisconnectFreesTheStatement) {
  SetSql(q, "SELECT ID FROM WOERTER");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  const isc_stmt_handle handle = q.StatementHandle();
  tr.CommitWork();
  EXPECT_FALSE(q.Open());
  EXPECT_TRUE(q.Prepared());
  EXPECT_EQ(q.StatementHandle(), handle);
  tr.StartWork();
  q.ExecuteStatement();  // the kept statement runs in the new transaction
  EXPECT_TRUE(q.Open());
  db.Close();
  EXPECT_FALSE(q.Open());
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.StatementHandle(), 0u);
}

TEST_F(Statements, CursorNameServesPositionedUpdatesOnEveryOpen) {
  Isql("INSERT INTO WOERTER (ID, NAME) VALUES (1, 'alt');\nCOMMIT;\n");
  EXPECT_EQ(q.CursorName().size(), 8u);
  TIBSQL named("QNamed");
  EXPECT_EQ(named.CursorName().substr(0, 6), "QNamed");
  EXPECT_EQ(named.CursorName().size(), 14u);
  EXPECT_EQ(named.CursorName().find_first_not_of("0123456789", 6), std::string::npos);

  named.SetDatabase(&db);
  named.SetTransaction(&tr);
  named.SQL().Add("SELECT ID, NAME FROM WOERTER FOR UPDATE");
  TIBSQL update;
  update.SetDatabase(&db);
  update.SetTransaction(&tr);
  update.SQL().Add("UPDATE WOERTER SET NAME = :N WHERE CURRENT OF " + named.CursorName());
  for (const char* name : {"neu", "neuer"}) {
    named.ExecuteStatement();
    ASSERT_FALSE(named.Eof());
    update.InputDescriptor().Var(0).SetText(name);
    update.ExecuteStatement();
    named.CloseStatement();
  }
  TIBSQL check;
  check.SetDatabase(&db);
  check.SetTransaction(&tr);
  check.SQL().Add("SELECT NAME FROM WOERTER WHERE ID = 1");
  check.ExecuteStatement();
  EXPECT_EQ(check.Field(0).AsText(), "neuer");
}

TEST_F(Statements, AutoNamedMarkersAndParamCheckOff) {
  Isql("CREATE TABLE P (A INTEGER, B INTEGER);\nCOMMIT;\n");
  SetSql(q, "INSERT INTO P (A, B) VALUES (?, : )");
  EXPECT_EQ(dbtest::ClientErrorOf([&] { q.PrepareStatement(); }), ceSQLParseError);
  q.SetAutoNameParams(true);
  q.PrepareStatement();
  EXPECT_EQ(q.InputDescriptor().Var(0).Name(), "IBXPARAM0");
  EXPECT_EQ(q.InputDescriptor().Var(1).Name(), "IBXPARAM1");
  q.InputDescriptor().Var(0).SetInt16(3);
  q.InputDescriptor().Var(1).SetText("4");  // the server converts the text to the column's type
  q.ExecuteStatement();
  TIBSQL sum;
  sum.SetDatabase(&db);
  sum.SetTransaction(&tr);
  sum.SetParamCheck(false);
  sum.SQL().Add("SELECT A + B FROM P /* :not_a_marker */");
  sum.ExecuteStatement();
  EXPECT_EQ(sum.ServerText(), "SELECT A + B FROM P /* :not_a_marker */\r\n");
  EXPECT_EQ(sum.Field(0).AsInt64(), 7);
}

// A handle dropped behind the statement's back: closing and freeing take the library's
// "invalid statement handle" as done.
TEST_F(Statements, CloseAndFreeTolerateAHandleThatIsGone) {
  SetSql(q, "SELECT ID FROM WOERTER");
  q.SetGoToFirstRecordOnExecute(false);
  q.ExecuteStatement();
  isc_stmt_handle copy = q.StatementHandle();
  ASSERT_EQ(ClientApi().isc_dsql_free_statement(StatusVector(), &copy, DSQL_drop), 0);
  EXPECT_NO_THROW(q.CloseStatement());
  EXPECT_FALSE(q.Open());
  EXPECT_NO_THROW(q.FreeStatement());
  EXPECT_EQ(q.StatementHandle(), 0u);
  EXPECT_FALSE(q.Prepared());
}

TEST_F(Statements, PrepareExecuteAndFetchReachTheTraceHookOnlyWhenAsked) {
  std::vector<std::pair<TTraceFlag, std::string>> seen;
  SetTraceHook([&](TTraceFlag flag, const std::string& text) { seen.emplace_back(flag, text); });
  scoped::OnExit noHook([this] {
    SetTraceHook({});
    db.SetTraceFlags(0);
  });
  SetSql(q, "SELECT ID FROM WOERTER WHERE ID = :ID");
  q.ExecuteStatement();
  q.CloseStatement();
  EXPECT_TRUE(seen.empty());  // the connection's flags are empty
  db.SetTraceFlags(TraceFlagBit(tfQPrepare) | TraceFlagBit(tfQExecute) | TraceFlagBit(tfQFetch));
  q.FreeStatement();
  q.ExecuteStatement();
  const std::string text = "SELECT ID FROM WOERTER WHERE ID = ?\r\n";
  ASSERT_EQ(seen.size(), 2u);  // no row, so no fetch is reported
  EXPECT_EQ(seen[0], std::make_pair(tfQPrepare, text));
  EXPECT_EQ(seen[1], std::make_pair(tfQExecute, text));
}

TEST_F(StatementsDialect3, UnknownColumnTypeIsClientError35) {
  db.Close();
  db.SetSQLDialect(3);
  db.Open();
  tr.StartWork();
  SetSql(q, "SELECT TRUE FROM RDB$DATABASE");
  EXPECT_TRUE(dbtest::RaisesClientError([&] { q.PrepareStatement(); }, ceUnknownSQLDataType,
                                        "Unbekannter SQL-Datentyp (32764)."));
  EXPECT_EQ(q.StatementHandle(), 0u);
  // The server reports a quoted alias without its quotes, so it is upper-cased like any other.
  SetSql(q, "SELECT 1 AS \"low\" FROM RDB$DATABASE");
  q.PrepareStatement();
  EXPECT_EQ(q.OutputDescriptor().Var(0).Name(), "LOW");
}
