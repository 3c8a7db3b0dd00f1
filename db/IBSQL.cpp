// The prepare / execute / fetch / close / free cycle of one server statement, all through the
// client library's table. Failures of the client library become server errors; the layer's
// own checks raise numbered client errors.
#include "db/IBSQL.h"

#include "db/IBErrorCodes.h"
#include "db/IBInfoReply.h"
#include "db/IBIntf.h"
#include "db/IBMarkers.h"
#include "db/IBStatus.h"
#include "db/IBTrace.h"

#include <array>
#include <exception>
#include <random>

namespace {

// Engine codes the statement tolerates or treats specially: isc_bad_stmt_handle, a statement
// handle the server no longer knows; isc_dsql_cursor_close_err, a cursor already closed;
// isc_dsql_cursor_err, a fetch past the end on some servers; isc_lock_conflict, a lock
// conflict on execute procedure.

// The status of a failed call, raised after the caller's tidy-up has made calls of its own.
template <typename F>
[[noreturn]] void RaiseServerErrorAfter(F&& tidy) {
  // The failure is captured from the status vector first, because the tidy-up's own client calls
  // write the same vector; errors of the tidy-up are dropped so the original failure is what the
  // caller gets.
  std::exception_ptr error;
  try {
    RaiseServerError();
  } catch (...) {
    error = std::current_exception();
  }
  try {
    tidy();
  } catch (...) {
  }
  std::rethrow_exception(error);
}

// Appends random numbers until there are at least 8 characters, then cuts to 8: 42 then 1234567
// gives "42123456". The engine is seeded once and shared by every statement.
std::string RandomDigits() {
  static std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> number(0, 2147483646);
  std::string digits;
  while (digits.size() < 8) digits += std::to_string(number(rng));
  digits.resize(8);
  return digits;
}

}  // namespace

bool IsCursorType(int statementType) {
  return statementType == SQLSelect || statementType == SQLSelectForUpdate;
}

TIBSQL::TIBSQL(std::string name)
    : name_((RequireClientLibrary(), std::move(name))), base_(this), input_(*this), output_(*this) {
  // The cursor name is the statement's name followed by 8 random digits, so an empty name gives
  // just the digits.
  cursorName_ = name_ + RandomDigits();
  sql_.OnChanging = [this] {
    if (TextChanging) TextChanging(*this);
    TextChanged();
  };
  // The statement handle belongs to the connection, so it is closed and dropped before the
  // connection goes.
  base_.BeforeDatabaseDisconnect = [this](TIBBase&) {
    if (handle_) {
      CloseStatement();
      FreeStatement();
    }
  };
  // At a transaction's end only the cursor is closed; the prepared statement survives for the next
  // transaction.
  base_.BeforeTransactionEnd = [this](TIBBase&) {
    if (open_) CloseStatement();
  };
}

TIBSQL::~TIBSQL() {
  // Errors are swallowed so that destruction never throws.
  try {
    if (open_) CloseStatement();
    if (handle_) FreeStatement();
  } catch (...) {
  }
}

void TIBSQL::TextChanged() {
  // A statement left open here would keep Open set over a handle that is gone.
  if (open_) CloseStatement();
  if (handle_) FreeStatement();
}

int TIBSQL::Dialect() const {
  const TIBDatabase* db = base_.Database();
  return db ? db->SQLDialect() : 3;
}

ISC_STATUS TIBSQL::Call(ISC_STATUS result, bool raise) {
  if (TIBTransaction* tr = base_.Transaction()) return tr->CallClient(result, raise);
  return ::CallClient(result, raise);
}

void TIBSQL::Trace(TTraceFlag flag, const std::string& text) {
  const TIBDatabase* db = base_.Database();
  TraceNotify(db ? db->TraceFlags() : 0, flag, text);
}

void TIBSQL::CheckTransaction() {
  base_.CheckDatabase();
  base_.CheckTransaction();
}

TIBXSQLDA& TIBSQL::InputDescriptor() {
  if (!prepared_) PrepareStatement();
  return input_;
}

TIBXSQLVAR& TIBSQL::Field(int index) {
  if (index < 0 || index >= output_.Count()) RaiseClientError(ceFieldNotFound, {std::to_string(index)});
  return output_.Var(index);
}

int TIBSQL::FieldIndex(std::string_view name) const { return output_.IndexOf(name); }

