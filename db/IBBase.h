// TIBBase: the binding through which a statement or a query dataset belongs to one connection
// and one transaction and hears about their ends (disconnect, commit or rollback, and their
// destruction). The owner of the binding offers the connection and the transaction what they
// need to know of it through TIBBindingOwner.
#pragma once

#include "db/IBLinks.h"

#include <ibase.h>

#include <functional>

class TIBDatabase;
class TIBTransaction;
class TIBBase;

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
  TIBDatabase* Database() const { return database_.Get(); }
  TIBTransaction* Transaction() const { return transaction_.Get(); }
  // The binding's slot in the connection's / the transaction's list; -1 without one.
  int DatabaseSlot() const { return database_.PeerSlot(); }
  int TransactionSlot() const { return transaction_.PeerSlot(); }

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

  // The binding's ends of its links, for the connection's and the transaction's lists.
  TLinkEnd<TIBDatabase>& DatabaseLink() { return database_; }
  TLinkEnd<TIBTransaction>& TransactionLink() { return transaction_; }

private:
  void Notify(const THandler& handler);

  TIBBindingOwner* owner_;
  TLink<TIBBase, TIBDatabase> database_;
  TLink<TIBBase, TIBTransaction> transaction_;
};
