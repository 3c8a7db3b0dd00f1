// The binding of a statement or dataset to its connection and transaction.
#include "db/IBBase.h"

#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"

// The default takes the owner's database straight into the binding, which then also takes that
// connection's default transaction if it has none.
void TIBBindingOwner::SetOwnerDatabase(TIBBase& binding, TIBDatabase* database) { binding.SetDatabase(database); }

// Each link is given a way to reach the peer's list end, so that setting the link also adds the
// binding to, or removes it from, that connection's or transaction's list of bindings.
TIBBase::TIBBase(TIBBindingOwner* owner)
    : owner_(owner),
      database_(*this, [](TIBDatabase& db) -> TLinkEnd<TIBBase>& { return db.BindingLinks(); }),
      transaction_(*this, [](TIBTransaction& t) -> TLinkEnd<TIBBase>& { return t.BindingLinks(); }) {}

// Clearing both links removes the binding from both lists, so neither the connection nor the
// transaction is left holding it after destruction.
TIBBase::~TIBBase() {
  database_.Set(nullptr);
  transaction_.Set(nullptr);
}

// The equality check ends the mutual recursion: SetDatabase calls SetTransaction with the default,
// and because a database is already set, SetTransaction does not call back. A null default hits
// the check at once.
void TIBBase::SetDatabase(TIBDatabase* database) {
  if (database == database_.Get()) return;
  database_.Set(database);
  if (database && !transaction_.Get()) SetTransaction(database->FindDefaultTransaction());
}

void TIBBase::SetTransaction(TIBTransaction* transaction) {
  if (transaction == transaction_.Get()) return;
  transaction_.Set(transaction);
  if (transaction && !database_.Get()) SetDatabase(transaction->FindDefaultDatabase());
}

isc_db_handle* TIBBase::DBHandle() {
  CheckDatabase();
  return database_.Get()->DatabaseHandleAddress();
}

isc_tr_handle* TIBBase::TRHandle() {
  CheckTransaction();
  return transaction_.Get()->TransactionHandleAddress();
}

void TIBBase::CheckDatabase() {
  // The null check must come first, since the second line dereferences the link.
  if (!database_.Get()) RaiseClientError(ceDatabaseNotAssigned);
  if (!database_.Get()->Connected()) RaiseClientError(ceDatabaseClosed);
}

void TIBBase::CheckTransaction() {
  if (!transaction_.Get()) RaiseClientError(ceTransactionNotAssigned);
  if (!transaction_.Get()->Active()) RaiseClientError(ceNotInTransaction);
}

void TIBBase::Notify(const THandler& handler) {
  if (handler) handler(*this);
}

void TIBBase::DoBeforeDatabaseDisconnect() { Notify(BeforeDatabaseDisconnect); }

void TIBBase::DoAfterDatabaseDisconnect() { Notify(AfterDatabaseDisconnect); }

void TIBBase::DoDatabaseFree() {
  // The handler runs while both links are still set, so it can still see Database(); the
  // transaction is dropped as well.
  Notify(DatabaseFree);
  SetDatabase(nullptr);
  SetTransaction(nullptr);
}

void TIBBase::DoBeforeTransactionEnd() { Notify(BeforeTransactionEnd); }

void TIBBase::DoAfterTransactionEnd() { Notify(AfterTransactionEnd); }

void TIBBase::DoTransactionFree() {
  // Only the transaction is dropped; the connection stays bound.
  Notify(TransactionFree);
  SetTransaction(nullptr);
}
