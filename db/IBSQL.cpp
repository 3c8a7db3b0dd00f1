// Statements: marker rewriting, descriptor areas and the prepare / execute / fetch / close /
// free cycle of one server statement, all through the client library's table. Failures of the
// client library become server errors; the layer's own checks raise numbered client errors.
#include "db/IBSQL.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBUtils.h"
#include "platform/Win1252.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>

namespace {

// Engine codes the statement tolerates or treats specially.
constexpr ISC_STATUS isc_bad_stmt_handle_code = 335544485;  // statement handle the server no longer knows
constexpr ISC_STATUS isc_dsql_cursor_close_code = 335544577;  // cursor already closed
constexpr ISC_STATUS isc_req_sync_code = 335544572;  // fetch past the end on some servers
constexpr ISC_STATUS isc_lock_conflict_code = 335544345;  // lock conflict on execute procedure

constexpr int MaxTextParam = 32767;

bool IsNameChar(char c) {
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

[[noreturn]] void ParseError(const char* detail) { RaiseClientError(ceSQLParseError, {detail}); }

// The status of a failed call, raised after the caller's tidy-up has made calls of its own.
template <typename F>
[[noreturn]] void RaiseServerErrorAfter(F&& tidy) {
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

// The text as a new blob on the statement's connection and transaction; the id goes into the
// parameter. Segments are kept to 32767 bytes, a length every client library and server takes.
ISC_QUAD WriteTextBlob(TIBSQL& sql, std::string_view text) {
  const TClientApi& api = ClientApi();
  isc_blob_handle blob = 0;
  ISC_QUAD id{};
  sql.Call(api.isc_create_blob2(StatusVector(), sql.Base().DBHandle(), sql.Base().TRHandle(), &blob, &id, 0, nullptr),
           true);
  try {
    for (size_t at = 0; at < text.size();) {
      const size_t length = std::min<size_t>(text.size() - at, MaxTextParam);
      sql.Call(api.isc_put_segment(StatusVector(), &blob, static_cast<unsigned short>(length), text.data() + at), true);
      at += length;
    }
  } catch (...) {
    // The half-written blob is never referenced; the server drops it with the transaction.
    ISC_STATUS_ARRAY ignored;
    api.isc_close_blob(ignored, &blob);
    throw;
  }
  sql.Call(api.isc_close_blob(StatusVector(), &blob), true);
  return id;
}

std::string RandomDigits() {
  static std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> number(0, 2147483646);
  std::string digits;
  while (digits.size() < 8) digits += std::to_string(number(rng));
  digits.resize(8);
  return digits;
}

}  // namespace

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::int64_t ReadSqlInteger(const char* data, int sqlType) {
  switch (sqlType) {
    case SQL_SHORT: { std::int16_t v; std::memcpy(&v, data, 2); return v; }
    case SQL_LONG: { std::int32_t v; std::memcpy(&v, data, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, data, 8); return v; }
  }
}

bool IsCursorType(int statementType) {
  return statementType == SQLSelect || statementType == SQLSelectForUpdate;
}

bool IsBlank(const TStringList& lines) {
  for (const std::string& line : lines.Lines()) {
    for (const char c : line) {
      if (static_cast<unsigned char>(c) > ' ') return false;
    }
  }
  return true;
}

std::string NormalizeName(std::string_view name, int dialect) {
  std::string s = Trim(name);
  if (dialect > 1 && !s.empty() && s.front() == '"') {
    std::string inner = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
  }
  return platform::Win1252UpperCase(s);
}

TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams) {
  enum class State { Plain, Comment, String, Name };
  TRewrittenSql out;
  out.ServerText.reserve(text.size());
  State state = State::Plain;
  char quote = 0;
  std::string name;
  bool quotedName = false;
  int generated = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool hasNext = i + 1 < n;
    const char next = hasNext ? text[i + 1] : '\0';
    switch (state) {
      case State::Plain:
        if (c == '"' || c == '\'') {
          quote = c;
          state = State::String;
          out.ServerText += c;
        } else if (c == '/' && next == '*') {
          out.ServerText += "/*";
          ++i;
          state = State::Comment;
        } else if (c == ':' || c == '?') {
          out.ServerText += '?';
          state = State::Name;
          name.clear();
          quotedName = false;
        } else {
          out.ServerText += c;
        }
        break;
      case State::Comment:
        if (!hasNext) ParseError("EOF im Kommentar gefunden");
        out.ServerText += c;
        // The closing slash is taken here, so "*/*" does not open a second comment.
        if (c == '*' && next == '/') {
          out.ServerText += next;
          ++i;
          state = State::Plain;
        }
        break;
      case State::String:
        if (!hasNext) ParseError("EOF im String gefunden");
        out.ServerText += c;
        if (c == quote) {
          if (next == quote) {
            out.ServerText += next;
            ++i;
          } else {
            state = State::Plain;
          }
        }
        break;
      case State::Name:
        if (quotedName) {
          if (c != '"') {
            name += c;
            // An unclosed quoted name would leave a marker without a name.
            if (!hasNext) ParseError("EOF im String gefunden");
            break;
          }
          out.Names.push_back(name);
          if (hasNext) out.ServerText += next;
          ++i;
          state = State::Plain;
        } else if (name.empty() && c == '"') {
          quotedName = true;
          if (!hasNext) ParseError("EOF im String gefunden");
        } else if (IsNameChar(c)) {
          name += c;
          if (!IsNameChar(next)) {
            out.Names.push_back(name);
            if (hasNext) out.ServerText += next;
            ++i;
            state = State::Plain;
          }
        } else if (!autoNameParams) {
          ParseError("Parametername erwartet");
        } else {
          out.Names.push_back("IBXParam" + std::to_string(generated++));
          out.ServerText += c;
          state = State::Plain;
        }
        break;
    }
  }
  // A marker that is the text's last character has no name to take.
  if (state == State::Name) {
    if (!autoNameParams) ParseError("Parametername erwartet");
    out.Names.push_back("IBXParam" + std::to_string(generated++));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// TIBXSQLVAR

TIBXSQLVAR::TIBXSQLVAR(TIBXSQLDA& parent, TIBSQL& sql, int index)
    : parent_(parent), sql_(sql), index_(index) {}

void TIBXSQLVAR::Point(XSQLVAR* entry) { var_ = entry; }

char* TIBXSQLVAR::AllocateData(size_t size) {
  if (size == 0) size = 1;
  if (size > dataSize_) {
    const size_t cells = (size + 7) / 8;
    data_ = std::make_unique<std::int64_t[]>(cells);
    dataSize_ = cells * 8;
  }
  var_->sqldata = reinterpret_cast<ISC_SCHAR*>(data_.get());
  return var_->sqldata;
}

void TIBXSQLVAR::Initialize() {
  const int type = SqlType();
  declaredType_ = type;
  declaredLength_ = (type == SQL_VARYING || type == SQL_TEXT) ? var_->sqllen : 0;
  switch (type) {
    case SQL_VARYING:
      AllocateData(static_cast<size_t>(var_->sqllen) + 2);
      break;
    case SQL_TEXT: case SQL_DOUBLE: case SQL_FLOAT: case SQL_LONG: case SQL_SHORT:
    case SQL_TIMESTAMP: case SQL_BLOB: case SQL_D_FLOAT: case SQL_ARRAY: case SQL_QUAD:
    case SQL_TYPE_TIME: case SQL_TYPE_DATE: case SQL_INT64:
      AllocateData(static_cast<size_t>(var_->sqllen));
      break;
    default:
      RaiseClientError(ceUnknownSQLDataType, {type});
  }
  std::memset(var_->sqldata, 0, dataSize_);
  // An input slot nobody sets goes to the server as NULL, never as stale bytes.
  nullIndicator_ = -1;
  var_->sqlind = Nullable() ? &nullIndicator_ : nullptr;
  modified_ = false;
}

template <typename F>
void TIBXSQLVAR::ForEachSameNamed(F&& apply) {
  if (name_.empty() || !parent_.HasTwin(index_)) {
    apply(*this);
    return;
  }
  for (int i = 0; i < parent_.Count(); ++i) {
    TIBXSQLVAR& v = parent_.Var(i);
    if (&v == this || v.name_ == name_) apply(v);
  }
}

void TIBXSQLVAR::SetFixed(int sqlType, int sqlLen, int scale, const void* bytes) {
  ForEachSameNamed([&](TIBXSQLVAR& v) {
    if (v.var_->sqlind) *v.var_->sqlind = 0;
    v.var_->sqltype = static_cast<ISC_SHORT>(sqlType | (v.var_->sqltype & 1));
    v.var_->sqllen = static_cast<ISC_SHORT>(sqlLen);
    v.var_->sqlscale = static_cast<ISC_SHORT>(scale);
    std::memcpy(v.AllocateData(static_cast<size_t>(sqlLen)), bytes, static_cast<size_t>(sqlLen));
    v.modified_ = true;
  });
}

void TIBXSQLVAR::SetInt32(std::int32_t value) { SetFixed(SQL_LONG, 4, 0, &value); }
void TIBXSQLVAR::SetInt16(std::int16_t value) { SetFixed(SQL_SHORT, 2, 0, &value); }
void TIBXSQLVAR::SetInt64(std::int64_t value, int scale) { SetFixed(SQL_INT64, 8, scale, &value); }
void TIBXSQLVAR::SetDouble(double value) { SetFixed(SQL_DOUBLE, 8, 0, &value); }
void TIBXSQLVAR::SetQuad(const ISC_QUAD& value) { SetFixed(SQL_QUAD, 8, 0, &value); }

void TIBXSQLVAR::SetText(std::string_view text) {
  // An earlier setter may have changed the slot's type; what the text means depends on the
  // column's own.
  const int type = declaredType_;
  if (type == SQL_BLOB) {
    const ISC_QUAD id = WriteTextBlob(sql_, text);
    ForEachSameNamed([&](TIBXSQLVAR& v) {
      if (v.var_->sqlind) *v.var_->sqlind = 0;
      // The sub-type and character set the server described stay.
      v.var_->sqltype = static_cast<ISC_SHORT>(SQL_BLOB | (v.var_->sqltype & 1));
      v.var_->sqllen = sizeof id;
      std::memcpy(v.AllocateData(sizeof id), &id, sizeof id);
      v.modified_ = true;
    });
    return;
  }
  if (type != SQL_VARYING && type != SQL_TEXT && text.empty()) {
    SetNull(true);
    return;
  }
  // Dates and times go as text too: the server reads them in its own formats.
  const int length = static_cast<int>(text.size());
  ForEachSameNamed([&](TIBXSQLVAR& v) {
    if (v.declaredLength_ > 0 && length > v.declaredLength_)
      RaiseClientError(ceStringTooLarge, {length, v.declaredLength_});
  });
  if (length > MaxTextParam) RaiseClientError(ceStringTooLarge, {length, MaxTextParam});
  ForEachSameNamed([&](TIBXSQLVAR& v) {
    if (v.var_->sqlind) *v.var_->sqlind = 0;
    v.modified_ = true;
    if (v.SqlName() == "DB_KEY" || v.SqlName() == "RDB$DB_KEY") {
      // A row key keeps its slot; a shorter text is completed with zero bytes.
      const size_t size = static_cast<size_t>(v.var_->sqllen);
      char* data = v.AllocateData(size);
      std::memset(data, 0, size);
      std::memcpy(data, text.data(), std::min(size, text.size()));
      return;
    }
    // Each place keeps its own nullable bit: a bit without an indicator behind it would send
    // the client library to a null pointer.
    v.var_->sqltype = static_cast<ISC_SHORT>(SQL_TEXT | (v.var_->sqltype & 1));
    v.var_->sqllen = static_cast<ISC_SHORT>(length);
    v.var_->sqlscale = 0;
    char* data = v.AllocateData(text.size() + 1);
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
  });
}

void TIBXSQLVAR::SetNullable(bool nullable) {
  ForEachSameNamed([&](TIBXSQLVAR& v) {
    if (nullable) {
      v.var_->sqltype = static_cast<ISC_SHORT>(v.var_->sqltype | 1);
      v.var_->sqlind = &v.nullIndicator_;
    } else {
      v.var_->sqltype = static_cast<ISC_SHORT>(v.var_->sqltype & ~1);
      v.var_->sqlind = nullptr;
    }
  });
}

void TIBXSQLVAR::SetNull(bool isNull) {
  if (isNull) {
    // Every place of the name becomes null, also one the server described as not nullable.
    ForEachSameNamed([](TIBXSQLVAR& v) {
      if (!v.Nullable()) {
        v.var_->sqltype = static_cast<ISC_SHORT>(v.var_->sqltype | 1);
        v.var_->sqlind = &v.nullIndicator_;
      }
      *v.var_->sqlind = -1;
      v.modified_ = true;
    });
  } else if (Nullable()) {
    ForEachSameNamed([](TIBXSQLVAR& v) {
      if (v.var_->sqlind) *v.var_->sqlind = 0;
      v.modified_ = true;
    });
  }
}

std::int64_t TIBXSQLVAR::AsInt64() const {
  if (IsNull()) return 0;
  std::int64_t raw = 0;
  switch (SqlType()) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: raw = ReadSqlInteger(var_->sqldata, SqlType()); break;
    case SQL_DOUBLE: case SQL_FLOAT: case SQL_D_FLOAT: return std::llround(AsDouble());
    default: RaiseClientError(ceInvalidDataConversion);
  }
  for (int s = SqlScale(); s < 0; ++s) raw /= 10;
  return raw;
}

double TIBXSQLVAR::AsDouble() const {
  if (IsNull()) return 0;
  switch (SqlType()) {
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, var_->sqldata, 8); return v; }
    case SQL_FLOAT: { float v; std::memcpy(&v, var_->sqldata, 4); return v; }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
      return static_cast<double>(ReadSqlInteger(var_->sqldata, SqlType())) * std::pow(10.0, SqlScale());
    default: RaiseClientError(ceInvalidDataConversion);
  }
}