void TIBSQL::PrepareStatement() {
  // An open cursor is refused before anything else; an already prepared statement returns only
  // after the connection and transaction are checked.
  if (open_) RaiseClientError(ceSQLOpen);
  CheckTransaction();
  if (prepared_) return;
  const std::string text = sql_.Text();
  if (text.empty()) RaiseClientError(ceEmptyQuery);
  // With the check on, ":NAME" markers become positional "?" and the input descriptor gets one
  // named entry per marker, in order; without it the text goes to the server as it stands.
  if (paramCheck_) {
    TRewrittenSql rewritten = RewriteMarkers(text, autoNameParams_);
    serverText_ = std::move(rewritten.ServerText);
    input_.Resize(static_cast<int>(rewritten.Names.size()));
    for (size_t i = 0; i < rewritten.Names.size(); ++i) input_.NameVar(static_cast<int>(i), rewritten.Names[i]);
  } else {
    serverText_ = text;
  }
  if (serverText_.empty()) RaiseClientError(ceEmptyQuery);

  const TClientApi& api = ClientApi();
  try {
    // The allocate writes handle_ before the prepare, so a failed prepare still leaves a handle
    // for the catch below to drop.
    Call(api.isc_dsql_alloc_statement2(StatusVector(), base_.DBHandle(), &handle_), true);
    Call(api.isc_dsql_prepare(StatusVector(), base_.TRHandle(), &handle_, 0, serverText_.c_str(),
                              static_cast<unsigned short>(Dialect()), nullptr),
         true);
    const ISC_SCHAR item[] = {isc_info_sql_stmt_type};
    std::array<ISC_SCHAR, 8> answer{};
    Call(api.isc_dsql_sql_info(StatusVector(), &handle_, sizeof item, item, answer.size(), answer.data()), true);
    const std::optional<int> type = ReadStatementTypeReply(std::string_view(answer.data(), answer.size()));
    // A reply without a readable statement type is client error 0.
    if (!type) RaiseClientError(0);
    statementType_ = *type;

    bool params = false, columns = false;
    // Selects and procedure calls get both parameters and columns; DML, DDL, commit, rollback and
    // set generator get parameters only; segment and start-transaction statements are refused
    // after freeing, which clears handle_ so the catch frees nothing twice.
    switch (statementType_) {
      case SQLSelect: case SQLExecProcedure: case SQLSelectForUpdate:
        params = columns = true;
        break;
      case SQLInsert: case SQLUpdate: case SQLDelete: case SQLDDL:
      case SQLCommit: case SQLRollback: case SQLSetGenerator:
        params = true;
        break;
      case SQLGetSegment: case SQLPutSegment: case SQLStartTransaction:
        FreeStatement();
        RaiseClientError(ceNotPermitted);
      default:
        break;
    }
    if (params) {
      if (input_.Area())
        Call(api.isc_dsql_describe_bind(StatusVector(), &handle_, static_cast<unsigned short>(Dialect()), input_.Area()), true);
      input_.Initialize();
    }
    if (columns) DescribeColumns();
    prepared_ = true;
    Trace(tfQPrepare, serverText_);
  } catch (...) {
    // Any failure of the prepare drops the handle, swallowing errors of the drop, and rethrows the
    // first failure.
    if (handle_) {
      try {
        FreeStatement();
      } catch (...) {
      }
    }
    throw;
  }
}

void TIBSQL::DescribeColumns() {
  const TClientApi& api = ClientApi();
  const auto dialect = static_cast<unsigned short>(Dialect());
  // The first describe has room for one column and reports the real count in sqld: five columns
  // give sqld 5, a resize to 5 and a second describe; one column needs no second call.
  output_.Resize(1);
  Call(api.isc_dsql_describe(StatusVector(), &handle_, dialect, output_.Area()), true);
  const int described = output_.Area()->sqld;
  if (described > output_.Area()->sqln) {
    output_.Resize(described);
    Call(api.isc_dsql_describe(StatusVector(), &handle_, dialect, output_.Area()), true);
  } else if (described == 0) {
    output_.Resize(0);
  }
  output_.Initialize();
}

void TIBSQL::ReadyToExecute() {
  if (open_) RaiseClientError(ceSQLOpen);
  if (!prepared_) PrepareStatement();
  CheckTransaction();
  if (!handle_) RaiseClientError(ceInvalidStatementHandle);
}

void TIBSQL::ExecuteStatement() {
  ReadyToExecute();
  const TClientApi& api = ClientApi();
  const auto dialect = static_cast<unsigned short>(Dialect());
  XSQLDA* in = input_.Count() > 0 ? input_.Area() : nullptr;
  switch (statementType_) {
    case SQLSelect:
    case SQLSelectForUpdate:  // a cursor like any select; without one its rows could not be read
      Call(api.isc_dsql_execute2(StatusVector(), base_.TRHandle(), &handle_, dialect, in, nullptr), true);
      // The server keeps the name with the statement until it is dropped; naming it again at
      // every open would cost a round trip each time.
      if (!cursorNamed_) {
        Call(api.isc_dsql_set_cursor_name(StatusVector(), &handle_, cursorName_.c_str(), 0), true);
        cursorNamed_ = true;
      }
      open_ = true;
      bof_ = true;
      eof_ = false;
      fetchCount_ = 0;
      // Fetching at once clears bof_ and makes fetchCount_ 1 when a row exists.
      if (goToFirstRecordOnExecute_) FetchNext();
      break;
    case SQLExecProcedure: {
      XSQLDA* out = output_.Count() > 0 ? output_.Area() : nullptr;
      // A failure is not raised at once: a lock conflict is raised as it is, any other failure
      // re-prepares the same text on the same handle and executes once more, this time raising.
      if (Call(api.isc_dsql_execute2(StatusVector(), base_.TRHandle(), &handle_, dialect, in, out), false)) {
        if (StatusCodes().FirstEngine() == isc_lock_conflict) RaiseServerError();
        Call(api.isc_dsql_prepare(StatusVector(), base_.TRHandle(), &handle_, 0, serverText_.c_str(), dialect, nullptr), true);
        Call(api.isc_dsql_execute2(StatusVector(), base_.TRHandle(), &handle_, dialect, in, out), true);
      }
      break;
    }
    default:
      Call(api.isc_dsql_execute(StatusVector(), base_.TRHandle(), &handle_, dialect, in), true);
      break;
  }
  Trace(tfQExecute, serverText_);
}

