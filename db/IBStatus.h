// The calling thread's status vector, which every client library call fills, and the server
// error raised from it: its text composed by the client library's message reader, its codes
// read by the error family's one reader. Every component checks a client library result here.
#pragma once

#include <ibase.h>

#include "db/IBError.h"

#include <chrono>
#include <initializer_list>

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
// The same with codes read directly after the failed call (StatusCodes), for a caller that
// makes another call before it raises.
[[noreturn]] void RaiseServerError(TStatusCodes codes);

// The check applied to every client library result: with raise set, a positive result
// raises the server error; otherwise the result comes back so that the caller can tidy up
// first. Components wrap this to clear their idle flags before it.
ISC_STATUS CallClient(ISC_STATUS result, bool raise);

// The codes of the calling thread's status vector (ReadStatusCodes), with what the call
// watch saw of the last call; connectWait: the connect_timeout that call was given, for a
// call that connects.
TStatusCodes StatusCodes(std::chrono::seconds connectWait = std::chrono::seconds(0));

// True when any of the codes stands in the calling thread's status vector as an engine code
// (isc_arg_gds) or a number (isc_arg_number), the warning part included.
bool StatusHasCode(std::initializer_list<ISC_STATUS> codes);
