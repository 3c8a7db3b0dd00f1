// Errors of the client layer: its part of the program's error family (platform/Exception), the per-thread status vector that every
// client library call fills, the composition of a server error's text from that vector, the
// table of the layer's own numbered messages, and the small checks every component applies
// to a client library result. Nothing here shows a message; callers catch or let it rise.
#pragma once

#include <ibase.h>

#include "platform/Exception.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// What a failed call's status vector names, in order: the engine error codes (isc_arg_gds)
// and the operating system's error numbers (isc_arg_unix), for callers that must tell one
// failure from another without reading the English text. A warning part is not read.
struct TStatusCodes {
  std::vector<ISC_STATUS> engine;
  std::vector<ISC_STATUS> system;
  bool HasEngine(std::initializer_list<ISC_STATUS> codes) const;
  bool HasSystem(std::initializer_list<ISC_STATUS> codes) const;
};
// Reads at most ISC_STATUS_LENGTH words (a vector without its closing 0 is not overrun).
TStatusCodes ReadStatusCodes(const ISC_STATUS* status);

// SqlCode: for a server error the SQL code the client library derives from the status
// vector; for a client error the row number of the client error table. EngineCode: the first
// engine error code of a server error, 0 for a client error. Codes: every code of a server
// error's status vector (empty for a client error).
class EIBError : public EDatabaseError {
public:
  EIBError(int sqlCode, int engineCode, std::string message, TStatusCodes codes = {})
      : EDatabaseError(std::move(message)), sqlCode_(sqlCode), engineCode_(engineCode), codes_(std::move(codes)) {}
  int SqlCode() const { return sqlCode_; }
  int EngineCode() const { return engineCode_; }
  const TStatusCodes& Codes() const { return codes_; }

private:
  int sqlCode_;
  int engineCode_;
  TStatusCodes codes_;
};

class EIBInterBaseError : public EIBError {
public:
  using EIBError::EIBError;
};

// A server error with SQL code -551 (no permission).
class EIBInterBaseRoleError : public EIBError {
public:
  using EIBError::EIBError;
};

class EIBClientError : public EIBError {
public:
  using EIBError::EIBError;
};

// A text that should have been a decimal integer.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// The platform refused a resource (a timer).
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

// One argument of a printf-like template: text or an integer.
class FormatArg {
public:
  FormatArg(const std::string& text) : isText_(true), text_(text) {}
  FormatArg(const char* text) : isText_(true), text_(text ? text : "") {}
  template <std::integral T>
  FormatArg(T number) : isText_(false), number_(static_cast<long long>(number)) {}

  bool IsText() const { return isText_; }
  const std::string& Text() const { return text_; }
  long long Number() const { return number_; }

private:
  bool isText_;
  std::string text_;
  long long number_ = 0;
};

// Fills %s, %d (also %i, %u) and %x placeholders with an optional precision ("%.8x"), and
// "%%". An integer given for %s is written in decimal; a text given for %d or %x is written
// as it is. A placeholder without an argument is left in the text as written.
std::string FormatText(const std::string& templ, std::initializer_list<FormatArg> args);

// The template of a client error row (only the low seven bits of the number count); empty
// for the reserved rows.
const char* ClientErrorTemplate(int code);

// The message RaiseClientError would raise.
std::string ClientErrorMessage(int code, std::initializer_list<FormatArg> args = {});

// How server error texts are composed; process-wide, read under a lock. Value 6 at start.
enum TErrorMessageOption : unsigned {
  ShowSqlCode = 1,
  ShowServerMessage = 2,
  ShowSqlMessage = 4,
};
unsigned ErrorMessageOptions();
void SetErrorMessageOptions(unsigned options);

// The calling thread's status vector: first argument of every client library call made on
// that thread, meaningful only directly after a call on the same thread that failed.
ISC_STATUS* StatusVector();
constexpr int StatusVectorLength = ISC_STATUS_LENGTH;

// Raises EIBInterBaseError (EIBInterBaseRoleError for SQL code -551) from the calling
// thread's status vector: the client library's messages joined by CR LF, no final full stop.
[[noreturn]] void RaiseServerError();

// Raises EIBClientError for a row of the client error table, filled with args.
[[noreturn]] void RaiseClientError(int code, std::initializer_list<FormatArg> args = {});

// The check applied to every client library result: with raise set, a positive result
// raises the server error; otherwise the result comes back so that the caller can tidy up
// first. Components wrap this to clear their idle flags before it.
ISC_STATUS CallClient(ISC_STATUS result, bool raise);

// True when any of the engine codes stands in the calling thread's status vector.
bool StatusHasCode(std::initializer_list<ISC_STATUS> codes);

// The statement-trace facility's notification points. Components carry the set of events
// they report; nothing is reported unless the component's flags hold the event and a hook
// is installed.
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
