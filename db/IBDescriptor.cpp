// Descriptor areas and their variables: allocation in the published layout, names, buffers
// after a describe, and the setters that decide the type each value goes out with.
#include "db/IBDescriptor.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBSQL.h"
#include "db/IBStrings.h"
#include "db/IBError.h"
#include "db/IBStatus.h"
#include "platform/Win1252.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Serves both as the blob segment size and as the longest text a parameter may carry.
constexpr int MaxTextParam = 32767;

// The text as a new blob on the statement's connection and transaction; the id goes into the
// parameter. Segments are kept to 32767 bytes, a length every client library and server takes.
ISC_QUAD WriteTextBlob(TIBSQL& sql, std::string_view text) {
  // The blob is created on the statement's own database and transaction handles, so it belongs to
  // the transaction that will execute the statement.
  const TClientApi& api = ClientApi();
  isc_blob_handle blob = 0;
  ISC_QUAD id{};
  sql.Call(api.isc_create_blob2(StatusVector(), sql.Base().DBHandle(), sql.Base().TRHandle(), &blob, &id, 0, nullptr),
           true);
  try {
    for (size_t at = 0; at < text.size();) {
      // Example: 70000 bytes go out as segments of 32767, 32767 and 4466; the length never exceeds
      // 32767, so the unsigned short cast keeps it.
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

}  // namespace

// The width follows the SQL type; any other type is read as 8 bytes; memcpy reads from unaligned
// data without alignment demands.
std::int64_t ReadSqlInteger(const char* data, int sqlType) {
  switch (sqlType) {
    case SQL_SHORT: { std::int16_t v; std::memcpy(&v, data, 2); return v; }
    case SQL_LONG: { std::int32_t v; std::memcpy(&v, data, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, data, 8); return v; }
  }
}

// In dialect 2 and above, a quoted name loses its outer quotes, a doubled quote becomes one and
// case is kept: "My""Col" gives My"Col. Otherwise the trimmed name is upper-cased in Windows-1252,
// so name gives NAME.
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

// ---------------------------------------------------------------------------------------
// TIBXSQLVAR

TIBXSQLVAR::TIBXSQLVAR(TIBXSQLDA& parent, TIBSQL& sql, int index)
    : parent_(parent), sql_(sql), index_(index) {}

// Resize calls this again after each reallocation, because the area may have moved.
void TIBXSQLVAR::Point(XSQLVAR* entry) { var_ = entry; }

// The buffer is made of 8-byte cells, which keeps it aligned for 64-bit values, and it only grows:
// a size of 10 gives 2 cells, 16 bytes. A size of 0 is raised to 1 so sqldata is never null.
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
  // The described type and length are kept before any setter rewrites sqltype and sqllen; SetText
  // relies on them.
  declaredType_ = type;
  declaredLength_ = (type == SQL_VARYING || type == SQL_TEXT) ? var_->sqllen : 0;
  switch (type) {
    case SQL_VARYING:
      // A VARYING value carries a 2-byte length before its characters.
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

// Applies to this variable only, unless its name is shared with another, in which case every place
// with that name gets the same value.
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
    // The nullable bit (sqltype & 1) survives the type change; an indicator of 0 marks the value
    // as not null.
    v.var_->sqltype = static_cast<ISC_SHORT>(sqlType | (v.var_->sqltype & 1));
    v.var_->sqllen = static_cast<ISC_SHORT>(sqlLen);
    v.var_->sqlscale = static_cast<ISC_SHORT>(scale);
    std::memcpy(v.AllocateData(static_cast<size_t>(sqlLen)), bytes, static_cast<size_t>(sqlLen));
    v.modified_ = true;
  });
}

