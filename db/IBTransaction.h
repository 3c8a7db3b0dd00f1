// TIBTransaction: a server transaction over the connections in its list. It builds the
// transaction parameter block, starts on all of them at once, and ends by commit or rollback
// after telling every bound statement and dataset (TIBBase), so that they close first.
//
// Its lists of connections and bindings are its ends of two-sided links (IBLinks): whichever
// side adds or removes a link, both sides change together.
//
// Design notes. The transaction's state is its handle:
//
//   Inactive --StartWork / SetActive(true)--> Active  (isc_start_multiple over every listed
//                                                      connection; closed ones refuse)
//   Inactive --SetHandle(h)-----------------> Active, shared (started elsewhere)
//   Active --Commit/RollbackWork-----------> Inactive (bindings close first, then
//                                                      isc_commit/rollback_transaction; a
//                                                      failure raises and the handle stays)
//   Active --EndForced, idle timer---------> Inactive (the same, failures ignored: a failed
//                                                      commit is rolled back; connections
//                                                      closing and the destructor use it)
//   Active --Commit/RollbackRetaining------> Active   (isc_commit/rollback_retaining)
//
// 1. Active() is exactly "the handle is not 0".
// 2. A shared handle is only forgotten, never committed or rolled back here, and only by
//    DefaultAction unless forced.
// 3. While loading, SetActive only remembers the value; Loaded applies it.
// 4. Every connection listed here lists this transaction, and every binding names it (IBLinks).
#pragma once

#include "db/IBLinks.h"
#include "db/IBStrings.h"
#include "db/IBTimer.h"
#include "db/IBStatus.h"

#include <ibase.h>

#include <functional>
#include <string>
#include <vector>

class TIBDatabase;
class TIBTransaction;
class TIBBase;

enum TTransactionAction { TARollback = 0, TACommit = 1, TARollbackRetaining = 2, TACommitRetaining = 3 };
enum TAutoStopAction { saNone = 0, saRollback = 1, saCommit = 2, saRollbackRetaining = 3, saCommitRetaining = 4 };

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
  // Commit for TACommit and TACommitRetaining, else rollback, forced: whatever fails on the
  // way, the transaction has ended (a connection that closes ends its transactions so).
  void EndForced();

  isc_tr_handle TransactionHandle() const { return handle_; }
  isc_tr_handle* TransactionHandleAddress() { return &handle_; }
  bool HandleIsShared() const { return handleIsShared_; }
  // Takes over a transaction started elsewhere; it is never committed or rolled back here.
  void SetHandle(isc_tr_handle handle);

  // Clears CanTimeout here and on every listed connection, then CallClient.
  ISC_STATUS CallClient(ISC_STATUS result, bool raise);
  bool CanTimeout() const { return canTimeout_; }

  // Connections, listed here and listing this transaction (IBLinks). Add returns the slot,
  // the one it has when already listed.
  int AddDatabase(TIBDatabase* database) { return databases_.Link(database); }
  void RemoveDatabase(int slot) { databases_.Unlink(slot); }
  void RemoveDatabases() { databases_.UnlinkAll(); }
  int FindDatabase(const TIBDatabase* database) const { return databases_.Find(database); }
  int DatabaseCount() const { return databases_.Count(); }  // non-empty slots
  const std::vector<TIBDatabase*>& Databases() const { return databases_.Slots().Items(); }
  // DefaultDatabase, else the first listed connection whose DefaultTransaction is this one.
  TIBDatabase* FindDefaultDatabase() const;

  // Bindings (normally through TIBBase::SetTransaction), with the same rule.
  int AddSqlObject(TIBBase* binding) { return sqlObjects_.Link(binding); }
  void RemoveSqlObject(int slot) { sqlObjects_.Unlink(slot); }
  void RemoveSqlObjects() { sqlObjects_.UnlinkAll(); }
  int SqlObjectCount() const { return sqlObjects_.Count(); }
  const std::vector<TIBBase*>& SqlObjects() const { return sqlObjects_.Slots().Items(); }

  // The transaction's ends of its links, for the connections' and the bindings' own ends.
  TLinkEnd<TIBDatabase>& DatabaseLinks() { return databases_; }
  TLinkEnd<TIBBase>& BindingLinks() { return sqlObjects_; }

  // While a window's stored layout is read, Active is only remembered; Loaded applies it.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  bool Loading() const { return loading_; }
  // For a connection's Loaded: start now when Active was remembered and this transaction has
  // finished loading, or forget the remembered value.
  void ApplyStreamedActive();
  void DropStreamedActive() { streamedActive_ = false; }

  TIBTimer& Timer() { return timer_; }

private:
  void ParamsChanging();
  void IdleTick();

  isc_tr_handle handle_ = 0;
  bool handleIsShared_ = false;
  TIBDatabase* defaultDatabase_ = nullptr;
  int idleTimer_ = 0;
  TTransactionAction defaultAction_ = TACommit;
  TAutoStopAction autoStopAction_ = saNone;
  TStringList params_;
  bool paramsChanged_ = true;
  std::string tpb_;
  TLinks<TIBTransaction, TIBDatabase> databases_;
  TLinks<TIBTransaction, TIBBase> sqlObjects_;
  TIBTimer timer_;
  bool canTimeout_ = false;
  bool loading_ = false;
  bool streamedActive_ = false;
};
