// The trace hook: one per process, copied out under the lock so that a hook may install
// another one while it runs.
#include "db/IBTrace.h"

#include <mutex>

namespace {

std::mutex& TraceLock() {
  static std::mutex lock;
  return lock;
}
TTraceHook& TraceHookRef() {
  static TTraceHook hook;
  return hook;
}

}  // namespace

void SetTraceHook(TTraceHook hook) {
  std::lock_guard<std::mutex> guard(TraceLock());
  TraceHookRef() = std::move(hook);
}

void TraceNotify(TTraceFlags componentFlags, TTraceFlag flag, const std::string& text) {
  if (!(componentFlags & TraceFlagBit(flag))) return;
  TTraceHook hook;
  {
    std::lock_guard<std::mutex> guard(TraceLock());
    hook = TraceHookRef();
  }
  if (hook) hook(flag, text);
}
