// Transactions and bindings. TIBTransaction is a server transaction over the connections in
// its list: it builds the transaction parameter block, starts on all of them at once, and
// ends by commit or rollback after telling every bound statement and dataset, so that they
// close first. TIBBase is the binding through which a statement or a query dataset belongs
// to one connection and one transaction and hears about their ends.
//
// Links between connections, transactions and bindings are plain pointers kept on both
// sides; whichever side removes a link clears it on the other side too.
#pragma once

#include "db/IBSlotList.h"
#include "db/IBStrings.h"
#include "db/IBTimer.h"
#include "db/IBUtils.h"

#include <ibase.h>

#include <functional>
#include <string>
#include <vector>

class TIBDatabase;
class TIBTransaction;
class TIBBase;

enum TTransactionAction { TARollback = 0, TACommit = 1, TARollbackRetaining = 2, TACommitRetaining = 3 };
enum TAutoStopAction { saNone = 0, saRollback = 1, saCommit = 2, saRollbackRetaining = 3, saCommitRetaining = 4 };

// What the owner of a binding (a statement, a query dataset) offers to the connection and the
// transaction. A statement needs to override nothing.
class TIBBindingOwner {
public:
  virtual ~TIBBindingOwner() = default;
  // A query dataset is registered as a client of the connection while its binding is listed
  // there, and its openness decides CheckAutoStop.
  virtual bool IsDataSet() const { return false; }
  virtual bool DataSetActive() const { return false; }
  // The data-access layer's connection-changed event, sent to dataset clients when the
  // connection opens (true) or is about to close (false).
  virtual void ConnectChange(bool connecting) { (void)connecting; }
  // The owner's "Database" property: a transaction that gets a default database hands it
  // through here to each of its bindings that has none. By default the binding takes it.
  virtual void SetOwnerDatabase(TIBBase& binding, TIBDatabase* database);
};

class TIBBase {
public:
  explicit TIBBase(TIBBindingOwner* owner = nullptr);
  // Leaves the connection and the transaction.
  virtual ~TIBBase();
  TIBBase(const TIBBase&) = delete;
  TIBBase& operator=(const TIBBase&) = delete;

  TIBBindingOwner* Owner() const { return owner_; }
  TIBDatabase* Database() const { return database_; }
  TIBTransaction* Transaction() const { return transaction_; }
  int DatabaseSlot() const { return databaseSlot_; }
  int TransactionSlot() const { return transactionSlot_; }

  // Leaves the old connection's list and joins the new one's; a binding without a transaction
  // then takes the connection's default transaction.
  virtual void SetDatabase(TIBDatabase* database);
  // The same towards the transaction; a binding without a connection then takes the
  // transaction's default database.
  virtual void SetTransaction(TIBTransaction* transaction);
  // CheckDatabase / CheckTransaction, then the address of the handle.
  virtual isc_db_handle* DBHandle();
  virtual isc_tr_handle* TRHandle();
  // Client error 24 without a connection, 15 when it is not connected.
  virtual void CheckDatabase();
  // Client error 25 without a transaction, 18 when it is not active.
  virtual void CheckTransaction();

  // The six notifications, called by the connection and the transaction. Each calls the
  // handler of the same name when one is set; the two "free" ones then drop the links.
  virtual void DoBeforeDatabaseDisconnect();
  virtual void DoAfterDatabaseDisconnect();
  virtual void DoDatabaseFree();
  virtual void DoBeforeTransactionEnd();
  virtual void DoAfterTransactionEnd();
  virtual void DoTransactionFree();

  using THandler = std::function<void(TIBBase& sender)>;
  THandler BeforeDatabaseDisconnect;
  THandler AfterDatabaseDisconnect;
  THandler DatabaseFree;
  THandler BeforeTransactionEnd;
  THandler AfterTransactionEnd;
  THandler TransactionFree;

private:
  friend class TIBDatabase;
  friend class TIBTransaction;
  void LeaveDatabase();
  void LeaveTransaction();

