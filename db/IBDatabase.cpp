// The connection: parameter block, attach, dialect, the ordered close, the lists of
// transactions and bindings, clients, and the idle timer.
#include "db/IBDatabase.h"

#include "db/IBErrorCodes.h"
#include "db/IBInfoReply.h"
#include "db/IBIntf.h"
#include "db/IBParamBlock.h"
#include "db/IBSchema.h"

namespace {

// DoConnect refuses a longer name with ceNameTooLong before any client call, so the later cast of
// the name's length to short never wraps.
constexpr std::size_t MaxDatabaseNameLength = 32767;

// The line "name=value" of login set to value: replaced where it stands, else added.
void SetLoginLine(TStringList& lines, const std::string& name, const std::string& value) {
  // IndexOfName matches the part before '='; a negative result means no such line, so the value is
  // appended instead of replacing one.
  const int i = lines.IndexOfName(name);
  if (i >= 0)
    lines.Set(i, name + "=" + value);
  else
    lines.Add(name + "=" + value);
}

}  // namespace

// Each link list gets this connection and a function that picks the other side's end of the link,
// so a link made from either side is recorded on both.
TIBDatabase::TIBDatabase()
    : transactions_(*this, [](TIBTransaction& t) -> TLinkEnd<TIBDatabase>& { return t.DatabaseLinks(); }),
      sqlObjects_(*this, [](TIBBase& binding) -> TLinkEnd<TIBDatabase>& { return binding.DatabaseLink(); }) {
  // Runs before any member is wired, so no connection exists without the client library (client
  // error 1 in the header).
  RequireClientLibrary();
  // A default transaction that leaves the list is forgotten, so defaultTransaction_ never names a
  // transaction that is no longer listed.
  transactions_.OnUnlink = [this](TIBTransaction& t) {
    if (defaultTransaction_ == &t) defaultTransaction_ = nullptr;
  };
  // The UnRegisterClient call first drops any earlier entry for the same owner, so a dataset
  // owning several bindings has one client entry; its dataSet field is what DataSetCount counts
  // and what SendConnectEvent calls ConnectChange on.
  sqlObjects_.OnLink = [this](TIBBase& binding) {
    if (TIBBindingOwner* owner = binding.Owner(); owner && owner->IsDataSet()) {
      UnRegisterClient(owner);
      clients_.push_back({owner, {}, owner});
    }
  };
  sqlObjects_.OnUnlink = [this](TIBBase& binding) {
    if (TIBBindingOwner* owner = binding.Owner(); owner && owner->IsDataSet()) UnRegisterClient(owner);
  };
  // ParamsChanging raises while connected, which stops the change; OnChange only marks the cached
  // block stale so the next DoConnect rebuilds it.
  params_.OnChanging = [this] { ParamsChanging(); };
  params_.OnChange = [this] { paramsChanged_ = true; };
  // Its default database is this connection, and FindDefaultTransaction skips it so that it never
  // serves users' statements.
  internalTransaction_ = std::make_unique<TIBTransaction>();
  internalTransaction_->SetDefaultDatabase(this);
  PrepareIdleTimer(timer_, [this] { IdleTick(); });
  schema_ = std::make_unique<TSchema>(*this);
}

// The timer is disabled first so IdleTick cannot run during teardown; the forced close runs while
// transactions and bindings are still listed, so they end and close before their links are
// cleared.
TIBDatabase::~TIBDatabase() {
  timer_.SetEnabled(false);
  try {
    if (Connected()) ForceClose();
  } catch (...) {
    // Nothing may escape a destructor; ForceClose already swallows what it can.
  }
  schema_.reset();
  // Bindings hear DoDatabaseFree while their links still name this connection; only then are both
  // lists emptied.
  ForEachSlot(sqlObjects_.Slots(), true, [](TIBBase* binding) { binding->DoDatabaseFree(); });
  RemoveSqlObjects();
  RemoveTransactions();
  clients_.clear();
  // Released last because its default database is this connection.
  internalTransaction_.reset();
}