std::string TIBXSQLVAR::AsText() const {
  if (IsNull()) return {};
  switch (SqlType()) {
    case SQL_TEXT: return std::string(var_->sqldata, static_cast<size_t>(var_->sqllen));
    case SQL_VARYING: {
      std::uint16_t len;
      std::memcpy(&len, var_->sqldata, 2);
      return std::string(var_->sqldata + 2, len);
    }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
      if (SqlScale() == 0) return std::to_string(AsInt64());
      [[fallthrough]];
    default: return std::to_string(AsDouble());
  }
}

// ---------------------------------------------------------------------------------------
// TIBXSQLDA

void TIBXSQLDA::FreeArea::operator()(XSQLDA* area) const { std::free(area); }

TIBXSQLDA::TIBXSQLDA(TIBSQL& sql) : sql_(sql) {}
TIBXSQLDA::~TIBXSQLDA() = default;

bool TIBXSQLDA::HasTwin(int index) {
  if (!twinsKnown_) {
    twins_.assign(names_.size(), false);
    for (size_t i = 0; i < names_.size(); ++i) {
      for (size_t j = i + 1; j < names_.size(); ++j) {
        if (!names_[i].empty() && names_[i] == names_[j]) twins_[i] = twins_[j] = true;
      }
    }
    twinsKnown_ = true;
  }
  return static_cast<size_t>(index) < twins_.size() && twins_[static_cast<size_t>(index)];
}

