// The field classes and their readings of a raw column.
#include "db/IBFields.h"

#include "db/IBCustomDataSet.h"
#include "db/IBErrorCodes.h"
#include "db/IBStrings.h"
#include "db/IBError.h"
#include "db/IBNumbers.h"
#include "platform/Win1252.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A varying value's first two bytes are its length word in host byte order, copied out with memcpy
// because the bytes may be unaligned; the text follows it. Any other type takes all length bytes
// as they stand.
std::string ReadText(const char* data, int type, int length) {
  if (type == SQL_VARYING) {
    std::uint16_t n;
    std::memcpy(&n, data, 2);
    return std::string(data + 2, n);
  }
  return std::string(data, static_cast<size_t>(length));
}

// The offending text is converted from Windows-1252 to UTF-8 before it goes into the message.
[[noreturn]] void NotAnInteger(const std::string& text) { RaiseNotAnInteger(platform::Win1252ToUtf8(text)); }

}  // namespace

TField::TField(TDataSet& dataSet, const TFieldDef& def) : dataSet_(dataSet), def_(def) {}

// FieldNo counts from 1, while the data set's columns count from 0. A false return means the
// column is null.
bool TField::Read(TRawValue& raw) const { return dataSet_.ColumnValue(def_.FieldNo - 1, raw); }

bool TField::IsNull() const {
  TRawValue raw{};
  return !Read(raw);
}

void TField::ConversionError() const { RaiseClientError(ceInvalidDataConversion); }

std::int32_t TField::AsInteger() const { ConversionError(); }
std::int64_t TField::AsLargeInt() const { ConversionError(); }
double TField::AsFloat() const { ConversionError(); }
std::string TField::AsString() const {
  TRawValue raw{};
  if (!Read(raw)) return {};
  // This base version copies the raw bytes as reported, with no type-specific reading.
  return std::string(raw.data, static_cast<size_t>(raw.length));
}

std::int32_t TIntegerField::AsInteger() const {
  TRawValue raw{};
  if (!Read(raw)) return 0;
  // The stored width is chosen by raw.type. The result is then narrowed to 32 bits, and a null
  // value gives 0.
  return static_cast<std::int32_t>(ReadSqlInteger(raw.data, raw.type));
}
// A null value gives an empty string, not "0".
std::string TIntegerField::AsString() const { return IsNull() ? std::string() : std::to_string(AsInteger()); }

std::int64_t TLargeintField::AsLargeInt() const {
  TRawValue raw{};
  if (!Read(raw)) return 0;
  return ReadSqlInteger(raw.data, raw.type);
}
std::string TLargeintField::AsString() const { return IsNull() ? std::string() : std::to_string(AsLargeInt()); }

double TFloatField::AsFloat() const {
  TRawValue raw{};
  if (!Read(raw)) return 0;
  switch (raw.type) {
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, raw.data, 8); return v; }
    case SQL_FLOAT: { float v; std::memcpy(&v, raw.data, 4); return v; }
    // A scaled integer is multiplied by ten to the scale; for example, 12345 with scale -2 becomes
    // 123.45.
    default: return static_cast<double>(ReadSqlInteger(raw.data, raw.type)) * std::pow(10.0, raw.scale);
  }
}

std::int64_t TFloatField::AsLargeInt() const {
  // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const double v = std::nearbyint(AsFloat());  // the default rounding mode takes halves to even
  // The bound 9.2e18 stays below 2^63 (about 9.223e18), so the cast below cannot overflow; NaN and
  // infinities are rejected too.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) RaiseClientError(ceInvalidDataConversion);
  return static_cast<std::int64_t>(v);
}
std::int32_t TFloatField::AsInteger() const { return static_cast<std::int32_t>(AsLargeInt()); }
std::string TFloatField::AsString() const {
  if (IsNull()) return {};
  char buf[64];
  // Fifteen significant digits, so 0.1 prints as "0.1" rather than as its full binary expansion.
  std::snprintf(buf, sizeof buf, "%.15g", AsFloat());
  return buf;
}

std::string TIBStringField::AsString() const {
  TRawValue raw{};
  if (!Read(raw)) return {};
  return ReadText(raw.data, raw.type, raw.length);
}
std::int64_t TIBStringField::AsLargeInt() const {
  if (IsNull()) return 0;
  const std::string text = AsString();
  // Surrounding blanks are trimmed before parsing, so padded fixed text such as "42   " reads as
  // 42; the error message shows the untrimmed text.
  const std::optional<std::int64_t> v = ReadInteger(Trim(text));
  if (!v) NotAnInteger(text);
  return *v;
}
std::int32_t TIBStringField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  // Text that parses but lies outside 32 bits, such as "3000000000", raises the same
  // not-an-integer error as unparseable text.
  if (v < INT32_MIN || v > INT32_MAX) NotAnInteger(AsString());
  return static_cast<std::int32_t>(v);
}
double TIBStringField::AsFloat() const {
  if (IsNull()) return 0;
  const std::optional<double> v = ReadFloat(Trim(AsString()));
  // Unlike the integer readers, a parse failure here raises the generic invalid-conversion error.
  if (!v) RaiseClientError(ceInvalidDataConversion);
  return *v;
}

std::unique_ptr<TField> CreateField(TDataSet& dataSet, const TFieldDef& def) {
  switch (def.DataType) {
    case ftString: case ftFixedChar: return std::make_unique<TIBStringField>(dataSet, def);
    case ftSmallint: return std::make_unique<TSmallintField>(dataSet, def);
    case ftInteger: return std::make_unique<TIntegerField>(dataSet, def);
    case ftLargeint: return std::make_unique<TLargeintField>(dataSet, def);
    case ftFloat: return std::make_unique<TFloatField>(dataSet, def);
    case ftBCD: return std::make_unique<TIBBCDField>(dataSet, def);
    case ftDateTime: return std::make_unique<TDateTimeField>(dataSet, def);
    case ftDate: return std::make_unique<TDateField>(dataSet, def);
    case ftTime: return std::make_unique<TTimeField>(dataSet, def);
    case ftMemo: return std::make_unique<TMemoField>(dataSet, def);
    case ftBlob: return std::make_unique<TBlobField>(dataSet, def);
    // Any other field type gets no field object, so callers must handle a null result.
    default: return nullptr;
  }
}
