// The generic dataset, the field classes and the database dataset: statements bound through
// one link, field definitions from the select's output descriptor, and RowCache, which takes
// each fetched row as a copy of the descriptor's slots so that fields never read the
// statement. The row slot layout is fixed at open.
#include "db/IBCustomDataSet.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBUtils.h"
#include "platform/Win1252.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Header of one column inside a row slot; the column's data bytes follow it.
struct ColumnHeader {
  std::int16_t type;
  std::int16_t scale;
  std::int16_t nullable;
  std::int16_t isNull;
  std::int32_t length;
  std::int32_t reserved;
};
// Header of a row slot.
struct RowHeader {
  std::int32_t state;
  std::int32_t position;
};

size_t Align8(size_t n) { return (n + 7) / 8 * 8; }

std::string ReadText(const char* data, int type, int length) {
  if (type == SQL_VARYING) {
    std::uint16_t n;
    std::memcpy(&n, data, 2);
    return std::string(data + 2, n);
  }
  return std::string(data, static_cast<size_t>(length));
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError(FormatText("'%s' ist kein gültiger Integerwert", {platform::Win1252ToUtf8(text)}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Fields

TField::TField(TDataSet& dataSet, const TFieldDef& def) : dataSet_(dataSet), def_(def) {}

bool TField::Read(Raw& raw) const { return dataSet_.ColumnValue(def_.FieldNo - 1, raw); }

bool TField::IsNull() const {
  Raw raw{};
  return !Read(raw);
}

void TField::ConversionError(const char*) const { RaiseClientError(ceInvalidDataConversion); }

std::int32_t TField::AsInteger() const { ConversionError("Integer"); }
std::int64_t TField::AsLargeInt() const { ConversionError("Largeint"); }
double TField::AsFloat() const { ConversionError("Float"); }
std::string TField::AsString() const {
  Raw raw{};
  if (!Read(raw)) return {};
  return std::string(raw.data, static_cast<size_t>(raw.length));
}

std::int32_t TIntegerField::AsInteger() const {
  Raw raw{};
  if (!Read(raw)) return 0;
  return static_cast<std::int32_t>(ReadSqlInteger(raw.data, raw.type));
}
std::string TIntegerField::AsString() const { return IsNull() ? std::string() : std::to_string(AsInteger()); }

std::int64_t TLargeintField::AsLargeInt() const {
  Raw raw{};
  if (!Read(raw)) return 0;
  return ReadSqlInteger(raw.data, raw.type);
}
std::string TLargeintField::AsString() const { return IsNull() ? std::string() : std::to_string(AsLargeInt()); }

double TFloatField::AsFloat() const {
  Raw raw{};
  if (!Read(raw)) return 0;
  switch (raw.type) {
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, raw.data, 8); return v; }
    case SQL_FLOAT: { float v; std::memcpy(&v, raw.data, 4); return v; }
    default: return static_cast<double>(ReadSqlInteger(raw.data, raw.type)) * std::pow(10.0, raw.scale);
  }
}

std::int64_t TFloatField::AsLargeInt() const {
  const double v = std::nearbyint(AsFloat());  // the default rounding mode takes halves to even
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) RaiseClientError(ceInvalidDataConversion);
  return static_cast<std::int64_t>(v);
}
std::int32_t TFloatField::AsInteger() const { return static_cast<std::int32_t>(AsLargeInt()); }
std::string TFloatField::AsString() const {
  if (IsNull()) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", AsFloat());
  return buf;
}

std::string TIBStringField::AsString() const {
  Raw raw{};
  if (!Read(raw)) return {};
  return ReadText(raw.data, raw.type, raw.length);
}
std::int64_t TIBStringField::AsLargeInt() const {
  if (IsNull()) return 0;
  const std::string text = AsString();
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) NotAnInteger(text);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(trimmed.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') NotAnInteger(text);
  return v;
}
std::int32_t TIBStringField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) NotAnInteger(AsString());
  return static_cast<std::int32_t>(v);
}
double TIBStringField::AsFloat() const {
  if (IsNull()) return 0;
  const std::string text = Trim(AsString());
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') RaiseClientError(ceInvalidDataConversion);
  return v;
}

// ---------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(std::string name) : name_(std::move(name)) {}
TDataSet::~TDataSet() = default;

void TDataSet::DatabaseError(const std::string& message) const {
  throw EDatabaseError(name_.empty() ? message : platform::Win1252ToUtf8(name_) + ": " + message);
}

