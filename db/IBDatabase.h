// TIBDatabase: the connection to one database on the server. It turns its Params lines into
// the database parameter block, attaches, learns the database's SQL dialect, keeps the lists
// of transactions and bindings working on it, and detaches in an order that first ends the
// transactions and closes the datasets. It owns a cache of column facts (TSchema) that query
// datasets consult, and an internal transaction that serves that cache only.
//
// Transactions (IBTransaction) and bindings (IBBase) come along with this header, so users
// include this one.
//
// Design notes. The connection's state is its attachment handle:
//
//   Closed --SetConnected(true)--> Attached        (isc_attach_database, then the dialect is
//                                                   read; a failed read detaches again)
//   Closed --SetHandle(h)--------> Attached, shared (an attachment made elsewhere)
//   Attached --CloseConnection---> Closed          (transactions end, bindings close,
//                                                   isc_detach_database; a failure raises and
//                                                   the connection stays attached)
//   Attached --ForceClose--------> Closed          (the same, failures ignored: the destructor
//                                                   and the idle timer)
//
// 1. Connected() is exactly "the handle is not 0"; nothing else marks the state.
// 2. A shared handle is never detached here; closing only forgets it.
// 3. While loading, SetConnected only remembers the value (StreamedConnected); Loaded applies it.
// 4. Every transaction listed here lists this connection, and every binding names it (IBLinks).
#pragma once

#include "db/IBBase.h"
#include "db/IBLinks.h"
#include "db/IBStrings.h"
#include "db/IBTimer.h"
#include "db/IBTransaction.h"
#include "db/IBStatus.h"
#include "db/IBTrace.h"

#include <ibase.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSchema;

class TIBDatabase {
public:
  // Requires the client library (client error 1). LoginPrompt true, SQLDialect 3.
  TIBDatabase();
  // The idle timer stops; a connected connection is closed forced; every binding hears
  // DatabaseFree; every link is cleared on both sides.
  virtual ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  bool Connected() const { return GetConnected(); }
  // true: BeforeConnect, connect, clients told, AfterConnect (nothing when connected already).
  // false: CloseConnection.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // BeforeDisconnect, clients told, disconnect, AfterDisconnect; nothing when not connected.
  void CloseConnection();
  // Closes whatever fails on the way: used on destruction and by the idle timer.
  void ForceClose();

