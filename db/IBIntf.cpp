// Loading the client library and filling the entry point table. Each table slot points at a
// small thunk that counts the call and forwards to the resolved address, so ClientApi()
// callers never see the raw addresses; version-6 slots of an old library point at
// placeholders instead.
#include "db/IBIntf.h"

#include "db/IBCallWatch.h"
#include "db/IBErrorCodes.h"
#include "db/IBError.h"
#include "platform/DynamicLibrary.h"

#include <array>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

enum EntryIndex : std::size_t {
#define QOR_ENTRY_INDEX(name) ix_##name,
  QOR_CLIENT_ENTRY_POINTS(QOR_ENTRY_INDEX)
#undef QOR_ENTRY_INDEX
  EntryCount
};

constexpr std::array<const char*, EntryCount> EntryNames = {
#define QOR_ENTRY_NAME(name) #name,
    QOR_CLIENT_ENTRY_POINTS(QOR_ENTRY_NAME)
#undef QOR_ENTRY_NAME
};

std::array<void*, EntryCount> g_resolved{};
TClientApi g_api;
std::atomic<bool> g_loaded{false};
std::atomic<std::uint64_t> g_calls{0};
int g_version = 0;
// Never destroyed: unloading the client library from a static destructor at exit races its
// own exit handlers and threads. FreeClientLibrary unloads it where that is wanted.
platform::DynamicLibrary& g_library = *new platform::DynamicLibrary;
std::string g_selectedFile;
std::recursive_mutex g_loadLock;

// Marks a call as running for the call watch, on every way out.
struct TCallMark {
  TCallMark() { ClientCallStarted(); }
  ~TCallMark() { ClientCallEnded(); }
  TCallMark(const TCallMark&) = delete;
  TCallMark& operator=(const TCallMark&) = delete;
};

template <std::size_t I, typename F>
struct Thunk;

template <std::size_t I, typename R, typename... A>
struct Thunk<I, R (*)(A...)> {
  static R Counted(A... args) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    const TCallMark mark;
    return reinterpret_cast<R (*)(A...)>(g_resolved[I])(args...);
  }
  static R Placeholder(A...) { RaiseClientError(ceVersion6Function, {EntryNames[I]}); }
};

// A C variadic entry cannot be forwarded; it is bound directly (and not counted).
template <std::size_t I, typename R, typename... A>
struct Thunk<I, R (*)(A..., ...)> {
  static constexpr bool Variadic = true;
};

template <typename T>
concept HasCounted = requires { &T::Counted; };

template <std::size_t I, typename F>
void BindResolved(F& slot) {
  if constexpr (HasCounted<Thunk<I, F>>)
    slot = &Thunk<I, F>::Counted;
  else
    slot = reinterpret_cast<F>(g_resolved[I]);
}

template <std::size_t I, typename F>
void BindPlaceholder(F& slot) {
  if constexpr (HasCounted<Thunk<I, F>>)
    slot = &Thunk<I, F>::Placeholder;
  else
    slot = nullptr;
}

void BindTable(bool version6) {
#define QOR_BIND(name) BindResolved<ix_##name>(g_api.name);
  QOR_REQUIRED_ENTRY_POINTS(QOR_BIND)
  if (version6) {
    QOR_OPTIONAL_ENTRY_POINTS(QOR_BIND)
    QOR_VERSION6_ENTRY_POINTS(QOR_BIND)
  }
#undef QOR_BIND
  if (!version6) {
#define QOR_PLACEHOLDER(name) BindPlaceholder<ix_##name>(g_api.name);
    QOR_OPTIONAL_ENTRY_POINTS(QOR_PLACEHOLDER)
    QOR_VERSION6_ENTRY_POINTS(QOR_PLACEHOLDER)
#undef QOR_PLACEHOLDER
  }
}

std::vector<std::string> CandidateFiles() {
  if (!g_selectedFile.empty()) return {g_selectedFile};
  return {"libfbclient.so.2", "libfbclient.so"};
}

void Unload() {
  g_loaded.store(false);
  g_api = TClientApi{};
  g_resolved.fill(nullptr);
  g_version = 0;
  g_library.Close();
}

[[noreturn]] void RaiseLoaderError(const platform::LoaderError& error) {
  if (error.code == 0) throw EOSError(0, "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
  throw EOSError(error.code, FormatText("Systemfehler.  Code: %d.\r\n%s", {error.code, error.text}));
}

void Resolve(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    void* p = g_library.Symbol(EntryNames[i]);
    if (!p) {
      platform::LoaderError error = g_library.LastError();
      Unload();
      RaiseLoaderError(error);
    }
    g_resolved[i] = p;
  }
}

}  // namespace

bool TryLoadClientLibrary() {
  if (g_loaded.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::recursive_mutex> guard(g_loadLock);
  if (g_loaded.load()) return true;

  bool opened = false;
  for (const std::string& file : CandidateFiles()) {
    if (g_library.Open(file)) {
      opened = true;
      break;
    }
  }
  if (!opened) return false;

  Resolve(0, ix_isc_rollback_retaining);
  g_resolved[ix_isc_rollback_retaining] = g_library.Symbol(EntryNames[ix_isc_rollback_retaining]);
  const bool version6 = g_resolved[ix_isc_rollback_retaining] != nullptr;
  if (version6) Resolve(ix_isc_rollback_retaining + 1, EntryCount);
  g_version = version6 ? 6 : 5;
  BindTable(version6);
  g_loaded.store(true, std::memory_order_release);
  return true;
}

void RequireClientLibrary() {
  if (!TryLoadClientLibrary()) RaiseClientError(ceLibraryNotFound, {ClientLibraryName()});
}

int ClientLibraryVersion() {
  RequireClientLibrary();
  return g_version;
}

void FreeClientLibrary() {
  std::lock_guard<std::recursive_mutex> guard(g_loadLock);
  Unload();
}

void SetClientLibraryFile(const std::string& file) {
  std::lock_guard<std::recursive_mutex> guard(g_loadLock);
  g_selectedFile = file;
}

std::string ClientLibraryName() {
  std::lock_guard<std::recursive_mutex> guard(g_loadLock);
  return CandidateFiles().front();
}

const TClientApi& ClientApi() {
  if (!g_loaded.load(std::memory_order_acquire)) RequireClientLibrary();
  return g_api;
}

std::uint64_t ClientCallCount() { return g_calls.load(std::memory_order_relaxed); }
void ResetClientCallCount() { g_calls.store(0, std::memory_order_relaxed); }
