// Datasets over a select statement. TDataSet is the generic part (state, fields, open and
// close, the errors of the generic layer); TIBCustomDataSet adds the five statements, the link
// to connection and transaction, field definitions from the server's description of the
// columns, and a RowCache (IBRowCache) that takes each row as it is fetched, so fields
// (IBFields) read the cache, never the statement. Editing, cached updates and bookmarks are
// not part of this layer.
#pragma once

#include "db/IBBase.h"
#include "db/IBDatabase.h"
#include "db/IBFields.h"
#include "db/IBRowCache.h"
#include "db/IBSQL.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TDataSetState { dsInactive, dsBrowse };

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
  virtual bool ColumnValue(int column, TRawValue& raw) const = 0;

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

  // Rows held in RowCache: after Open 1 when the select gave a row, else 0.
  int FetchedCount() const { return rowCache_.Count(); }
  int CurrentRow() const { return currentRow_; }
  // Rows RowCache has room for.
  int CacheCapacity() const { return rowCache_.Capacity(); }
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
  bool HasCurrentRow() const override { return currentRow_ >= 0 && currentRow_ < rowCache_.Count(); }
  bool ColumnValue(int column, TRawValue& raw) const override;

  // TIBBindingOwner
  bool IsDataSet() const override { return true; }
  bool DataSetActive() const override { return Active(); }
  void SetOwnerDatabase(TIBBase& binding, TIBDatabase* database) override;

private:
  void BuildFieldDefs();
  void FreeRowCache();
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

  TRowCache rowCache_;
  int currentRow_ = -1;
};
