// The query: SQL lines, the parameter list built from their markers, and the paths that
// prepare, bind, execute and open the select statement of the dataset underneath.
#include "db/IBQuery.h"

#include "db/IBErrorCodes.h"
#include "db/IBMarkers.h"
#include "db/IBError.h"
#include "db/IBNumbers.h"
#include "platform/Win1252.h"

#include <cmath>
#include <utility>

// The names are moved out of the same reading that gives the marked text, so name i always belongs
// to the i-th "?" in it; they are appended to whatever *names already holds, and with names null
// only the text is returned.
std::string ParseParams(std::string_view text, std::vector<std::string>* names) {
  TMarkedSql marked = ReadMarkers(text);
  if (names) {
    for (TSqlMarker& marker : marked.Markers) names->push_back(std::move(marker.Name));
  }
  return std::move(marked.Text);
}

// ---------------------------------------------------------------------------------------
// TParam / TParams

TParam::TParam(std::string name) : name_(std::move(name)) {}

// Works on Target, so clearing any entry of a repeated name clears the one shared value; the type
// and bound flag stay as they were.
void TParam::Clear() {
  TParam& t = Target();
  t.value_ = std::monostate{};
  t.null_ = true;
}

void TParam::Assign(TFieldType type, Value value) {
  TParam& t = Target();
  t.dataType_ = type;
  t.value_ = std::move(value);
  t.null_ = false;
  t.bound_ = true;
}

void TParam::SetAsInteger(std::int32_t value) { Assign(ftInteger, std::int64_t{value}); }
void TParam::SetAsSmallInt(std::int16_t value) { Assign(ftSmallint, std::int64_t{value}); }
// A type set to ftFixedChar beforehand is kept; every other type becomes ftString.
void TParam::SetAsString(const std::string& value) {
  Assign(Target().dataType_ == ftFixedChar ? ftFixedChar : ftString, value);
}
void TParam::SetAsFloat(double value) { Assign(ftFloat, value); }

// Null gives 0. A double is rounded by the current rounding mode, so 2.5 gives 2 under the default
// round-to-even. A text is trimmed and read within the 32-bit range: " 42 " gives 42, "3.5" raises
// EConvertError quoting the text converted from Windows-1252 to UTF-8.
std::int32_t TParam::AsInteger() const {
  const TParam& t = Target();
  if (t.null_) return 0;
  if (const auto* i = std::get_if<std::int64_t>(&t.value_)) return static_cast<std::int32_t>(*i);
  if (const auto* d = std::get_if<double>(&t.value_)) return static_cast<std::int32_t>(std::nearbyint(*d));
  if (const auto* s = std::get_if<std::string>(&t.value_)) {
    const auto v = ReadInteger(Trim(*s), INT32_MIN, INT32_MAX);
    if (!v) RaiseNotAnInteger(platform::Win1252ToUtf8(*s));
    return static_cast<std::int32_t>(*v);
  }
  return 0;
}

// Doubles use 15 significant digits: 0.1 gives "0.1", 1e20 gives "1e+20".
std::string TParam::AsString() const {
  const TParam& t = Target();
  if (t.null_) return {};
  if (const auto* i = std::get_if<std::int64_t>(&t.value_)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&t.value_)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  if (const auto* s = std::get_if<std::string>(&t.value_)) return *s;
  return {};
}

// Texts go through AsString, are trimmed and read by from_chars, so "1,5" fails with client error
// ceInvalidDataConversion.
double TParam::AsFloat() const {
  const TParam& t = Target();
  if (t.null_) return 0;
  if (const auto* i = std::get_if<std::int64_t>(&t.value_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&t.value_)) return *d;
  const std::optional<double> v = ReadFloat(Trim(AsString()));
  if (!v) RaiseClientError(ceInvalidDataConversion);
  return *v;
}

// Copies this entry's own fields, not its Target's, and leaves name, first entry and parameter
// type alone.
void TParam::CopyValue(const TParam& from) {
  dataType_ = from.dataType_;
  value_ = from.value_;
  null_ = from.null_;
  bound_ = from.bound_;
}

// FindParam returns the earliest entry of the name, which itself has no earlier one, so every
// forward is a single step. The pointer stays valid while the list grows because each TParam lives
// in its own unique_ptr.
TParam& TParams::Add(std::string name) {
  // Markers without a name are each a parameter of their own.
  TParam* first = name.empty() ? nullptr : FindParam(name);
  items_.push_back(std::make_unique<TParam>(std::move(name)));
  items_.back()->first_ = first;
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : items_) {
    if (platform::Win1252SameText(p->Name(), name)) return p.get();
  }
  return nullptr;
}

// Without doCreate the list is left untouched and only the marked text is returned.
std::string TParams::ParseSQL(std::string_view text, bool doCreate) {
  if (!doCreate) return ParseParams(text, nullptr);
  Clear();
  std::vector<std::string> names;
  std::string marked = ParseParams(text, &names);
  for (std::string& name : names) Add(std::move(name));
  return marked;
}

// ---------------------------------------------------------------------------------------
// TIBQuery

TIBQuery::TIBQuery(std::string name) : TIBCustomDataSet(std::move(name)) {
  // Every change of the lines, however small, closes, unprepares and rebuilds the parameters.
  sql_.OnChange = [this] { SqlChanged(); };
}