  TIBBindingOwner* owner_;
  TIBDatabase* database_ = nullptr;
  int databaseSlot_ = -1;
  TIBTransaction* transaction_ = nullptr;
  int transactionSlot_ = -1;
};

class TIBTransaction {
public:
  // Requires the client library (client error 1).
  TIBTransaction();
  // An active transaction ends forced (commit for TACommit/TACommitRetaining, else rollback);
  // every binding hears TransactionFree; every link is cleared on both sides.
  virtual ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  bool Active() const { return handle_ != 0; }
  // true on an inactive transaction starts it; false on an active one rolls it back.
  void SetActive(bool active);
  TIBDatabase* DefaultDatabase() const { return defaultDatabase_; }
  void SetDefaultDatabase(TIBDatabase* database);
  int IdleTimer() const { return idleTimer_; }
  void SetIdleTimer(int ms);
  TTransactionAction DefaultAction() const { return defaultAction_; }
  void SetDefaultAction(TTransactionAction action);
  // Changing the lines of an active transaction raises client error 19 and leaves them.
  TStringList& Params() { return params_; }
  const TStringList& Params() const { return params_; }
  TAutoStopAction AutoStopAction() const { return autoStopAction_; }
  void SetAutoStopAction(TAutoStopAction action) { autoStopAction_ = action; }

  std::function<void(TIBTransaction& sender)> OnIdleTimer;

  void StartWork();
  void CommitWork() { EndTransaction(TACommit, false); }
  void RollbackWork() { EndTransaction(TARollback, false); }
  void CommitRetaining() { EndTransaction(TACommitRetaining, false); }
  void RollbackRetaining() { EndTransaction(TARollbackRetaining, false); }
  void EndTransaction(TTransactionAction action, bool force);
  // Ends the transaction with AutoStopAction when no bound query dataset is open any more.
  void CheckAutoStop();

  isc_tr_handle TransactionHandle() const { return handle_; }
  isc_tr_handle* TransactionHandleAddress() { return &handle_; }
  bool HandleIsShared() const { return handleIsShared_; }
  // Takes over a transaction started elsewhere; it is never committed or rolled back here.
  void SetHandle(isc_tr_handle handle);

  // Clears CanTimeout here and on every listed connection, then CallClient.
  ISC_STATUS CallClient(ISC_STATUS result, bool raise);
  bool CanTimeout() const { return canTimeout_; }

  // Connections. Add returns the slot (the existing one when already listed).
  int AddDatabase(TIBDatabase* database);
  void RemoveDatabase(int slot);
  void RemoveDatabases();
  int FindDatabase(TIBDatabase* database) const;
  int DatabaseCount() const;  // non-empty slots
  const std::vector<TIBDatabase*>& Databases() const { return databases_.Items(); }
  // DefaultDatabase, else the first listed connection whose DefaultTransaction is this one.
  TIBDatabase* FindDefaultDatabase() const;

  // Bindings (normally through TIBBase::SetTransaction).
  int AddSqlObject(TIBBase* binding);
  void RemoveSqlObject(int slot);
  void RemoveSqlObjects();
  int SqlObjectCount() const;
  const std::vector<TIBBase*>& SqlObjects() const { return sqlObjects_.Items(); }

  // While a window's stored layout is read, Active is only remembered; Loaded applies it.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  bool Loading() const { return loading_; }

  TIBTimer& Timer() { return timer_; }

private:
  friend class TIBDatabase;
  void ParamsChanging();
  void IdleTick();
  void EndForced();

  isc_tr_handle handle_ = 0;
  bool handleIsShared_ = false;
  TIBDatabase* defaultDatabase_ = nullptr;
  int idleTimer_ = 0;
  TTransactionAction defaultAction_ = TACommit;
  TAutoStopAction autoStopAction_ = saNone;
  TStringList params_;
  bool paramsChanged_ = true;
  std::string tpb_;
  TSlotList<TIBDatabase> databases_;
  TSlotList<TIBBase> sqlObjects_;
  TIBTimer timer_;
  bool canTimeout_ = false;
  bool loading_ = false;
  bool streamedActive_ = false;
};
