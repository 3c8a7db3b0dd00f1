// The binding of the Firebird client library. The library is never linked: the first
// client-layer component to be constructed loads it by file name and resolves every entry
// point this layer may call into one process-wide table, in a fixed order. Only the
// declarations of <ibase.h> are used at build time, for the entry points' types.
//
// A library without isc_rollback_retaining counts as version 5; its version-6 entries are
// then bound to placeholders that raise client error 3 naming the entry point when called.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <string>

// Table order: entries 1-43 are required, isc_rollback_retaining is optional, and the last
// ten are resolved only when it is present.
#define QOR_REQUIRED_ENTRY_POINTS(X)                                                                     \
  X(BLOB_get) X(BLOB_put) X(isc_sqlcode) X(isc_sql_interprete) X(isc_interprete) X(isc_vax_integer)     \
  X(isc_blob_info) X(isc_open_blob2) X(isc_close_blob) X(isc_get_segment) X(isc_put_segment)            \
  X(isc_create_blob2) X(isc_decode_date) X(isc_encode_date) X(isc_dsql_free_statement)                  \
  X(isc_dsql_execute2) X(isc_dsql_execute) X(isc_dsql_set_cursor_name) X(isc_dsql_fetch)               \
  X(isc_dsql_sql_info) X(isc_dsql_alloc_statement2) X(isc_dsql_prepare) X(isc_dsql_describe_bind)       \
  X(isc_dsql_describe) X(isc_dsql_execute_immediate) X(isc_drop_database) X(isc_detach_database)        \
  X(isc_attach_database) X(isc_database_info) X(isc_start_multiple) X(isc_commit_transaction)           \
  X(isc_commit_retaining) X(isc_rollback_transaction) X(isc_cancel_events) X(isc_que_events)            \
  X(isc_event_counts) X(isc_event_block) X(isc_free) X(isc_add_user) X(isc_delete_user)                 \
  X(isc_modify_user) X(isc_prepare_transaction) X(isc_prepare_transaction2)
#define QOR_OPTIONAL_ENTRY_POINTS(X) X(isc_rollback_retaining)
#define QOR_VERSION6_ENTRY_POINTS(X)                                                                     \
  X(isc_service_attach) X(isc_service_detach) X(isc_service_query) X(isc_service_start)                 \
  X(isc_decode_sql_date) X(isc_decode_sql_time) X(isc_decode_timestamp) X(isc_encode_sql_date)          \
  X(isc_encode_sql_time) X(isc_encode_timestamp)
#define QOR_CLIENT_ENTRY_POINTS(X) \
  QOR_REQUIRED_ENTRY_POINTS(X) QOR_OPTIONAL_ENTRY_POINTS(X) QOR_VERSION6_ENTRY_POINTS(X)

// One function pointer per entry point, named like it: ClientApi().isc_attach_database(...).
// isc_interprete is marked deprecated in <ibase.h>; it is still the documented way to read
// a status vector's messages one by one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct TClientApi {
#define QOR_DECLARE_ENTRY_POINT(name) decltype(&::name) name = nullptr;
  QOR_CLIENT_ENTRY_POINTS(QOR_DECLARE_ENTRY_POINT)
#undef QOR_DECLARE_ENTRY_POINT
};
#pragma GCC diagnostic pop

// True when the library is loaded, loading it first if it is not. A library file that cannot
// be opened gives false; one that lacks a required entry point raises EOSError (and stays
// unloaded, so a later call tries again).
bool TryLoadClientLibrary();

// TryLoadClientLibrary, raising client error 1 naming the library file when it gives false.
// Every client-layer component calls this first in its constructor.
void RequireClientLibrary();

// 6, or 5 for a library without isc_rollback_retaining. Requires the library.
int ClientLibraryVersion();

// Releases the library; the table is emptied and the next use loads again.
void FreeClientLibrary();

// The files tried in turn: libfbclient.so.2, then libfbclient.so. Tests name one file of
// their own instead; an empty name restores the default. Takes effect at the next load.
void SetClientLibraryFile(const std::string& file);

// The file named in client error 1: the selected file, or the first default one.
std::string ClientLibraryName();

// The entry point table; loads the library first when it is not loaded (raising client
// error 1 when it cannot be), so no call can go through an unresolved entry.
const TClientApi& ClientApi();

// Told before and after every call made through the table, on the thread that makes it: a
// window that a run blocks repaints in between. An observer must not throw and must not
// call the client library itself; the layer is inside one of its own operations then.
class TClientCallObserver {
public:
  virtual void BeforeClientCall() noexcept {}
  virtual void AfterClientCall() noexcept {}

protected:
  ~TClientCallObserver() = default;
};

// One observer at a time, or none (nullptr); returns the one it replaces. The caller keeps
// the observer alive until it is replaced.
TClientCallObserver* SetClientCallObserver(TClientCallObserver* observer);

// Calls made through the table since the load (or the last reset), for benchmarks.
std::uint64_t ClientCallCount();
void ResetClientCallCount();