// A throwing destructor would terminate the program, so errors from closing are dropped.
TIBQuery::~TIBQuery() {
  try {
    Close();
    UnprepareQuery();
  } catch (...) {
  }
}

TParam* TIBQuery::ParamNamed(std::string_view name) {
  TParam* p = params_.FindParam(name);
  if (!p) DatabaseError(FormatText("Parameter '%s' nicht gefunden", {platform::Win1252ToUtf8(name)}));
  return p;
}

// Values are first gathered in a separate list and then re-added to params_, because the
// first-entry pointers of the fresh list point into it and would dangle once it is destroyed.
// Example: old ":A" = 5, new text ":a, :b" keeps 5 for "a" and leaves "b" null. With paramCheck_
// off the list keeps its old entries.
void TIBQuery::SqlChanged() {
  Close();
  UnprepareQuery();
  const std::string text = sql_.Text();
  if (paramCheck_) {
    TParams fresh;
    markedText_ = fresh.ParseSQL(text, true);
    for (auto& p : fresh.items_) {
      if (p->Name().empty()) continue;  // a marker without a name has nothing to stay by
      if (const TParam* old = params_.FindParam(p->Name())) p->CopyValue(*old);
    }
    params_.Clear();
    for (auto& p : fresh.items_) {
      params_.Add(p->Name()).CopyValue(*p);
    }
  } else {
    markedText_ = text;
  }
  // The statement gets the lines as written and rewrites its markers itself.
  SelectStatement().SQL().Assign(sql_);
}

void TIBQuery::PrepareQuery() {
  if (prepared_) return;
  if (Active()) RaiseClientError(ceDatasetOpen);
  rowsAffected_ = -1;
  // Texts shorter than two characters, such as "" or "x", count as empty.
  if (markedText_.size() < 2) RaiseClientError(ceEmptySQLStatement);
  // Must be set before InternalPrepare, which is when the statement rewrites its text.
  SelectStatement().SetAutoNameParams(autoNameParams_);
  InternalPrepare();
  prepared_ = true;
}

void TIBQuery::UnprepareQuery() {
  if (!prepared_) return;
  // The count is a courtesy; a connection that went away must not make a text change fail.
  try {
    rowsAffected_ = SelectStatement().AffectedRows();
  } catch (const EIBError&) {
    rowsAffected_ = -1;
  }
  InternalUnprepare();
  prepared_ = false;
}

// Parameter i goes to input variable i, so the list must be in marker order. Currency and BCD
// become a scaled integer: 12.345 gives 123450 at scale -4.
void TIBQuery::CopyParamsToStatement() {
  TIBXSQLDA& in = SelectStatement().InputDescriptor();
  for (int i = 0; i < params_.Count(); ++i) {
    const TParam& p = params_[i].Target();
    TIBXSQLVAR& v = in.Var(i);
    if (p.null_) {
      v.SetNull(true);
      continue;
    }
    v.SetNull(false);
    switch (p.dataType_) {
      case ftString: case ftFixedChar: case ftBlob: case ftMemo:
        v.SetText(p.AsString());
        break;
      // Values outside the 16-bit range are truncated by the cast.
      case ftSmallint: case ftWord: case ftBoolean:
        v.SetInt16(static_cast<std::int16_t>(p.AsInteger()));
        break;
      case ftInteger:
        v.SetInt32(p.AsInteger());
        break;
      case ftFloat:
        v.SetDouble(p.AsFloat());
        break;
      case ftCurrency: case ftBCD:
        v.SetInt64(static_cast<std::int64_t>(std::llround(p.AsFloat() * 10000.0)), -4);
        break;
      default:
        // Dates, raw bytes and anything else have no setter on TParam here.
        RaiseClientError(ceNotSupported);
    }
  }
}

// Each transaction start is paired with CheckAutoStopIf on both the normal and the failing exit,
// the inner one before the outer one.
void TIBQuery::Execute() {
  if (Active()) DatabaseError("Operation bei geöffneter Datenmenge nicht ausführbar");
  if (sql_.Empty()) RaiseClientError(ceEmptySQLStatement);
  EnsureConnected();
  const bool started = StartIfInactive();
  try {
    PrepareQuery();
    if (!params_.Empty()) CopyParamsToStatement();
    EnsureConnected();
    const bool startedToo = StartIfInactive();
    try {
      if (IsBlank(SelectStatement().SQL())) RaiseClientError(ceEmptyQuery);
      InternalPrepare();
      // Statements that return rows are refused here and must go through Open.
      if (IsCursorType(SelectStatement().StatementType())) RaiseClientError(ceUseOpenForSelect);
      SelectStatement().ExecuteStatement();
    } catch (...) {
      CheckAutoStopIf(startedToo);
      throw;
    }
    CheckAutoStopIf(startedToo);
  } catch (...) {
    CheckAutoStopIf(started);
    throw;
  }
  CheckAutoStopIf(started);
}

void TIBQuery::OpenCursor() {
  EnsureConnected();
  StartIfInactive();
  PrepareQuery();
  // With no parameters the loop inside copies nothing.
  CopyParamsToStatement();
  TIBCustomDataSet::OpenCursor();
  rowsAffected_ = SelectAffectedRows();
}
