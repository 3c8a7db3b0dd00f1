// The statement-trace facility's notification points. Components carry the set of events
// they report; nothing is reported unless the component's flags hold the event and a hook
// is installed. The hook is process-wide and read under a lock, so it may be swapped while
// other threads report.
#pragma once

#include <functional>
#include <string>

enum TTraceFlag : unsigned {
  tfQPrepare,
  tfQExecute,
  tfQFetch,
  tfError,
  tfStmt,
  tfConnect,
  tfTransact,
  tfBlob,
  tfService,
  tfMisc,
};
using TTraceFlags = unsigned;
constexpr TTraceFlags TraceFlagBit(TTraceFlag flag) { return 1u << flag; }
using TTraceHook = std::function<void(TTraceFlag, const std::string&)>;
void SetTraceHook(TTraceHook hook);
void TraceNotify(TTraceFlags componentFlags, TTraceFlag flag, const std::string& text);
