// Datasets over a select statement. TDataSet is the generic part (state, fields, open and
// close, the errors of the generic layer); TIBCustomDataSet adds the five statements, the link
// to connection and transaction, field definitions from the server's description of the
// columns, and RowCache, the store of fetched rows. A dataset copies each row out of the
// select statement's descriptor as it is fetched, so fields read the cache, never the
// statement. Editing, cached updates and bookmarks are not part of this layer.
#pragma once

#include "db/IBDatabase.h"
#include "db/IBSQL.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
  ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
  ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint,
};

enum TDataSetState { dsInactive, dsBrowse };

// What a field is built from: one output column of the select.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  int FieldNo = 0;  // 1-based column position
  bool Required = false;
  bool ReadOnly = false;
  bool FixedChar = false;
  // Schema facts for editing; nothing here edits.
  bool Computed = false;
  bool HasDefault = false;
};

class TDataSet;

// One column of the current row. Values are read from the dataset's current row; a field of
// an empty or closed dataset reads as null.
class TField {
public:
  TField(TDataSet& dataSet, const TFieldDef& def);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int FieldNo() const { return def_.FieldNo; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  bool ReadOnly() const { return def_.ReadOnly; }
  TDataSet& DataSet() const { return dataSet_; }

  bool IsNull() const;
  // Null reads as 0 / empty. A class that has no such reading raises EConvertError.
  virtual std::int32_t AsInteger() const;
  virtual std::int64_t AsLargeInt() const;
  virtual double AsFloat() const;
  virtual std::string AsString() const;

  // The raw column of the current row: SQL type, scale and data; none when null.
  struct Raw {
    int type;
    int scale;
    const char* data;
    int length;
  };

protected:
  bool Read(Raw& raw) const;
  [[noreturn]] void ConversionError(const char* to) const;

private:
  TDataSet& dataSet_;
  TFieldDef def_;
};

class TIntegerField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override { return AsInteger(); }
  double AsFloat() const override { return AsInteger(); }
  std::string AsString() const override;
};
class TSmallintField : public TIntegerField {
public:
  using TIntegerField::TIntegerField;
};
// AsInteger gives the low 32 bits.
class TLargeintField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override { return static_cast<std::int32_t>(AsLargeInt()); }
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  std::string AsString() const override;
};
// AsInteger rounds to the nearest integer, halves to the even neighbour.
class TFloatField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  std::string AsString() const override;
};
class TIBBCDField : public TFloatField {
public:
  using TFloatField::TFloatField;
};
class TIBStringField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  std::string AsString() const override;
};
// Columns this system never reads; their values are kept as raw bytes.
class TDateTimeField : public TField {
public:
  using TField::TField;
};
class TDateField : public TDateTimeField {
public:
  using TDateTimeField::TDateTimeField;
};
class TTimeField : public TDateTimeField {
public:
  using TDateTimeField::TDateTimeField;
};
class TBlobField : public TField {
public:
  using TField::TField;
};
class TMemoField : public TBlobField {
public:
  using TBlobField::TBlobField;
};

class TDataSet {
public:
  explicit TDataSet(std::string name = {});
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::string& Name() const { return name_; }
  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  // After a failure the dataset stays inactive.
  void Open();
  void Close();
  // Moves to the next row; Eof when there is none.
  void Next();
  bool Eof() const { return eof_; }
  bool IsEmpty() const;

  const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(static_cast<size_t>(index)).get(); }
  TField* FindField(std::string_view name) const;
  // Not found: EDatabaseError "Das Feld '%s' wurde nicht gefunden".
  TField* FieldNamed(std::string_view name) const;

  // EDatabaseError with the message, preceded by the name and ": " when there is a name.
  [[noreturn]] void DatabaseError(const std::string& message) const;

protected:
  friend class TField;
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  // Fetches the next row into the current row; false at the end.
  virtual bool FetchRow() = 0;
  virtual bool HasCurrentRow() const = 0;
  // The column (0-based) of the current row; false when null or no current row.
  virtual bool ColumnValue(int column, TField::Raw& raw) const = 0;

  void SetEof(bool eof) { eof_ = eof; }
  std::vector<TFieldDef>& MutableFieldDefs() { return fieldDefs_; }
  void CreateFields();
  void DestroyFields();