void TIBDatabase::ParamsChanging() {
  if (Connected()) RaiseClientError(ceDatabaseOpen);
}

void TIBDatabase::SetConnected(bool connected) {
  // While loading, the value is only remembered; Loaded or ConnectStreamed applies it later.
  if (loading_) {
    streamedConnected_ = connected;
    return;
  }
  if (!connected) {
    CloseConnection();
    return;
  }
  // An already-connected connection returns here, so BeforeConnect and AfterConnect never fire
  // twice.
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(*this);
  DoConnect();
  SendConnectEvent(true);
  if (AfterConnect) AfterConnect(*this);
}

// Clients are told before DoDisconnect, while the handle is still valid; if DoDisconnect raises,
// AfterDisconnect is skipped and the connection stays attached.
void TIBDatabase::CloseConnection() {
  if (!Connected()) return;
  if (BeforeDisconnect) BeforeDisconnect(*this);
  SendConnectEvent(false);
  DoDisconnect();
  if (AfterDisconnect) AfterDisconnect(*this);
}

// Unlike CloseConnection, clients are not told, and CloseInternal(true) ignores a failed detach so
// the handle is always forgotten.
void TIBDatabase::ForceClose() {
  if (!Connected()) return;
  if (BeforeDisconnect) BeforeDisconnect(*this);
  CloseInternal(true);
  if (AfterDisconnect) AfterDisconnect(*this);
}

void TIBDatabase::SendConnectEvent(bool connecting) {
  // A client may unregister while it is told; work on a copy.
  const std::vector<Client> clients = clients_;
  for (const Client& c : clients) {
    if (c.handler) c.handler(connecting);
    if (c.dataSet) c.dataSet->ConnectChange(connecting);
  }
}

void TIBDatabase::DoConnect() {
  if (Connected()) RaiseClientError(ceDatabaseOpen);
  if (databaseName_.empty()) RaiseClientError(ceDatabaseNameMissing);
  // isc_attach_database takes the name's length as a signed 16-bit number.
  if (databaseName_.size() > MaxDatabaseNameLength)
    RaiseClientError(ceNameTooLong, {static_cast<long long>(MaxDatabaseNameLength)});

  std::string loginBlock;
  // Points at the cached dpb_ unless a login block or a timed copy replaces it; neither of those
  // writes to dpb_.
  const std::string* block = &dpb_;
  if (loginPrompt_) {
    // The prompt starts from the user name and password currently in Params.
    TStringList login{"user_name=" + params_.Values("user_name"), "password=" + params_.Values("password")};
    if (!OnLogin || !OnLogin(*this, login)) RaiseClientError(ceOperationCancelled);
    // The login's password is sent with this attach only and never stored in Params.
    TStringList effective(params_);
    SetLoginLine(effective, "user_name", login.Values("user_name"));
    SetLoginLine(effective, "password", login.Values("password"));
    // Built again on every prompted attach and kept out of dpb_ and paramsChanged_, so a later
    // attach without the prompt sends only what Params holds.
    loginBlock = BuildDatabaseParamBlock(effective);
    block = &loginBlock;
  } else if (paramsChanged_) {
    // Cleared only after a successful build, so a refused line is refused again next time
    // and a stale block is never sent.
    dpb_ = BuildDatabaseParamBlock(params_);
    paramsChanged_ = false;
  }

  std::string timedBlock;
  if (connectTimeout_ > 0) {
    // The item is appended to a copy, bounded by MaxDatabaseParamBlockLength; with ConnectTimeout
    // 30 the copy carries 30 and dpb_ stays unchanged, so a timeout change needs no rebuild.
    timedBlock = WithNumberItem(*block, isc_dpb_connect_timeout, connectTimeout_, MaxDatabaseParamBlockLength);
    block = &timedBlock;
  }

  const TClientApi& api = ClientApi();
  if (CallClient(api.isc_attach_database(StatusVector(), static_cast<short>(databaseName_.size()),
                                         databaseName_.c_str(), &handle_, static_cast<short>(block->size()),
                                         block->data()),
                 false) > 0) {
    // Connected() is exactly handle_ != 0, so a failed attach must not leave a value behind; the
    // timeout is passed on for the error text.
    handle_ = 0;
    RaiseServerError(StatusCodes(std::chrono::seconds(connectTimeout_)));
  }
  // A handle from this attach belongs to this connection, so CloseInternal detaches it.
  handleIsShared_ = false;

  try {
    dbSqlDialect_ = ReadServerDialect();
  } catch (...) {
    // Connected means attached: a connection that cannot learn its dialect detaches again
    // rather than stay open without its after-connect steps. The error is already composed.
    ISC_STATUS_ARRAY ignored;
    ClientApi().isc_detach_database(ignored, &handle_);
    handle_ = 0;
    throw;
  }
  // Example: SQLDialect 3 on a dialect-1 database becomes 1 and the warning fires; a higher server
  // dialect leaves SQLDialect as set.
  if (dbSqlDialect_ < sqlDialect_) {
    sqlDialect_ = dbSqlDialect_;
    if (OnDialectDowngradeWarning) OnDialectDowngradeWarning(*this);
  }
  TraceNotify(traceFlags_, tfConnect, "[Connect] " + databaseName_);
}

