// The transaction: parameter block, start over every listed connection, the ends with their
// notifications, auto-stop, idle timer and the list of connections.
#include "db/IBTransaction.h"

#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBParamBlock.h"

#include <cstdint>

namespace {

// One connection in a start request, as the client library reads it.
struct TransactionBlock {
  isc_db_handle* database;
  std::int32_t tpbLength;
  const char* tpb;
};

}  // namespace

// Each link list gets a function that returns the other side's end, so linking here also lists
// this transaction on the connection or binding.
TIBTransaction::TIBTransaction()
    : databases_(*this, [](TIBDatabase& db) -> TLinkEnd<TIBTransaction>& { return db.TransactionLinks(); }),
      sqlObjects_(*this, [](TIBBase& binding) -> TLinkEnd<TIBTransaction>& { return binding.TransactionLink(); }) {
  RequireClientLibrary();
  // A connection leaving the list stops being the default, so defaultDatabase_ does not point at a
  // connection that has left.
  databases_.OnUnlink = [this](TIBDatabase& db) {
    if (defaultDatabase_ == &db) defaultDatabase_ = nullptr;
  };
  params_.OnChanging = [this] { ParamsChanging(); };
  // Any change marks the parameter block stale; StartWork rebuilds it only then.
  params_.OnChange = [this] { paramsChanged_ = true; };
  PrepareIdleTimer(timer_, [this] { IdleTick(); });
}

TIBTransaction::~TIBTransaction() {
  // Stopped first so no idle tick can end the transaction while it is being torn down.
  timer_.SetEnabled(false);
  try {
    if (Active()) EndForced();
  } catch (...) {
    // Nothing may escape a destructor; a forced end already drops the handle.
  }
  // Bindings hear TransactionFree before the links are cleared, while they still name this
  // transaction.
  ForEachSlot(sqlObjects_.Slots(), true, [](TIBBase* binding) { binding->DoTransactionFree(); });
  RemoveSqlObjects();
  RemoveDatabases();
}

void TIBTransaction::ParamsChanging() {
  if (Active()) RaiseClientError(ceInTransaction);
}

void TIBTransaction::SetActive(bool active) {
  if (loading_) {
    streamedActive_ = active;
    return;
  }
  if (active && !Active())
    StartWork();
  else if (!active && Active())
    RollbackWork();
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  TIBDatabase* old = defaultDatabase_;
  // The old connection's list loses this transaction even when the new default is null; picking
  // the same connection again changes no list.
  if (old && old != database) {
    const int slot = old->FindTransaction(this);
    if (slot >= 0) old->RemoveTransaction(slot);
  }
  if (database && database != old) {
    database->AddTransaction(this);
    // Only bindings with no connection of their own take the new default, through their owner when
    // they have one.
    ForEachSlot(sqlObjects_.Slots(), false, [database](TIBBase* binding) {
      if (binding->Database()) return;
      if (TIBBindingOwner* owner = binding->Owner())
        owner->SetOwnerDatabase(*binding, database);
      else
        binding->SetDatabase(database);
    });
  }
  defaultDatabase_ = database;
}

void TIBTransaction::SetIdleTimer(int ms) {
  SetIdleInterval(timer_, ms);
  // Stored only after SetIdleInterval accepts ms, so a negative value leaves IdleTimer as it was.
  idleTimer_ = ms;
}

void TIBTransaction::SetDefaultAction(TTransactionAction action) {
  if (action == TARollbackRetaining && ClientLibraryVersion() < 6)
    RaiseClientError(ceVersion6Function, {"isc_rollback_retaining"});
  defaultAction_ = action;
}

void TIBTransaction::SetHandle(isc_tr_handle handle) {
  if (Active()) RaiseClientError(ceInTransaction);
  handle_ = handle;
  // A nonzero handle is marked shared; 0 leaves the transaction inactive and unshared.
  handleIsShared_ = handle != 0;
}

void TIBTransaction::StartWork() {
  if (Active()) RaiseClientError(ceInTransaction);
  if (DatabaseCount() == 0) RaiseClientError(ceNoDatabasesInTransaction);
  // Closed connections open from their stored value, so one stored as connected opens here, while
  // a closed one stored as not connected is a client error.
  ForEachSlot(databases_.Slots(), false, [](TIBDatabase* db) {
    if (db->Connected()) return;
    if (!db->StreamedConnected()) RaiseClientError(ceDatabaseClosed);
    db->ConnectStreamed();
  });
  if (paramsChanged_) {
    // Cleared only after a successful build, so a refused line is refused again next time.
    tpb_ = BuildTransactionParamBlock(params_);
    paramsChanged_ = false;
  }

  std::vector<TransactionBlock> blocks;
  // Empty slots are skipped; every connection gets the same parameter block.
  for (TIBDatabase* db : Databases())
    if (db) blocks.push_back({db->DatabaseHandleAddress(), static_cast<std::int32_t>(tpb_.size()), tpb_.data()});

  if (CallClient(ClientApi().isc_start_multiple(StatusVector(), &handle_, static_cast<short>(blocks.size()),
                                                blocks.data()),
                 false) > 0) {
    // Reset so that a failed start leaves Active false.
    handle_ = 0;
    RaiseServerError();
  }
  handleIsShared_ = false;
  if (TIBDatabase* db = FindDefaultDatabase()) TraceNotify(db->TraceFlags(), tfTransact, "[Start transaction]");
}