void TDataSet::SetActive(bool active) {
  if (active)
    Open();
  else
    Close();
}

void TDataSet::Open() {
  if (Active()) return;
  try {
    OpenCursor();
    // Without data-aware controls the dataset keeps one row buffer: one fetch.
    eof_ = !FetchRow();
    state_ = dsBrowse;
  } catch (...) {
    try {
      CloseCursor();
    } catch (...) {
    }
    state_ = dsInactive;
    throw;
  }
}

void TDataSet::Close() {
  if (!Active()) return;
  state_ = dsInactive;
  eof_ = true;
  CloseCursor();
}

void TDataSet::Next() {
  if (!Active() || eof_) return;
  if (!FetchRow()) eof_ = true;
}

bool TDataSet::IsEmpty() const { return !HasCurrentRow(); }

void TDataSet::CreateFields() {
  fields_.clear();
  for (const TFieldDef& def : fieldDefs_) {
    std::unique_ptr<TField> field;
    switch (def.DataType) {
      case ftString: case ftFixedChar: field = std::make_unique<TIBStringField>(*this, def); break;
      case ftSmallint: field = std::make_unique<TSmallintField>(*this, def); break;
      case ftInteger: field = std::make_unique<TIntegerField>(*this, def); break;
      case ftLargeint: field = std::make_unique<TLargeintField>(*this, def); break;
      case ftFloat: field = std::make_unique<TFloatField>(*this, def); break;
      case ftBCD: field = std::make_unique<TIBBCDField>(*this, def); break;
      case ftDateTime: field = std::make_unique<TDateTimeField>(*this, def); break;
      case ftDate: field = std::make_unique<TDateField>(*this, def); break;
      case ftTime: field = std::make_unique<TTimeField>(*this, def); break;
      case ftMemo: field = std::make_unique<TMemoField>(*this, def); break;
      case ftBlob: field = std::make_unique<TBlobField>(*this, def); break;
      default: continue;
    }
    fields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() { fields_.clear(); }

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (platform::Win1252SameText(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField* TDataSet::FieldNamed(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError(FormatText("Das Feld '%s' wurde nicht gefunden", {platform::Win1252ToUtf8(name)}));
  return field;
}

// ---------------------------------------------------------------------------------------
// TIBCustomDataSet

TIBCustomDataSet::TIBCustomDataSet(std::string name)
    : TDataSet((RequireClientLibrary(), std::move(name))), base_(this) {
  for (auto* q : {&qSelect_, &qInsert_, &qModify_, &qDelete_, &qRefresh_}) {
    *q = std::make_unique<TIBSQL>();
    (*q)->SetGoToFirstRecordOnExecute(false);
  }
  qSelect_->TextChanging = [this](TIBSQL&) { SelectTextChanging(); };
  base_.BeforeTransactionEnd = [this](TIBBase&) { BeforeTransactionEnd(); };
  base_.BeforeDatabaseDisconnect = [this](TIBBase&) { BeforeDatabaseDisconnect(); };
}

TIBCustomDataSet::~TIBCustomDataSet() {
  try {
    Close();
  } catch (...) {
  }
}

void TIBCustomDataSet::SetDatabase(TIBDatabase* database) {
  if (cursorOpen_) RaiseClientError(ceDatasetOpen);
  if (database == base_.Database()) return;
  base_.SetDatabase(database);
  for (TIBSQL* q : Statements()) q->SetDatabase(database);
}

void TIBCustomDataSet::SetTransaction(TIBTransaction* transaction) {
  if (cursorOpen_) RaiseClientError(ceDatasetOpen);
  if (transaction == base_.Transaction()) return;
  base_.SetTransaction(transaction);
  for (TIBSQL* q : Statements()) q->SetTransaction(transaction);
}

std::array<TIBSQL*, 5> TIBCustomDataSet::Statements() const {
  return {qSelect_.get(), qInsert_.get(), qModify_.get(), qDelete_.get(), qRefresh_.get()};
}

void TIBCustomDataSet::SetOwnerDatabase(TIBBase&, TIBDatabase* database) { SetDatabase(database); }

void TIBCustomDataSet::EnsureConnected() {
  if (!Database()) RaiseClientError(ceDatabaseNotAssigned);
  if (!Transaction()) RaiseClientError(ceTransactionNotAssigned);
  if (!Database()->Connected()) Database()->Open();
}

bool TIBCustomDataSet::StartIfInactive() {
  if (Transaction()->Active()) return false;
  Transaction()->StartWork();
  return true;
}

void TIBCustomDataSet::CheckAutoStopIf(bool started) {
  if (started && Transaction()) Transaction()->CheckAutoStop();
}

void TIBCustomDataSet::InternalPrepare() {
  if (internalPrepared_) return;
  if (IsBlank(qSelect_->SQL())) RaiseClientError(ceEmptySQLStatement);
  EnsureConnected();
  const bool started = StartIfInactive();
  try {
    base_.CheckDatabase();
    base_.CheckTransaction();
    if (!qSelect_->Prepared()) {
      qSelect_->SetParamCheck(SelectParamCheck());
      qSelect_->PrepareStatement();
    }
    for (TIBSQL* q : Statements()) {
      if (q != qSelect_.get() && !q->SQL().Empty() && !q->Prepared()) q->PrepareStatement();
    }
    internalPrepared_ = true;
    BuildFieldDefs();
  } catch (...) {
    CheckAutoStopIf(started);
    throw;
  }
  CheckAutoStopIf(started);
}

void TIBCustomDataSet::InternalUnprepare() {
  internalPrepared_ = false;
  MutableFieldDefs().clear();
}

void TIBCustomDataSet::BuildFieldDefs() {
  std::vector<TFieldDef>& defs = MutableFieldDefs();
  defs.clear();
  TIBXSQLDA& out = qSelect_->OutputDescriptor();
  for (int i = 0; i < out.Count(); ++i) {
    TIBXSQLVAR& v = out.Var(i);
    TFieldDef def;
    def.Name = v.AliasName().empty() ? v.Name() : std::string(v.AliasName());
    if (def.Name == "IBX_INTERNAL_DBKEY") continue;
    def.FieldNo = i + 1;
    def.Required = !v.Nullable();
    const int scale = v.SqlScale();
    switch (v.SqlType()) {
      case SQL_VARYING: case SQL_TEXT:
        def.DataType = ftString;
        def.Size = v.SqlLen();
        def.FixedChar = v.SqlType() == SQL_TEXT;
        break;
      case SQL_DOUBLE: case SQL_FLOAT: case SQL_D_FLOAT:
        def.DataType = ftFloat;
        break;
      case SQL_LONG:
        if (scale == 0) def.DataType = ftInteger;
        else if (scale >= -4) { def.DataType = ftBCD; def.Size = -scale; def.Precision = 9; }
        else def.DataType = ftFloat;
        break;
      case SQL_SHORT:
        if (scale == 0) def.DataType = ftSmallint;
        else { def.DataType = ftBCD; def.Size = -scale; def.Precision = 4; }
        break;
      case SQL_INT64:
        if (scale == 0) def.DataType = ftLargeint;
        else if (scale >= -4) { def.DataType = ftBCD; def.Size = -scale; def.Precision = 18; }
        else def.DataType = ftFloat;
        break;
      case SQL_TIMESTAMP: def.DataType = ftDateTime; break;
      case SQL_TYPE_TIME: def.DataType = ftTime; break;
      case SQL_TYPE_DATE: def.DataType = ftDate; break;
      case SQL_BLOB:
        def.DataType = v.SqlSubtype() == 1 ? ftMemo : ftBlob;
        def.Size = 8;
        break;
      default:
        continue;
    }
    if (!v.RelName().empty() && !v.SqlName().empty()) {
      const std::string relation(v.RelName()), column(v.SqlName());
      def.Computed = Database()->IsComputedField(relation, column);
      def.HasDefault = Database()->HasDefaultValue(relation, column);
      def.ReadOnly = def.Computed;
      if (def.HasDefault) def.Required = false;
    }
    defs.push_back(std::move(def));
  }
}

void TIBCustomDataSet::OpenCursor() {
  EnsureConnected();
  StartIfInactive();  // a transaction started for an open stays active
  if (IsBlank(qSelect_->SQL())) RaiseClientError(ceEmptyQuery);
  if (!internalPrepared_) InternalPrepare();
  if (IsCursorType(qSelect_->StatementType())) {
    CreateFields();
    currentRow_ = -1;
    qSelect_->ExecuteStatement();
    cursorOpen_ = true;
    AllocateRowCache();
  } else {
    qSelect_->ExecuteStatement();
  }
  selectAffectedRows_ = qSelect_->AffectedRows();
}

void TIBCustomDataSet::AllocateRowCache() {
  TIBXSQLDA& out = qSelect_->OutputDescriptor();
  layout_.clear();
  size_t offset = sizeof(RowHeader);
  for (int i = 0; i < out.Count(); ++i) {
    TIBXSQLVAR& v = out.Var(i);
    const int capacity = v.SqlType() == SQL_VARYING ? v.SqlLen() + 2 : std::max(v.SqlLen(), 1);
    layout_.push_back({offset, capacity});
    offset += sizeof(ColumnHeader) + Align8(static_cast<size_t>(capacity));
  }
  rowSize_ = Align8(offset);
  cacheCapacity_ = uniDirectional_ ? 2 : bufferChunks_;
  rowCache_.reset(new std::int64_t[rowSize_ / 8 * static_cast<size_t>(cacheCapacity_)]);
  cachedRows_ = deletedRows_ = 0;
}

void TIBCustomDataSet::FreeRowCache() {
  rowCache_.reset();
  layout_.clear();
  rowSize_ = 0;
  cacheCapacity_ = cachedRows_ = deletedRows_ = 0;
  currentRow_ = -1;
}

void TIBCustomDataSet::CacheCurrentStatementRow() {
  if (cachedRows_ == cacheCapacity_) {
    const int grown = cacheCapacity_ + (uniDirectional_ ? 2 : bufferChunks_);
    std::unique_ptr<std::int64_t[]> cache(new std::int64_t[rowSize_ / 8 * static_cast<size_t>(grown)]);
    std::memcpy(cache.get(), rowCache_.get(), rowSize_ * static_cast<size_t>(cachedRows_));
    rowCache_ = std::move(cache);
    cacheCapacity_ = grown;
  }
  char* slot = reinterpret_cast<char*>(rowCache_.get()) + rowSize_ * static_cast<size_t>(cachedRows_);
  RowHeader row{0, cachedRows_};
  std::memcpy(slot, &row, sizeof row);
  TIBXSQLDA& out = qSelect_->OutputDescriptor();
  for (size_t i = 0; i < layout_.size(); ++i) {
    TIBXSQLVAR& v = out.Var(static_cast<int>(i));
    ColumnHeader h{};
    h.type = static_cast<std::int16_t>(v.SqlType());
    h.scale = static_cast<std::int16_t>(v.SqlScale());
    h.nullable = v.Nullable();
    h.isNull = v.IsNull();
    int length = v.SqlLen();
    if (v.SqlType() == SQL_VARYING) length += 2;
    length = std::min(std::max(length, 0), layout_[i].capacity);
    h.length = v.SqlType() == SQL_VARYING ? length - 2 : length;
    std::memcpy(slot + layout_[i].offset, &h, sizeof h);
    if (!h.isNull && v.Data()) std::memcpy(slot + layout_[i].offset + sizeof h, v.Data(), static_cast<size_t>(length));
  }
  currentRow_ = cachedRows_;
  ++cachedRows_;
}

bool TIBCustomDataSet::FetchRow() {
  if (!cursorOpen_) return false;
  if (!qSelect_->FetchNext()) return false;
  CacheCurrentStatementRow();
  return true;
}

bool TIBCustomDataSet::ColumnValue(int column, TField::Raw& raw) const {
  if (!HasCurrentRow() || column < 0 || static_cast<size_t>(column) >= layout_.size()) return false;
  const char* slot = reinterpret_cast<const char*>(rowCache_.get()) + rowSize_ * static_cast<size_t>(currentRow_);
  ColumnHeader h;
  std::memcpy(&h, slot + layout_[static_cast<size_t>(column)].offset, sizeof h);
  if (h.isNull) return false;
  raw = {h.type, h.scale, slot + layout_[static_cast<size_t>(column)].offset + sizeof h, h.length};
  return true;
}

void TIBCustomDataSet::CloseCursor() {
  if (Transaction()) Transaction()->CheckAutoStop();
  const bool wasOpen = cursorOpen_;
  cursorOpen_ = false;
  FreeRowCache();
  DestroyFields();
  if (wasOpen) qSelect_->CloseStatement();
}

void TIBCustomDataSet::BeforeTransactionEnd() {
  if (Active()) Close();
  for (TIBSQL* q : Statements()) q->FreeStatement();
  internalPrepared_ = false;
}

void TIBCustomDataSet::BeforeDatabaseDisconnect() {
  if (Active()) Close();
  internalPrepared_ = false;
}

void TIBCustomDataSet::SelectTextChanging() {
  if (Active()) Close();
  InternalUnprepare();
}