void TIBXSQLVAR::SetInt32(std::int32_t value) { SetFixed(SQL_LONG, 4, 0, &value); }
void TIBXSQLVAR::SetInt16(std::int16_t value) { SetFixed(SQL_SHORT, 2, 0, &value); }
// The scale gives the decimal places: SetInt64(12345, -2) sends 123.45.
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
  // Empty text for a column that is not text goes as NULL instead of a value the server would fail
  // to read.
  if (type != SQL_VARYING && type != SQL_TEXT && text.empty()) {
    SetNull(true);
    return;
  }
  // Dates and times go as text too: the server reads them in its own formats.
  const int length = static_cast<int>(text.size());
  ForEachSameNamed([&](TIBXSQLVAR& v) {
    // Every place is checked before any is changed, so a text that is too long leaves all places
    // untouched.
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
    // One extra byte holds the terminating zero, which sqllen does not count.
    char* data = v.AllocateData(text.size() + 1);
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
  });
}

// Switching nullable on points sqlind at the variable's own indicator; switching it off clears
// both the bit and the pointer.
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
  // Scaled integers lose their fraction toward zero: raw 12345 at scale -2 gives 123, while
  // floating types round to the nearest.
  for (int s = SqlScale(); s < 0; ++s) raw /= 10;
  return raw;
}

double TIBXSQLVAR::AsDouble() const {
  if (IsNull()) return 0;
  switch (SqlType()) {
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, var_->sqldata, 8); return v; }
    case SQL_FLOAT: { float v; std::memcpy(&v, var_->sqldata, 4); return v; }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
      // Example: raw 12345 at scale -2 gives 123.45.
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
      // The first two bytes of a VARYING value hold its length.
      std::memcpy(&len, var_->sqldata, 2);
      return std::string(var_->sqldata + 2, len);
    }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
      if (SqlScale() == 0) return std::to_string(AsInt64());
      [[fallthrough]];
    // Scaled integers and floating values go through std::to_string of a double, so 123.45 reads
    // as 123.450000.
    default: return std::to_string(AsDouble());
  }
}

// ---------------------------------------------------------------------------------------
// TIBXSQLDA

void TIBXSQLDA::FreeArea::operator()(XSQLDA* area) const { std::free(area); }

TIBXSQLDA::TIBXSQLDA(TIBSQL& sql) : sql_(sql) {}
TIBXSQLDA::~TIBXSQLDA() = default;

bool TIBXSQLDA::HasTwin(int index) {
  // Computed once per naming change; an empty name never counts as a twin.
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

// Names are forgotten on every resize; the area only grows, so a smaller count keeps the capacity
// and only sqln and sqld change.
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
    // realloc has already moved or freed the old block, so the pointer is released rather than
    // freed a second time.
    area_.release();
    area_.reset(grown);
    const size_t kept = capacity_ > 0 ? XSQLDA_LENGTH(capacity_) : 0;
    // Entries already in use keep their bytes; only the new tail is zeroed.
    std::memset(reinterpret_cast<char*>(grown) + kept, 0, bytes - kept);
    grown->version = SQLDA_VERSION1;
    for (int i = capacity_; i < count; ++i) vars_.push_back(std::make_unique<TIBXSQLVAR>(*this, sql_, i));
    // Every wrapper is re-pointed, because realloc may have moved the whole area.
    for (int i = 0; i < count; ++i) vars_[static_cast<size_t>(i)]->Point(&grown->sqlvar[i]);
    capacity_ = count;
  }
  area_->sqln = static_cast<ISC_SHORT>(count);
  area_->sqld = static_cast<ISC_SHORT>(count);
}

TIBXSQLVAR& TIBXSQLDA::Var(int index) {
  // Bounded by the current count, not the capacity, so entries beyond a shrink are unreachable.
  if (index < 0 || index >= count_) RaiseClientError(ceXSQLDAIndexOutOfRange);
  return *vars_[static_cast<size_t>(index)];
}

int TIBXSQLDA::IndexOf(std::string_view name) const {
  // The name is normalized as NameVar does, so an unquoted lookup matches regardless of case.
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

// singleRelationName_ is kept only when every non-empty relation name agrees. Unnamed variables
// take their alias, numbered on a clash: ID, ID1, ID2; with no alias they become F_1, F_2.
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
        // The stem is shortened so stem plus digits stays within 31 characters.
        if (stem.size() + digits.size() >= 32) stem.resize(31 - digits.size());
        candidate = stem + digits;
      }
      NameVar(i, candidate);
    }
    // Runs after naming, so each buffer is set up with its name already known.
    v.Initialize();
  }
}