// CallClient raises on failure, which DoConnect catches to detach; when the reply holds no dialect
// item, 1 is assumed.
int TIBDatabase::ReadServerDialect() {
  const char request[] = {isc_info_db_sql_dialect};
  char reply[512] = {};
  CallClient(ClientApi().isc_database_info(StatusVector(), &handle_, 1, request, sizeof reply, reply), true);
  return ReadDialectReply(std::string_view(reply, sizeof reply)).value_or(1);
}

void TIBDatabase::DoDisconnect() {
  if (Connected()) CloseInternal(false);
  // Reset to 1 on every disconnect, whether or not a handle was open.
  dbSqlDialect_ = 1;
}

// Order: transactions end, bindings prepare, the handle is detached, bindings finish; transactions
// end before the detach so none is left running on it.
void TIBDatabase::CloseInternal(bool force) {
  if (!Connected()) RaiseClientError(ceDatabaseClosed);

  ForEachSlot(transactions_.Slots(), force, [](TIBTransaction* t) {
    if (t->Active()) t->EndForced();
  });
  ForEachSlot(sqlObjects_.Slots(), force, [](TIBBase* binding) { binding->DoBeforeDatabaseDisconnect(); });

  if (!handleIsShared_) {
    const ISC_STATUS r = CallClient(ClientApi().isc_detach_database(StatusVector(), &handle_), false);
    // A non-forced failure raises before handle_ is cleared, so the connection stays attached
    // although its transactions have already ended.
    if (r > 0 && !force) RaiseServerError();
  }
  handle_ = 0;
  handleIsShared_ = false;
  TraceNotify(traceFlags_, tfConnect, "[Disconnect] " + databaseName_);

  ForEachSlot(sqlObjects_.Slots(), force, [](TIBBase* binding) { binding->DoAfterDatabaseDisconnect(); });
}

void TIBDatabase::SetHandle(isc_db_handle handle) {
  if (Connected()) RaiseClientError(ceDatabaseOpen);
  handle_ = handle;
  // A non-zero handle is marked shared, so CloseInternal will only forget it; a zero handle skips
  // the dialect read.
  handleIsShared_ = handle != 0;
  if (handle_ != 0) dbSqlDialect_ = ReadServerDialect();
}

void TIBDatabase::SetDatabaseName(const std::string& name) {
  // Setting the unchanged name is allowed while connected; a new name empties the schema cache,
  // whose facts belong to the old database.
  if (name == databaseName_) return;
  if (Connected()) RaiseClientError(ceDatabaseOpen);
  databaseName_ = name;
  schema_->FreeNodes();
}