void TIBTransaction::EndTransaction(TTransactionAction action, bool force) {
  if (!Active()) RaiseClientError(ceNotInTransaction);
  const TClientApi& api = ClientApi();
  switch (action) {
    case TARollback:
    case TACommit: {
      // A shared handle may end only by DefaultAction; for example CommitWork with DefaultAction
      // TARollback is refused unless forced.
      if (handleIsShared_ && action != defaultAction_ && !force) RaiseClientError(ceCantEndSharedTransaction);
      // A forced end must end: a binding that fails to close does not keep the handle alive.
      ForEachSlot(sqlObjects_.Slots(), force, [](TIBBase* binding) { binding->DoBeforeTransactionEnd(); });
      // Checked again after the bindings ran; a handle already 0 is not ended twice.
      if (Active()) {
        if (handleIsShared_) {
          handle_ = 0;
          handleIsShared_ = false;
        } else {
          const ISC_STATUS r = CallClient(action == TACommit ? api.isc_commit_transaction(StatusVector(), &handle_)
                                                             : api.isc_rollback_transaction(StatusVector(), &handle_),
                                          false);
          if (force) {
            // A failed forced commit is rolled back, its result ignored, and the handle dropped
            // either way.
            if (r > 0) api.isc_rollback_transaction(StatusVector(), &handle_);
            handle_ = 0;
          } else if (r > 0) {
            // The handle stays: the transaction is still active and can be rolled back.
            RaiseServerError();
          }
        }
      }
      ForEachSlot(sqlObjects_.Slots(), force, [](TIBBase* binding) { binding->DoAfterTransactionEnd(); });
      break;
    }
    case TACommitRetaining:
      // Retaining ends keep the handle, raise on failure and do not notify the bindings.
      CallClient(api.isc_commit_retaining(StatusVector(), &handle_), true);
      break;
    case TARollbackRetaining:
      CallClient(api.isc_rollback_retaining(StatusVector(), &handle_), true);
      break;
  }
  if (TIBDatabase* db = FindDefaultDatabase()) TraceNotify(db->TraceFlags(), tfTransact, "[End transaction]");
}

void TIBTransaction::EndForced() {
  EndTransaction(defaultAction_ == TACommit || defaultAction_ == TACommitRetaining ? TACommit : TARollback, true);
}

void TIBTransaction::CheckAutoStop() {
  if (autoStopAction_ == saNone || !Active()) return;
  // Any bound dataset still open keeps the transaction running.
  for (TIBBase* binding : SqlObjects()) {
    if (!binding) continue;
    TIBBindingOwner* owner = binding->Owner();
    if (owner && owner->IsDataSet() && owner->DataSetActive()) return;
  }
  switch (autoStopAction_) {
    case saRollback: EndTransaction(TARollback, false); break;
    case saCommit: EndTransaction(TACommit, false); break;
    case saRollbackRetaining: EndTransaction(TARollbackRetaining, false); break;
    case saCommitRetaining: EndTransaction(TACommitRetaining, false); break;
    case saNone: break;
  }
}

void TIBTransaction::IdleTick() {
  // Every client call clears canTimeout_ and each tick sets it, so the transaction ends only after
  // a whole tick period with no call; with 1000 ms and a call at 300 ms, the tick at 1000 ms sets
  // the flag again and the one at 2000 ms ends it.
  if (Active() && canTimeout_) {
    // Forced with DefaultAction: a retaining default does a retaining end, which keeps the
    // transaction active.
    EndTransaction(defaultAction_, true);
    if (OnIdleTimer) OnIdleTimer(*this);
  }
  canTimeout_ = true;
}

ISC_STATUS TIBTransaction::CallClient(ISC_STATUS result, bool raise) {
  canTimeout_ = false;
  for (TIBDatabase* db : Databases())
    if (db) db->NoteClientCall();
  return ::CallClient(result, raise);
}

TIBDatabase* TIBTransaction::FindDefaultDatabase() const {
  if (defaultDatabase_) return defaultDatabase_;
  for (TIBDatabase* db : Databases())
    if (db && db->DefaultTransaction() == this) return db;
  return nullptr;
}

void TIBTransaction::Loaded() {
  loading_ = false;
  if (!streamedActive_) return;
  // Started here when every connection is open or will open from its stored value;
  // otherwise the connection's own Loaded starts it.
  for (TIBDatabase* db : Databases()) {
    if (db && !db->Connected() && (db->Loading() || !db->StreamedConnected() || !db->AllowStreamedConnected()))
      return;
  }
  // Cleared before starting so the remembered value is applied once even if StartWork raises.
  streamedActive_ = false;
  if (!Active()) StartWork();
}

void TIBTransaction::ApplyStreamedActive() {
  // Does nothing until this transaction's own Loaded has run.
  if (!streamedActive_ || loading_) return;
  streamedActive_ = false;
  if (!Active()) StartWork();
}