void TIBXSQLDA::Resize(int count) {
  names_.clear();
  twinsKnown_ = false;
  count_ = count;
  if (count == 0) {
    singleRelationName_.clear();
    return;
  }
  if (count > capacity_) {
    const size_t bytes = XSQLDA_LENGTH(count);
    auto* grown = static_cast<XSQLDA*>(std::realloc(area_.get(), bytes));
    if (!grown) throw std::bad_alloc();
    area_.release();
    area_.reset(grown);
    const size_t kept = capacity_ > 0 ? XSQLDA_LENGTH(capacity_) : 0;
    std::memset(reinterpret_cast<char*>(grown) + kept, 0, bytes - kept);
    grown->version = SQLDA_VERSION1;
    for (int i = capacity_; i < count; ++i) vars_.push_back(std::make_unique<TIBXSQLVAR>(*this, sql_, i));
    for (int i = 0; i < count; ++i) vars_[static_cast<size_t>(i)]->Point(&grown->sqlvar[i]);
    capacity_ = count;
  }
  area_->sqln = static_cast<ISC_SHORT>(count);
  area_->sqld = static_cast<ISC_SHORT>(count);
}

TIBXSQLVAR& TIBXSQLDA::Var(int index) {
  if (index < 0 || index >= count_) RaiseClientError(ceXSQLDAIndexOutOfRange);
  return *vars_[static_cast<size_t>(index)];
}

