// The generic dataset and the database dataset: statements bound through one link, field
// definitions from the select's output descriptor, and the row cache filled as rows are
// fetched.
#include "db/IBCustomDataSet.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBError.h"
#include "platform/Win1252.h"

#include <exception>

// ---------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(std::string name) : name_(std::move(name)) {}
TDataSet::~TDataSet() = default;

void TDataSet::DatabaseError(const std::string& message) const {
  // Only the dataset's name is converted from Windows-1252 to UTF-8; the message is used as given.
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
  // Any failure in OpenCursor or the first fetch closes the cursor, ignoring its errors. The first
  // exception is then rethrown with the state set to inactive.
  try {
    OpenCursor();
    // Without data-aware controls the dataset keeps one row buffer: one fetch.
    eof_ = !FetchRow();
    // The state is set only after the fetch succeeded, so a throwing fetch never leaves the
    // dataset in browse.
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
  // The state goes inactive before CloseCursor runs, so the transaction's CheckAutoStop there
  // already sees DataSetActive() as false.
  state_ = dsInactive;
  eof_ = true;
  CloseCursor();
}

void TDataSet::Next() {
  if (!Active() || eof_) return;
  if (!FetchRow()) eof_ = true;
}

// True when there is no row at the current index, for example when a select gave no rows and
// currentRow_ is still -1.
bool TDataSet::IsEmpty() const { return !HasCurrentRow(); }

void TDataSet::CreateFields() {
  fields_.clear();
  for (const TFieldDef& def : fieldDefs_) {
    // Definitions for which CreateField gives nothing get no field, so a field's index can differ
    // from its definition's index.
    if (std::unique_ptr<TField> field = CreateField(*this, def)) fields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() { fields_.clear(); }

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    // Names are compared without regard to case, under Windows-1252; the first match wins.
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
  // All five statements are created with GoToFirstRecordOnExecute off; the dataset fetches rows
  // itself through FetchRow.
  for (auto* q : {&qSelect_, &qInsert_, &qModify_, &qDelete_, &qRefresh_}) {
    *q = std::make_unique<TIBSQL>();
    (*q)->SetGoToFirstRecordOnExecute(false);
  }
  // Changing the select text closes and unprepares the dataset. The end of a transaction, or a
  // disconnect, closes it before the end takes place.
  qSelect_->TextChanging = [this](TIBSQL&) { SelectTextChanging(); };
  base_.BeforeTransactionEnd = [this](TIBBase&) { BeforeTransactionEnd(); };
  base_.BeforeDatabaseDisconnect = [this](TIBBase&) { BeforeDatabaseDisconnect(); };
}

TIBCustomDataSet::~TIBCustomDataSet() {
  // Errors from Close are swallowed, since a destructor must not throw.
  try {
    Close();
  } catch (...) {
  }
}

void TIBCustomDataSet::SetDatabase(TIBDatabase* database) {
  // Refused while a cursor is open. Otherwise all five statements follow the new connection, so
  // they share the dataset's connection.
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

// Going through SetDatabase means a database handed over by a transaction also reaches the five
// statements and meets the open-cursor check.
void TIBCustomDataSet::SetOwnerDatabase(TIBBase&, TIBDatabase* database) { SetDatabase(database); }

void TIBCustomDataSet::EnsureConnected() {
  if (!Database()) RaiseClientError(ceDatabaseNotAssigned);
  if (!Transaction()) RaiseClientError(ceTransactionNotAssigned);
  if (!Database()->Connected()) Database()->Open();
}

bool TIBCustomDataSet::StartIfInactive() {
  // Returns true only when this call started the transaction, so CheckAutoStopIf asks only such
  // transactions whether to stop.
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
  // A transaction started here is passed to CheckAutoStop on both the success and the failure
  // path. The select is prepared with the parameter check; the other statements are prepared only
  // when they have SQL and are not yet prepared.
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
    // Skipped columns keep their place, so FieldNo stays the 1-based position in the output
    // descriptor and can leave gaps; unknown types are skipped the same way through continue.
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
        // Scaled integers become BCD down to scale -4. For example, SQL_LONG with scale -2 gives
        // ftBCD, Size 2, Precision 9, and scale -5 gives ftFloat. A scaled SQL_SHORT is always BCD
        // with precision 4.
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
    // Only columns with a known table and column name are looked up. A computed column is
    // read-only, and a column with a default is not required.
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
  // Only a cursor statement gets fields and a row cache, holding 2 rows when unidirectional, else
  // bufferChunks_. Otherwise cursorOpen_ stays false, so FetchRow returns false and Open sets Eof.
  if (IsCursorType(qSelect_->StatementType())) {
    CreateFields();
    currentRow_ = -1;
    qSelect_->ExecuteStatement();
    cursorOpen_ = true;
    rowCache_.Open(qSelect_->OutputDescriptor(), uniDirectional_ ? 2 : bufferChunks_);
  } else {
    qSelect_->ExecuteStatement();
  }
  selectAffectedRows_ = qSelect_->AffectedRows();
}

void TIBCustomDataSet::FreeRowCache() {
  rowCache_.Free();
  currentRow_ = -1;
}

bool TIBCustomDataSet::FetchRow() {
  if (!cursorOpen_) return false;
  TIBXSQLDA* row = qSelect_->FetchNext();
  if (!row) return false;
  // Every fetched row is appended to the cache, and the current row becomes its index, so fields
  // read the cache.
  currentRow_ = rowCache_.Append(*row);
  return true;
}

bool TIBCustomDataSet::ColumnValue(int column, TRawValue& raw) const {
  return rowCache_.Value(currentRow_, column, raw);
}

void TIBCustomDataSet::CloseCursor() {
  // CheckAutoStop runs before the cursor is marked closed. The select statement is closed only if
  // its cursor was open.
  if (Transaction()) Transaction()->CheckAutoStop();
  const bool wasOpen = cursorOpen_;
  cursorOpen_ = false;
  FreeRowCache();
  DestroyFields();
  if (wasOpen) qSelect_->CloseStatement();
}

void TIBCustomDataSet::BeforeTransactionEnd() {
  if (Active()) Close();
  // All five statements are freed and the prepared flag cleared, so the next open prepares again.
  // A disconnect, by contrast, only clears the flag.
  for (TIBSQL* q : Statements()) q->FreeStatement();
  internalPrepared_ = false;
}

void TIBCustomDataSet::BeforeDatabaseDisconnect() {
  if (Active()) Close();
  internalPrepared_ = false;
}

void TIBCustomDataSet::SelectTextChanging() {
  // The field definitions are cleared along with the prepared flag, so they are rebuilt from the
  // new text on the next prepare.
  if (Active()) Close();
  InternalUnprepare();
}