void TIBDatabase::SetSQLDialect(int dialect) {
  // Example: connected to a dialect-1 database, SetSQLDialect(3) raises; while disconnected any
  // value of at least 1 is taken and DoConnect may lower it.
  if (dialect < 1 || (Connected() && dialect > dbSqlDialect_)) RaiseClientError(ceInvalidSQLDialect);
  sqlDialect_ = dialect;
}

void TIBDatabase::SetIdleTimer(int ms) {
  SetIdleInterval(timer_, ms);
  idleTimer_ = ms;
}

void TIBDatabase::SetConnectTimeout(int seconds) {
  if (seconds < 0) RaiseClientError(ceTimeoutNegative);
  connectTimeout_ = seconds;
}

// Every client call clears canTimeout_; a tick that finds it clear only sets it, and the next tick
// with no call in between force-closes. With 1000 ms and a call at 0.2 s, the tick at 1 s arms and
// the one at 2 s closes.
void TIBDatabase::IdleTick() {
  if (!Connected()) return;
  if (canTimeout_) {
    ForceClose();
    if (OnIdleTimer) OnIdleTimer(*this);
  } else {
    canTimeout_ = true;
  }
}

ISC_STATUS TIBDatabase::CallClient(ISC_STATUS result, bool raise) {
  NoteClientCall();
  return ::CallClient(result, raise);
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* transaction) {
  TIBTransaction* old = defaultTransaction_;
  // The old default transaction stays listed when its own default database is this connection;
  // otherwise it is unlinked.
  if (old && old != transaction) {
    const int slot = FindTransaction(old);
    if (slot >= 0 && old->DefaultDatabase() != this) RemoveTransaction(slot);
  }
  // Link returns the existing slot for a transaction already listed, so no duplicate appears.
  if (transaction && transaction != old) AddTransaction(transaction);
  defaultTransaction_ = transaction;
}

TIBTransaction* TIBDatabase::FindDefaultTransaction() const {
  if (defaultTransaction_) return defaultTransaction_;
  for (TIBTransaction* t : Transactions())
    if (t && t->DefaultDatabase() == this && t != internalTransaction_.get()) return t;
  return nullptr;
}

void TIBDatabase::RegisterClient(const void* client, TConnectChange handler) {
  for (Client& c : clients_) {
    // Registering the same client again replaces its handler and keeps its dataSet field.
    if (c.client == client) {
      c.handler = std::move(handler);
      return;
    }
  }
  clients_.push_back({client, std::move(handler), nullptr});
}

void TIBDatabase::UnRegisterClient(const void* client) {
  // Removes every entry with this pointer, including a dataset entry made by a binding link.
  std::erase_if(clients_, [client](const Client& c) { return c.client == client; });
}

int TIBDatabase::DataSetCount() const {
  int n = 0;
  for (const Client& c : clients_)
    if (c.dataSet) ++n;
  return n;
}

bool TIBDatabase::IsComputedField(const std::string& relation, const std::string& column) {
  return schema_->IsComputedField(relation, column);
}

bool TIBDatabase::HasDefaultValue(const std::string& relation, const std::string& column) {
  return schema_->HasDefaultValue(relation, column);
}

void TIBDatabase::ConnectStreamed() {
  // loading_ is cleared for the call so SetConnected really connects, and restored on success and
  // on failure alike.
  streamedConnected_ = false;
  const bool loading = loading_;
  loading_ = false;
  try {
    SetConnected(true);
  } catch (...) {
    loading_ = loading;
    throw;
  }
  loading_ = loading;
}

void TIBDatabase::Loaded() {
  loading_ = false;
  if (!streamedConnected_) return;
  // When streamed connecting is not allowed, the remembered Connected value and each transaction's
  // remembered Active are dropped.
  if (!allowStreamedConnected_) {
    streamedConnected_ = false;
    for (TIBTransaction* t : Transactions())
      if (t) t->DropStreamedActive();
    return;
  }
  ConnectStreamed();
  // Transactions start only after the connection is attached.
  ForEachSlot(transactions_.Slots(), false, [](TIBTransaction* t) { t->ApplyStreamedActive(); });
}
