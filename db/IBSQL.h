// TIBSQL: one dynamic SQL statement bound to a connection and a transaction. It owns the
// server's statement handle and two descriptor areas (TIBXSQLDA): the parameters it sends and
// the columns a select returns. Statement texts name their parameters as ":NAME"; the
// statement rewrites them into the server's positional "?" and keeps the names, so values are
// set by name. Everything runs on the thread that owns the connection.
#pragma once

#include "db/IBDatabase.h"
#include "db/IBStrings.h"

#include <ibase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIBSQL;
class TIBXSQLDA;

// Trims blanks; in dialect 1 upper-cases (Windows-1252); in later dialects a name in double
// quotes loses them (and "" inside becomes "), any other is upper-cased.
std::string NormalizeName(std::string_view name, int dialect);

// True when no line holds more than blanks (checked without joining the lines).
bool IsBlank(const TStringList& lines);

// The text without leading and trailing blanks and control characters.
std::string Trim(std::string_view text);

// A 16-, 32- or 64-bit integer as the client library lays it out, unscaled.
std::int64_t ReadSqlInteger(const char* data, int sqlType);

// The statement text with each ":NAME" or "?" marker outside strings and comments replaced by
// "?", and the names in marker order (the same name may repeat). A marker without a name is
// client error 55 unless autoNameParams, which names it "IBXParam" plus a running number.
struct TRewrittenSql {
  std::string ServerText;
  std::vector<std::string> Names;
};
TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams);

// One parameter or column: an entry of its descriptor area, with the data buffer and null
// indicator this side owns. Setters act on every variable of the same descriptor that has the
// same name, so a name written twice in a text is set at both places.
class TIBXSQLVAR {
public:
  TIBXSQLVAR(TIBXSQLDA& parent, TIBSQL& sql, int index);
  TIBXSQLVAR(const TIBXSQLVAR&) = delete;
  TIBXSQLVAR& operator=(const TIBXSQLVAR&) = delete;

  int Index() const { return index_; }
  const std::string& Name() const { return name_; }
  const XSQLVAR& Entry() const { return *var_; }
  // Type code with the nullable bit masked off.
  int SqlType() const { return var_->sqltype & ~1; }
  int SqlScale() const { return var_->sqlscale; }
  int SqlSubtype() const { return var_->sqlsubtype; }
  int SqlLen() const { return var_->sqllen; }
  std::string_view SqlName() const { return {var_->sqlname, static_cast<size_t>(var_->sqlname_length)}; }
  std::string_view RelName() const { return {var_->relname, static_cast<size_t>(var_->relname_length)}; }
  std::string_view AliasName() const { return {var_->aliasname, static_cast<size_t>(var_->aliasname_length)}; }
  int DeclaredLength() const { return declaredLength_; }
  // The type the server described, nullable bit masked; setters change SqlType, not this.
  int DeclaredType() const { return declaredType_; }
  bool Modified() const { return modified_; }
  bool Nullable() const { return (var_->sqltype & 1) != 0; }
  bool IsNull() const { return Nullable() && var_->sqlind && *var_->sqlind == -1; }
  const char* Data() const { return var_->sqldata; }

  void SetInt32(std::int32_t value);
  void SetInt16(std::int16_t value);
  void SetInt64(std::int64_t value, int scale = 0);
  void SetDouble(double value);
  // Sent as fixed text of its own length; the server converts it to the declared type.
  // Longer than a declared text column: client error 119, nothing is set.
  void SetText(std::string_view text);
  void SetNull(bool isNull);
  void SetNullable(bool nullable);
  // The raw eight bytes of a quad value.
  void SetQuad(const ISC_QUAD& value);

  // Column readers, for callers that look at a fetched row directly.
  std::int64_t AsInt64() const;
  double AsDouble() const;
  std::string AsText() const;

private:
  friend class TIBXSQLDA;
  void Point(XSQLVAR* entry);
  void Initialize();
  char* AllocateData(size_t size);
  template <typename F>
  void ForEachSameNamed(F&& apply);
  void SetFixed(int sqlType, int sqlLen, int scale, const void* bytes);

  TIBXSQLDA& parent_;
  TIBSQL& sql_;
  int index_;
  XSQLVAR* var_ = nullptr;
  std::string name_;
  int declaredLength_ = 0;
  int declaredType_ = 0;
  bool modified_ = false;
  // 8-byte cells so 64-bit and double values are aligned.
  std::unique_ptr<std::int64_t[]> data_;
  size_t dataSize_ = 0;
  ISC_SHORT nullIndicator_ = 0;
};

// A descriptor area in the client library's published layout (version 1), with one
// TIBXSQLVAR per entry. The area only ever grows; Count says how many entries are in use.
class TIBXSQLDA {
public:
  explicit TIBXSQLDA(TIBSQL& sql);
  ~TIBXSQLDA();
  TIBXSQLDA(const TIBXSQLDA&) = delete;
  TIBXSQLDA& operator=(const TIBXSQLDA&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // None until the first Resize above 0.
  XSQLDA* Area() { return area_.get(); }
  void Resize(int count);
  // Index outside 0..Count-1: client error 26.
  TIBXSQLVAR& Var(int index);
  TIBXSQLVAR* VarByName(std::string_view name);
  // Not found: client error 46 with the name.
  TIBXSQLVAR& VarNamed(std::string_view name);
  // The index of the first variable of that name, or -1.
  int IndexOf(std::string_view name) const;
  const std::string& NameOf(int index) const { return names_.at(static_cast<size_t>(index)); }
  void NameVar(int index, std::string_view name);
  const std::string& SingleRelationName() const { return singleRelationName_; }
  // After a describe: names (when none were given), buffers, null indicators.
  void Initialize();
  // Whether another variable carries the same name as this one.
  bool HasTwin(int index);

private:
  struct FreeArea {
    void operator()(XSQLDA* area) const;
  };
  TIBSQL& sql_;
  std::unique_ptr<XSQLDA, FreeArea> area_;
  int capacity_ = 0;
  int count_ = 0;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<TIBXSQLVAR>> vars_;
  // Worked out on demand after the names change; most texts use each name once.
  std::vector<bool> twins_;
  bool twinsKnown_ = false;
  std::string singleRelationName_;
};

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