private:
  std::string name_;
  TDataSetState state_ = dsInactive;
  bool eof_ = true;
  std::vector<TFieldDef> fieldDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
};

class TIBCustomDataSet : public TDataSet, protected TIBBindingOwner {
public:
  // Requires the client library.
  explicit TIBCustomDataSet(std::string name = {});
  ~TIBCustomDataSet() override;

  TIBDatabase* Database() const { return base_.Database(); }
  // Refused with client error 33 while the cursor is open.
  void SetDatabase(TIBDatabase* database);
  TIBTransaction* Transaction() const { return base_.Transaction(); }
  void SetTransaction(TIBTransaction* transaction);
  TIBBase& Base() { return base_; }

  int BufferChunks() const { return bufferChunks_; }
  // 0 or less stores 1000.
  void SetBufferChunks(int rows) { bufferChunks_ = rows > 0 ? rows : 1000; }
  bool UniDirectional() const { return uniDirectional_; }
  void SetUniDirectional(bool uni) { uniDirectional_ = uni; }
  bool CachedUpdates() const { return cachedUpdates_; }
  void SetCachedUpdates(bool cached) { cachedUpdates_ = cached; }

  // Rows held in RowCache less deleted ones: after Open 1 when the select gave a row, else 0.
  int FetchedCount() const { return cachedRows_ - deletedRows_; }
  int CurrentRow() const { return currentRow_; }
  // Rows RowCache has room for.
  int CacheCapacity() const { return cacheCapacity_; }
  bool InternalPrepared() const { return internalPrepared_; }

  TIBSQL& SelectStatement() { return *qSelect_; }
  TIBSQL& InsertStatement() { return *qInsert_; }
  TIBSQL& ModifyStatement() { return *qModify_; }
  TIBSQL& DeleteStatement() { return *qDelete_; }
  TIBSQL& RefreshStatement() { return *qRefresh_; }

protected:
  // Client errors 24 / 25 without a connection / transaction; connects a closed connection.
  void EnsureConnected();
  // Starts an inactive transaction; true when it did.
  bool StartIfInactive();
  void CheckAutoStopIf(bool started);
  void InternalPrepare();
  void InternalUnprepare();
  // Rows affected by the last executed select statement.
  int SelectAffectedRows() const { return selectAffectedRows_; }
  // Copied into the select statement before it is prepared.
  virtual bool SelectParamCheck() const { return true; }

  void OpenCursor() override;
  void CloseCursor() override;
  bool FetchRow() override;
  bool HasCurrentRow() const override { return currentRow_ >= 0 && currentRow_ < cachedRows_; }
  bool ColumnValue(int column, TField::Raw& raw) const override;

  // TIBBindingOwner
  bool IsDataSet() const override { return true; }
  bool DataSetActive() const override { return Active(); }
  void SetOwnerDatabase(TIBBase& binding, TIBDatabase* database) override;

private:
  struct ColumnLayout {
    size_t offset;  // of the column header within a row slot
    int capacity;   // data bytes
  };
  void BuildFieldDefs();
  void AllocateRowCache();
  void FreeRowCache();
  void CacheCurrentStatementRow();
  void BeforeTransactionEnd();
  void BeforeDatabaseDisconnect();
  void SelectTextChanging();
  // Select first, then insert, modify, delete, refresh.
  std::array<TIBSQL*, 5> Statements() const;

  TIBBase base_;
  std::unique_ptr<TIBSQL> qSelect_, qInsert_, qModify_, qDelete_, qRefresh_;
  bool internalPrepared_ = false;
  int bufferChunks_ = 1000;
  bool uniDirectional_ = false;
  bool cachedUpdates_ = false;
  bool cursorOpen_ = false;
  int selectAffectedRows_ = -1;

  // RowCache: cacheCapacity_ slots of rowSize_ bytes; grows by a chunk when full.
  // Left uninitialised: every slot is written in full before it is read.
  std::unique_ptr<std::int64_t[]> rowCache_;
  size_t rowSize_ = 0;
  std::vector<ColumnLayout> layout_;
  int cacheCapacity_ = 0;
  int cachedRows_ = 0;
  int deletedRows_ = 0;
  int currentRow_ = -1;
};
