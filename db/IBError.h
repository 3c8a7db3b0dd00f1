// The client layer's part of the program's error family (platform/Exception): the server's
// errors with the codes their status vector names, the layer's own numbered errors from its
// table, and the kinds of failure callers tell apart without reading engine codes. Nothing
// here talks to the client library; raising a server error from the status vector is
// IBStatus's.
#pragma once

#include <ibase.h>

#include "db/IBFormat.h"
#include "platform/Exception.h"

#include <chrono>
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
  bool cutShort = false;  // the call watch ended the call (IBCallWatch.h)
  // How long the failed call ran, and how long the client library was told to wait for a
  // connection request to be answered (connect_timeout; 0 for calls that do not connect).
  // A connection request that ran to that wait ended for want of an answer, whichever bound
  // (the client library's, the call watch's or TCP's) happened to end it first.
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds connectWait{0};
  bool WaitedOutTheConnect() const { return connectWait.count() > 0 && waited >= connectWait; }
  bool HasEngine(std::initializer_list<ISC_STATUS> codes) const;
  bool HasSystem(std::initializer_list<ISC_STATUS> codes) const;
  // The first engine code, 0 when there is none.
  ISC_STATUS FirstEngine() const { return engine.empty() ? 0 : engine.front(); }
};

// The one reader of a status vector: calls visit(tag, word) for each argument in order up to
// the closing 0, a counted string (tag, length, text) as one argument with its length word
// skipped. It reads at most ISC_STATUS_LENGTH words (a vector without its closing 0 is not
// overrun); visit returns false to stop early.
template <typename Visit>
void WalkStatusVector(const ISC_STATUS* status, Visit&& visit) {
  int i = 0;
  while (i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end) {
    const ISC_STATUS tag = status[i];
    const int width = tag == isc_arg_cstring ? 3 : 2;
    if (tag == isc_arg_cstring && i + 2 >= ISC_STATUS_LENGTH) return;
    if (!visit(tag, status[i + width - 1])) return;
    i += width;
  }
}

// The codes up to the warning part.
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

// What went wrong, as far as the engine's codes say, for callers that choose their own words
// for it. The first kind in this order whose codes the failure names wins:
// - WireNotEncrypted: the connection was to be encrypted (the connection's rules) and the
//   server does not encrypt; nothing was sent yet;
// - NoCommonLogin: the server has no way of logging in that the connection allows (over a
//   network: SRP only, and a server that offers only the legacy login); nothing was sent;
// - LoginRefused: the server refused the name or the password, and said nothing else;
// - LoginBroken: the login failed with more than a refusal (the login exchange itself broke,
//   as when a reply is spoilt on the way): nothing says that name or password are wrong;
// - ServerSilent: the server did not answer the connect in time, or nobody answered the
//   connection request (TCP gave up, or the call watch ended the wait);
// - ConnectionLost: an established connection broke, or the server shut down under it;
// - ServerUnreachable: no connection came about (no server at the address, no such host);
// - DiskFull: the server could not write (in practice: no space left), also while restoring;
// - FileCannotBeOpened: the server could not open the file, or may not (no permission); the
//   codes alone do not say whether the file is missing, and "no permission" speaks of the
//   file only when it answers an attach;
// - UnusableReply: an error of the client layer that only a reply it cannot read causes (an
//   unexpected item, a column or type that is not there);
// - Other: anything else, and every other error of the client layer itself.
enum class TFailureKind {
  WireNotEncrypted,
  NoCommonLogin,
  LoginRefused,
  LoginBroken,
  ServerUnreachable,
  ServerSilent,
  ConnectionLost,
  FileCannotBeOpened,
  DiskFull,
  UnusableReply,
  Other
};
TFailureKind ClassifyFailure(const TStatusCodes& codes);
TFailureKind ClassifyFailure(const EIBError& error);

// What a failure says about the database file, for callers that act on the file rather than
// on the connection; a failure may say several of these at once:
// - Exists: a restore or a create found a database (or a file) at the name;
// - CannotCreate: the server could not create the file;
// - CannotOpen: the server could not open the file (missing, or closed to the server);
// - NoPermission: the server refused a right ("no permission"), which speaks of the file only
//   when it answers an attach;
// - WrongFormat: a database of an on-disk format the server does not open;
// - NotADatabase: no Firebird database: a header the server does not know, or an
//   input/output error without an open error or any from the operating system (the server
//   read the file and found it too short for a header page);
// - NameUnusable: a restore could not create a database under the name at all ("unavailable
//   database": on the server's system it is no path it can use, such as a drive path given to
//   a Linux server);
// - InUse: a restore could not create the database because another attachment has it (another
//   run is creating it, or has it open).
enum class TFileFact { Exists, CannotCreate, CannotOpen, NoPermission, WrongFormat, NotADatabase, NameUnusable, InUse };
bool FailureSays(const TStatusCodes& codes, TFileFact fact);
bool FailureSays(const EIBError& error, TFileFact fact);

// The template of a client error row (only the low seven bits of the number count); empty
// for the reserved rows.
const char* ClientErrorTemplate(int code);

// The message RaiseClientError would raise.
std::string ClientErrorMessage(int code, std::initializer_list<FormatArg> args = {});

// Raises EIBClientError for a row of the client error table, filled with args.
[[noreturn]] void RaiseClientError(int code, std::initializer_list<FormatArg> args = {});
