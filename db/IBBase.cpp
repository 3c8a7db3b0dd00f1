// The binding of a statement or dataset to its connection and transaction.
#include "db/IBBase.h"

#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"

void TIBBindingOwner::SetOwnerDatabase(TIBBase& binding, TIBDatabase* database) { binding.SetDatabase(database); }

TIBBase::TIBBase(TIBBindingOwner* owner) : owner_(owner) {}

TIBBase::~TIBBase() {
  LeaveDatabase();
  LeaveTransaction();
}

void TIBBase::LeaveDatabase() {
  if (database_) database_->RemoveSqlObject(databaseSlot_);
  database_ = nullptr;
  databaseSlot_ = -1;
}

void TIBBase::LeaveTransaction() {
  if (transaction_) transaction_->RemoveSqlObject(transactionSlot_);
  transaction_ = nullptr;
  transactionSlot_ = -1;
}

void TIBBase::SetDatabase(TIBDatabase* database) {
  if (database == database_) return;
  LeaveDatabase();
  if (!database) return;
  database_ = database;
  databaseSlot_ = database->AddSqlObject(this);
  if (!transaction_) SetTransaction(database->FindDefaultTransaction());
}

void TIBBase::SetTransaction(TIBTransaction* transaction) {
  if (transaction == transaction_) return;
  LeaveTransaction();
  if (!transaction) return;
  transaction_ = transaction;
  transactionSlot_ = transaction->AddSqlObject(this);
  if (!database_) SetDatabase(transaction->FindDefaultDatabase());
}

isc_db_handle* TIBBase::DBHandle() {
  CheckDatabase();
  return database_->DatabaseHandleAddress();
}

isc_tr_handle* TIBBase::TRHandle() {
  CheckTransaction();
  return transaction_->TransactionHandleAddress();
}

void TIBBase::CheckDatabase() {
  if (!database_) RaiseClientError(ceDatabaseNotAssigned);
  if (!database_->Connected()) RaiseClientError(ceDatabaseClosed);
}

void TIBBase::CheckTransaction() {
  if (!transaction_) RaiseClientError(ceTransactionNotAssigned);
  if (!transaction_->Active()) RaiseClientError(ceNotInTransaction);
}

void TIBBase::DoBeforeDatabaseDisconnect() {
  if (BeforeDatabaseDisconnect) BeforeDatabaseDisconnect(*this);
}

void TIBBase::DoAfterDatabaseDisconnect() {
  if (AfterDatabaseDisconnect) AfterDatabaseDisconnect(*this);
}

void TIBBase::DoDatabaseFree() {
  if (DatabaseFree) DatabaseFree(*this);
  SetDatabase(nullptr);
  SetTransaction(nullptr);
}

void TIBBase::DoBeforeTransactionEnd() {
  if (BeforeTransactionEnd) BeforeTransactionEnd(*this);
}

void TIBBase::DoAfterTransactionEnd() {
  if (AfterTransactionEnd) AfterTransactionEnd(*this);
}

void TIBBase::DoTransactionFree() {
  if (TransactionFree) TransactionFree(*this);
  SetTransaction(nullptr);
}