int TIBXSQLDA::IndexOf(std::string_view name) const {
  const std::string key = NormalizeName(name, sql_.Dialect());
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == key) return static_cast<int>(i);
  }
  return -1;
}

TIBXSQLVAR* TIBXSQLDA::VarByName(std::string_view name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : vars_[static_cast<size_t>(i)].get();
}

TIBXSQLVAR& TIBXSQLDA::VarNamed(std::string_view name) {
  TIBXSQLVAR* v = VarByName(name);
  if (!v) RaiseClientError(ceFieldNotFound, {platform::Win1252ToUtf8(name)});
  return *v;
}

void TIBXSQLDA::NameVar(int index, std::string_view name) {
  if (names_.size() <= static_cast<size_t>(index)) names_.resize(static_cast<size_t>(index) + 1);
  std::string normal = NormalizeName(name, sql_.Dialect());
  names_[static_cast<size_t>(index)] = normal;
  twinsKnown_ = false;
  vars_.at(static_cast<size_t>(index))->name_ = std::move(normal);
}

void TIBXSQLDA::Initialize() {
  const bool named = !names_.empty();
  singleRelationName_.clear();
  bool relationsDiffer = false;
  for (int i = 0; i < count_; ++i) {
    TIBXSQLVAR& v = *vars_[static_cast<size_t>(i)];
    if (!relationsDiffer && !v.RelName().empty()) {
      if (singleRelationName_.empty()) {
        singleRelationName_ = std::string(v.RelName());
      } else if (singleRelationName_ != v.RelName()) {
        singleRelationName_.clear();
        relationsDiffer = true;
      }
    }
    if (!named) {
      const std::string alias(v.AliasName());
      const std::string base = alias.empty() ? "F_" : alias;
      int number = alias.empty() ? 1 : 0;
      std::string candidate = alias.empty() ? "F_1" : alias;
      while (VarByName(candidate)) {
        ++number;
        const std::string digits = std::to_string(number);
        std::string stem = base;
        if (stem.size() + digits.size() >= 32) stem.resize(31 - digits.size());
        candidate = stem + digits;
      }
      NameVar(i, candidate);
    }
    v.Initialize();
  }
}

