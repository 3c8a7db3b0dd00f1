// Server errors from the status vector. The text comes from the client library
// (isc_interprete, isc_sqlcode), so this unit sits above the binding; the codes come from
// the error family's reader.
#include "db/IBStatus.h"

#include "db/IBCallWatch.h"
#include "db/IBIntf.h"

#include <mutex>
#include <string>

namespace {

// A function-local static, so the lock exists before its first use from any thread; it guards the
// one process-wide options word.
std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}
unsigned g_errorMessageOptions = ShowServerMessage | ShowSqlMessage;

// One vector per thread, so a call on another thread cannot overwrite a failure before this thread
// reads it.
thread_local ISC_STATUS_ARRAY t_statusVector{};

}  // namespace

unsigned ErrorMessageOptions() {
  std::lock_guard<std::mutex> guard(OptionsLock());
  return g_errorMessageOptions;
}

void SetErrorMessageOptions(unsigned options) {
  std::lock_guard<std::mutex> guard(OptionsLock());
  g_errorMessageOptions = options;
}

ISC_STATUS* StatusVector() { return t_statusVector; }

// Must run directly after the failed call, before any other client library call on this thread, or
// the codes and the call watch's view describe that later call.
TStatusCodes StatusCodes(std::chrono::seconds connectWait) {
  TStatusCodes codes = ReadStatusCodes(StatusVector());
  codes.cutShort = LastCallCutShort();
  codes.waited = LastCallWaited();
  codes.connectWait = connectWait;
  return codes;
}

void RaiseServerError() { RaiseServerError(StatusCodes()); }

// With the starting options 6, ShowSqlMessage is dropped, leaving 2: messages only, no "SQLCODE:"
// prefix. With 3 the text starts "SQLCODE: -902" followed by CR LF and the messages.
void RaiseServerError(TStatusCodes codes) {
  ISC_STATUS* status = StatusVector();
  const int engineCode = static_cast<int>(codes.FirstEngine());
  unsigned options = ErrorMessageOptions();
  const TClientApi& api = ClientApi();
  const int sqlCode = static_cast<int>(api.isc_sqlcode(status));

  std::string text;
  if (options & ShowSqlCode) text = "SQLCODE: " + std::to_string(sqlCode);
  options &= ~ShowSqlMessage;  // has never had an effect
  if (options & ShowServerMessage) {
    if (options & ShowSqlCode) text += "\r\n";
    std::string buffer(20480, '\0');
    ISC_STATUS* cursor = status;
    // Each call moves the cursor past one message; c_str() stops at the zero byte, so the buffer's
    // unused tail is not appended.
    while (api.isc_interprete(buffer.data(), &cursor) > 0) {
      if (!text.empty() && text.back() != '\n') text += "\r\n";
      text.append(buffer.c_str());
    }
  }
  // Only one trailing full stop is removed, that of the last message.
  if (!text.empty() && text.back() == '.') text.pop_back();

  if (sqlCode == -551) throw EIBInterBaseRoleError(sqlCode, engineCode, text, std::move(codes));
  throw EIBInterBaseError(sqlCode, engineCode, text, std::move(codes));
}

ISC_STATUS CallClient(ISC_STATUS result, bool raise) {
  if (raise && result > 0) RaiseServerError();
  return result;
}

// The walk stops once a code is found, because the callback returns false.
bool StatusHasCode(std::initializer_list<ISC_STATUS> codes) {
  bool found = false;
  WalkStatusVector(StatusVector(), [&](ISC_STATUS tag, ISC_STATUS word) {
    if (tag == isc_arg_gds || tag == isc_arg_number)
      for (ISC_STATUS code : codes) found = found || word == code;
    return !found;
  });
  return found;
}