void TIBSQL::ExecuteSingleton() {
  ReadyToExecute();
  // ExecuteStatement runs ReadyToExecute again; the statement is already prepared by then.
  if (!IsCursorType(statementType_)) {
    ExecuteStatement();
    return;
  }
  XSQLDA* in = input_.Count() > 0 ? input_.Area() : nullptr;
  XSQLDA* out = output_.Count() > 0 ? output_.Area() : nullptr;
  // Passing the column area makes the row arrive with the execute; open_ stays false, so a
  // FetchNext afterwards is client error ceSQLClosed.
  Call(ClientApi().isc_dsql_execute2(StatusVector(), base_.TRHandle(), &handle_, static_cast<unsigned short>(Dialect()),
                                     in, out),
       true);
  Trace(tfQExecute, serverText_);
}

TIBXSQLDA* TIBSQL::FetchNext() {
  // End is checked before open: after the last row FetchNext keeps giving null, but CloseStatement
  // clears eof_, so a fetch after closing raises.
  if (eof_) return nullptr;
  if (!open_) RaiseClientError(ceSQLClosed);
  const ISC_STATUS result = Call(
      ClientApi().isc_dsql_fetch(StatusVector(), &handle_, static_cast<unsigned short>(Dialect()), output_.Area()), false);
  // 100 is the fetch's end-of-cursor result.
  if (result == 100) {
    eof_ = true;
    return nullptr;
  }
  if (result != 0) {
    if (StatusHasCode({isc_dsql_cursor_err})) {
      eof_ = true;
      return nullptr;
    }
    // Any other failure closes the cursor first and then raises the fetch's own error.
    RaiseServerErrorAfter([this] { CloseStatement(); });
  }
  ++fetchCount_;
  bof_ = false;
  Trace(tfQFetch, serverText_);
  return &output_;
}

void TIBSQL::CloseStatement() {
  // Whether to close is worked out before the flags are cleared, which would otherwise make it
  // false; the flags are cleared even when the close call fails.
  const bool close = handle_ && IsCursorType(statementType_) && open_;
  eof_ = bof_ = open_ = false;
  fetchCount_ = 0;
  if (!close) return;
  // A handle the server no longer knows and a cursor already closed count as closed.
  if (Call(ClientApi().isc_dsql_free_statement(StatusVector(), &handle_, DSQL_close), false) > 0 &&
      !StatusHasCode({isc_bad_stmt_handle, isc_dsql_cursor_close_err}))
    RaiseServerError();
}

void TIBSQL::FreeStatement() {
  // Descriptors and flags are reset before the handle check, so this also works as a plain reset
  // when no handle exists.
  output_.Resize(0);
  input_.Resize(0);
  prepared_ = false;
  open_ = eof_ = bof_ = false;
  if (!handle_) return;
  const ISC_STATUS result = Call(ClientApi().isc_dsql_free_statement(StatusVector(), &handle_, DSQL_drop), false);
  // handle_ is cleared and the cursor name forgotten even when the drop fails, so the next prepare
  // allocates a fresh handle and the next open names its cursor again.
  handle_ = 0;
  cursorNamed_ = false;
  if (result > 0 && !StatusHasCode({isc_bad_stmt_handle})) RaiseServerError();
}

int TIBSQL::AffectedRows() {
  // Only these types have counts; other statements skip the server round trip.
  if (!prepared_ || (statementType_ != SQLInsert && statementType_ != SQLUpdate && statementType_ != SQLDelete))
    return -1;
  const TClientApi& api = ClientApi();
  const ISC_SCHAR item[] = {isc_info_sql_records};
  // The records item comes back in this buffer; an unreadable reply gives -1 rather than an error.
  std::array<ISC_SCHAR, 1049> answer{};
  Call(api.isc_dsql_sql_info(StatusVector(), &handle_, sizeof item, item, answer.size(), answer.data()), true);
  const std::optional<TRecordCounts> counts = ReadRecordCountsReply(std::string_view(answer.data(), answer.size()));
  if (!counts) return -1;
  const std::int64_t rows = statementType_ == SQLInsert   ? counts->inserted
                            : statementType_ == SQLUpdate ? counts->updated
                                                          : counts->deleted;
  // The 64-bit count is narrowed to int.
  return static_cast<int>(rows);
}