// ---------------------------------------------------------------------------------------
// TIBSQL

TIBSQL::TIBSQL(std::string name)
    : name_((RequireClientLibrary(), std::move(name))), base_(this), input_(*this), output_(*this) {
  cursorName_ = name_ + RandomDigits();
  sql_.OnChanging = [this] {
    if (TextChanging) TextChanging(*this);
    TextChanged();
  };
  base_.BeforeDatabaseDisconnect = [this](TIBBase&) {
    if (handle_) {
      CloseStatement();
      FreeStatement();
    }
  };
  base_.BeforeTransactionEnd = [this](TIBBase&) {
    if (open_) CloseStatement();
  };
}

TIBSQL::~TIBSQL() {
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
  if (open_) RaiseClientError(ceSQLOpen);
  CheckTransaction();
  if (prepared_) return;
  const std::string text = sql_.Text();
  if (text.empty()) RaiseClientError(ceEmptyQuery);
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
    Call(api.isc_dsql_alloc_statement2(StatusVector(), base_.DBHandle(), &handle_), true);
    Call(api.isc_dsql_prepare(StatusVector(), base_.TRHandle(), &handle_, 0, serverText_.c_str(),
                              static_cast<unsigned short>(Dialect()), nullptr),
         true);
    const ISC_SCHAR item[] = {isc_info_sql_stmt_type};
    std::array<ISC_SCHAR, 8> answer{};
    Call(api.isc_dsql_sql_info(StatusVector(), &handle_, sizeof item, item, answer.size(), answer.data()), true);
    if (answer[0] != isc_info_sql_stmt_type) RaiseClientError(0);
    const int length = static_cast<int>(api.isc_vax_integer(answer.data() + 1, 2));
    // A length that runs past the answer is as malformed as a wrong item.
    if (length < 1 || length > 4) RaiseClientError(0);
    statementType_ = static_cast<int>(api.isc_vax_integer(answer.data() + 3, static_cast<short>(length)));

    bool params = false, columns = false;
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

void TIBSQL::ExecuteStatement() {
  if (open_) RaiseClientError(ceSQLOpen);
  if (!prepared_) PrepareStatement();
  CheckTransaction();
  if (!handle_) RaiseClientError(ceInvalidStatementHandle);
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
      if (goToFirstRecordOnExecute_) FetchNext();
      break;
    case SQLExecProcedure: {
      XSQLDA* out = output_.Count() > 0 ? output_.Area() : nullptr;
      if (Call(api.isc_dsql_execute2(StatusVector(), base_.TRHandle(), &handle_, dialect, in, out), false)) {
        if (StatusVector()[1] == isc_lock_conflict_code) RaiseServerError();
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

TIBXSQLDA* TIBSQL::FetchNext() {
  if (eof_) return nullptr;
  if (!open_) RaiseClientError(ceSQLClosed);
  const ISC_STATUS result = Call(
      ClientApi().isc_dsql_fetch(StatusVector(), &handle_, static_cast<unsigned short>(Dialect()), output_.Area()), false);
  if (result == 100) {
    eof_ = true;
    return nullptr;
  }
  if (result != 0) {
    if (StatusHasCode({isc_req_sync_code})) {
      eof_ = true;
      return nullptr;
    }
    RaiseServerErrorAfter([this] { CloseStatement(); });
  }
  ++fetchCount_;
  bof_ = false;
  Trace(tfQFetch, serverText_);
  return &output_;
}

void TIBSQL::CloseStatement() {
  const bool close = handle_ && IsCursorType(statementType_) && open_;
  eof_ = bof_ = open_ = false;
  fetchCount_ = 0;
  if (!close) return;
  if (Call(ClientApi().isc_dsql_free_statement(StatusVector(), &handle_, DSQL_close), false) > 0 &&
      !StatusHasCode({isc_bad_stmt_handle_code, isc_dsql_cursor_close_code}))
    RaiseServerError();
}

void TIBSQL::FreeStatement() {
  output_.Resize(0);
  input_.Resize(0);
  prepared_ = false;
  open_ = eof_ = bof_ = false;
  if (!handle_) return;
  const ISC_STATUS result = Call(ClientApi().isc_dsql_free_statement(StatusVector(), &handle_, DSQL_drop), false);
  handle_ = 0;
  cursorNamed_ = false;
  if (result > 0 && !StatusHasCode({isc_bad_stmt_handle_code})) RaiseServerError();
}

int TIBSQL::AffectedRows() {
  // Only these types have counts; other statements skip the server round trip.
  if (!prepared_ || (statementType_ != SQLInsert && statementType_ != SQLUpdate && statementType_ != SQLDelete))
    return -1;
  const TClientApi& api = ClientApi();
  const ISC_SCHAR item[] = {isc_info_sql_records};
  std::array<ISC_SCHAR, 1049> answer{};
  Call(api.isc_dsql_sql_info(StatusVector(), &handle_, sizeof item, item, answer.size(), answer.data()), true);
  if (answer[0] != isc_info_sql_records) return -1;
  const int offset = statementType_ == SQLInsert ? 27 : statementType_ == SQLUpdate ? 6 : 13;
  return static_cast<int>(api.isc_vax_integer(answer.data() + offset, 4));
}