  const std::string& DatabaseName() const { return databaseName_; }
  // Client error 16 while connected (unless the name is unchanged); empties the schema cache.
  void SetDatabaseName(const std::string& name);
  // Changing the lines while connected raises client error 16 and leaves them.
  TStringList& Params() { return params_; }
  const TStringList& Params() const { return params_; }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
  TIBTransaction* DefaultTransaction() const { return defaultTransaction_; }
  void SetDefaultTransaction(TIBTransaction* transaction);
  int IdleTimer() const { return idleTimer_; }
  void SetIdleTimer(int ms);
  // How long, in seconds, an attach waits for the server to take up the connection; sent as
  // connect_timeout after the Params lines. 0: the client library's own wait (180 s unless
  // its configuration says otherwise). A negative value is client error 20.
  int ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int seconds);
  int SQLDialect() const { return sqlDialect_; }
  void SetSQLDialect(int dialect);
  int DBSQLDialect() const { return dbSqlDialect_; }
  TTraceFlags TraceFlags() const { return traceFlags_; }
  void SetTraceFlags(TTraceFlags flags) { traceFlags_ = flags; }
  bool AllowStreamedConnected() const { return allowStreamedConnected_; }
  void SetAllowStreamedConnected(bool allow) { allowStreamedConnected_ = allow; }

  using TNotify = std::function<void(TIBDatabase& sender)>;
  TNotify BeforeConnect;
  TNotify AfterConnect;
  TNotify BeforeDisconnect;
  TNotify AfterDisconnect;
  TNotify OnIdleTimer;
  TNotify OnDialectDowngradeWarning;
  // With LoginPrompt: receives the lines "user_name=..." and "password=..." taken from Params,
  // may change them, and returns false to cancel (client error 10). Without a handler a
  // prompted login counts as cancelled: this layer has no login dialog of its own.
  std::function<bool(TIBDatabase& sender, TStringList& login)> OnLogin;

  isc_db_handle DatabaseHandle() const { return handle_; }
  isc_db_handle* DatabaseHandleAddress() { return &handle_; }
  bool HandleIsShared() const { return handleIsShared_; }
  // Takes over an attachment made elsewhere; it is never detached here.
  void SetHandle(isc_db_handle handle);

  // Clears CanTimeout, then CallClient.
  ISC_STATUS CallClient(ISC_STATUS result, bool raise);
  bool CanTimeout() const { return canTimeout_; }
  // A client call was made for this connection: the idle timer waits a full interval again.
  void NoteClientCall() { canTimeout_ = false; }

  // Transactions, listed here and listing this connection (IBLinks). Add returns the slot,
  // the one it has when already listed.
  int AddTransaction(TIBTransaction* transaction) { return transactions_.Link(transaction); }
  void RemoveTransaction(int slot) { transactions_.Unlink(slot); }
  void RemoveTransactions() { transactions_.UnlinkAll(); }
  int FindTransaction(const TIBTransaction* transaction) const { return transactions_.Find(transaction); }
  int TransactionCount() const { return transactions_.Count(); }  // non-empty slots
  const std::vector<TIBTransaction*>& Transactions() const { return transactions_.Slots().Items(); }
  // DefaultTransaction, else the first listed transaction whose default database is this
  // connection (never the internal one), else none.
  TIBTransaction* FindDefaultTransaction() const;
  TIBTransaction& InternalTransaction() { return *internalTransaction_; }

  // Bindings (normally through TIBBase::SetDatabase), with the same rule. A binding owned by a
  // query dataset also registers the dataset as a client while it is listed.
  int AddSqlObject(TIBBase* binding) { return sqlObjects_.Link(binding); }
  void RemoveSqlObject(int slot) { sqlObjects_.Unlink(slot); }
  void RemoveSqlObjects() { sqlObjects_.UnlinkAll(); }
  int SqlObjectCount() const { return sqlObjects_.Count(); }
  const std::vector<TIBBase*>& SqlObjects() const { return sqlObjects_.Slots().Items(); }

  // The connection's ends of its links, for the transactions' and the bindings' own ends.
  TLinkEnd<TIBTransaction>& TransactionLinks() { return transactions_; }
  TLinkEnd<TIBBase>& BindingLinks() { return sqlObjects_; }

  // Clients told about connect and disconnect: a handler each (may be empty); dataset
  // clients also get their connection-changed event.
  using TConnectChange = std::function<void(bool connecting)>;
  void RegisterClient(const void* client, TConnectChange handler = {});
  void UnRegisterClient(const void* client);
  int ClientCount() const { return static_cast<int>(clients_.size()); }
  int DataSetCount() const;

  // Column facts from the schema cache.
  bool IsComputedField(const std::string& relation, const std::string& column);
  bool HasDefaultValue(const std::string& relation, const std::string& column);
  TSchema& Schema() { return *schema_; }

  // While a window's stored layout is read, Connected is only remembered; Loaded applies it
  // (when AllowStreamedConnected) and starts the transactions whose Active was remembered.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  bool Loading() const { return loading_; }
  bool StreamedConnected() const { return streamedConnected_; }
  // Connects now with the Connected value remembered while loading (a transaction starting
  // over this connection asks for it).
  void ConnectStreamed();

  TIBTimer& Timer() { return timer_; }

protected:
  virtual void DoConnect();
  virtual void DoDisconnect();
  virtual bool GetConnected() const { return handle_ != 0; }

private:
  struct Client {
    const void* client;
    TConnectChange handler;
    TIBBindingOwner* dataSet;
  };

  void ParamsChanging();
  void CloseInternal(bool force);
  int ReadServerDialect();
  void SendConnectEvent(bool connecting);
  void IdleTick();

  isc_db_handle handle_ = 0;
  bool handleIsShared_ = false;
  std::string databaseName_;
  TStringList params_;
  bool paramsChanged_ = true;
  std::string dpb_;
  bool loginPrompt_ = true;
  TIBTransaction* defaultTransaction_ = nullptr;
  int idleTimer_ = 0;
  int connectTimeout_ = 0;
  int sqlDialect_ = 3;
  int dbSqlDialect_ = 3;
  TTraceFlags traceFlags_ = 0;
  bool allowStreamedConnected_ = true;
  bool loading_ = false;
  bool streamedConnected_ = false;
  bool canTimeout_ = false;
  TLinks<TIBDatabase, TIBTransaction> transactions_;
  TLinks<TIBDatabase, TIBBase> sqlObjects_;
  std::vector<Client> clients_;
  TIBTimer timer_;
  std::unique_ptr<TIBTransaction> internalTransaction_;
  std::unique_ptr<TSchema> schema_;
};
