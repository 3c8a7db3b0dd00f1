// TIBSQL: one dynamic SQL statement bound to a connection and a transaction. It owns the
// server's statement handle and two descriptor areas (TIBXSQLDA): the parameters it sends and
// the columns a select returns. Statement texts name their parameters as ":NAME"; the
// statement rewrites them into the server's positional "?" and keeps the names, so values are
// set by name. Everything runs on the thread that owns the connection.
#pragma once

#include "db/IBBase.h"
#include "db/IBDatabase.h"
#include "db/IBDescriptor.h"
#include "db/IBStrings.h"

#include <ibase.h>

#include <functional>
#include <string>
#include <string_view>

// Firebird's isc_info_sql_stmt values.
enum TIBSQLTypes : int {
  SQLUnknown = 0,
  SQLSelect = 1,
  SQLInsert = 2,
  SQLUpdate = 3,
  SQLDelete = 4,
  SQLDDL = 5,
  SQLGetSegment = 6,
  SQLPutSegment = 7,
  SQLExecProcedure = 8,
  SQLStartTransaction = 9,
  SQLCommit = 10,
  SQLRollback = 11,
  SQLSelectForUpdate = 12,
  SQLSetGenerator = 13,
};

// Statement types that open a cursor when executed.
bool IsCursorType(int statementType);

class TIBSQL : private TIBBindingOwner {
public:
  // Requires the client library. The name (empty inside a query) begins the cursor name.
  explicit TIBSQL(std::string name = {});
  // Closes and frees the server statement.
  ~TIBSQL() override;
  TIBSQL(const TIBSQL&) = delete;
  TIBSQL& operator=(const TIBSQL&) = delete;

  const std::string& Name() const { return name_; }
  TIBBase& Base() { return base_; }
  TIBDatabase* Database() const { return base_.Database(); }
  void SetDatabase(TIBDatabase* database) { base_.SetDatabase(database); }
  TIBTransaction* Transaction() const { return base_.Transaction(); }
  void SetTransaction(TIBTransaction* transaction) { base_.SetTransaction(transaction); }

  // Before a change: TextChanging, then the server statement is freed.
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  const std::string& ServerText() const { return serverText_; }
  std::function<void(TIBSQL& sender)> TextChanging;

  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check) { paramCheck_ = check; }
  bool AutoNameParams() const { return autoNameParams_; }
  void SetAutoNameParams(bool autoName) { autoNameParams_ = autoName; }
  bool GoToFirstRecordOnExecute() const { return goToFirstRecordOnExecute_; }
  void SetGoToFirstRecordOnExecute(bool go) { goToFirstRecordOnExecute_ = go; }

  isc_stmt_handle StatementHandle() const { return handle_; }
  bool Prepared() const { return prepared_; }
  bool Open() const { return open_; }
  bool Eof() const { return eof_ || !open_; }
  bool Bof() const { return bof_; }
  int FetchCount() const { return fetchCount_; }
  int StatementType() const { return statementType_; }
  const std::string& CursorName() const { return cursorName_; }
  // The connection's dialect (3 without a connection).
  int Dialect() const;

  // Reading it prepares first when not prepared.
  TIBXSQLDA& InputDescriptor();
  TIBXSQLDA& OutputDescriptor() { return output_; }
  // Index outside the columns: client error 46 with the index.
  TIBXSQLVAR& Field(int index);
  int FieldIndex(std::string_view name) const;

  void PrepareStatement();
  void ExecuteStatement();
  // A select that yields exactly one row: the row comes back with the execute itself
  // (isc_dsql_execute2 with the column area), without a cursor or a fetch, one round trip
  // instead of three over a network. Its columns are then read with Field; no cursor stays
  // open. No row is the server's error "attempt to fetch past the last record", a second row
  // "multiple rows in singleton select". A statement that opens no cursor runs as
  // ExecuteStatement runs it.
  void ExecuteSingleton();
  // The output descriptor holding the next row, or none at the end.
  TIBXSQLDA* FetchNext();
  void CloseStatement();
  void FreeStatement();
  // Rows touched by a prepared insert, update or delete; -1 otherwise.
  int AffectedRows();

  // Every client library result goes through here: the transaction's check when there is
  // one, else a plain raise when asked.
  ISC_STATUS Call(ISC_STATUS result, bool raise);

private:
  void CheckTransaction();
  // Before an execute: no open cursor, the statement prepared, a transaction and a handle.
  void ReadyToExecute();
  void TextChanged();
  void Trace(TTraceFlag flag, const std::string& text);
  void DescribeColumns();

  std::string name_;
  TIBBase base_;
  TStringList sql_;
  std::string serverText_;
  isc_stmt_handle handle_ = 0;
  bool prepared_ = false;
  bool open_ = false;
  bool eof_ = false;
  bool bof_ = false;
  int fetchCount_ = 0;
  int statementType_ = SQLUnknown;
  std::string cursorName_;
  bool cursorNamed_ = false;
  bool paramCheck_ = true;
  bool autoNameParams_ = false;
  bool goToFirstRecordOnExecute_ = true;
  TIBXSQLDA input_;
  TIBXSQLDA output_;
};
