// The service manager connection: logs in to a Firebird server's service manager through the
// client library's services interface (IBIntf) and sends it queries and start requests. The
// login travels as a service parameter block built from the Params lines. User
// administration (IBUserAdmin) builds on the query and start primitives here. Every failure
// is an exception of the EIBError family (IBError); a failing server call always logs out and
// leaves the connection without a handle, so a new attach is allowed afterwards and nothing
// stays attached on the server.
//
// Design notes. The service connection's state is its service handle:
//
//   Detached --Attach / SetActive(true)--> Attached (OnLogin, the parameter block,
//                                                    isc_service_attach)
//   Attached --Detach / SetActive(false)-> Detached (isc_service_detach; the handle goes even
//                                                    when the logout fails)
//   Attached --a failed query or start---> Detached (isc_service_detach, then the failure's
//                                                    own error is raised)
//   Attached --another's TakeAttachment---> Detached (the handle now belongs to the other
//                                                    connection, still logged in)
//
// 1. Active() is exactly "the handle is not 0"; a failed attach leaves it 0.
// 2. Params change only while detached (client error 91).
// 3. While loading, SetActive only remembers the value; Loaded, or the first call that needs
//    the connection, attaches.
#pragma once

#include "db/IBStrings.h"
#include "db/IBError.h"
#include "db/IBTrace.h"

#include <ibase.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TProtocol { TCP, SPX, NamedPipe, Local };

// The service parameter block for these lines: version bytes 2, 2, then one item per
// "user_name" or "password" line, in list order; a "utf8_filename" line (any value) becomes
// the UTF-8 marker item 118 with no value. Known but refused names raise client error
// 88, unknown ones 89, a value over 255 bytes client error 120 naming the line's name, a
// block over 65535 bytes client error 121.
std::string BuildServiceParamBlock(const TStringList& params);

// The name handed to the client library for the service manager of serverName.
std::string ServiceManagerName(TProtocol protocol, const std::string& serverName);

class TIBCustomService {
public:
  // Loads the client library first (client error 1 when it cannot be loaded).
  TIBCustomService();
  virtual ~TIBCustomService();
  TIBCustomService(const TIBCustomService&) = delete;
  TIBCustomService& operator=(const TIBCustomService&) = delete;

  bool Active() const { return serviceHandle_ != 0; }
  void SetActive(bool value);

  const std::string& ServerName() const { return serverName_; }
  void SetServerName(const std::string& value);

  TProtocol Protocol() const { return protocol_; }
  void SetProtocol(TProtocol value);

  // Changes of the lines are refused with client error 91 while attached.
  TStringList& Params() { return params_; }
  const TStringList& Params() const { return params_; }
  void SetParams(const TStringList& value) { params_.Assign(value); }

  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool value) { loginPrompt_ = value; }

  TTraceFlags TraceFlags() const { return traceFlags_; }
  void SetTraceFlags(TTraceFlags value) { traceFlags_ = value; }

  // How long, in seconds, an attach waits for the server to take up the connection; sent as
  // connect_timeout after the Params lines. 0: the client library's own wait (180 s unless
  // its configuration says otherwise). A negative value is client error 20.
  int ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int seconds);

  std::function<void(TIBCustomService&)> OnAttach;
  // Gets a copy of Params; the copy, as the handler leaves it, becomes Params. Throwing
  // refuses the login.
  std::function<void(TIBCustomService&, TStringList&)> OnLogin;

  isc_svc_handle ServiceHandle() const { return serviceHandle_; }
  bool ParamsChanged() const { return paramsChanged_; }
  // The block sent by the last attach (empty before the first successful build).
  const std::string& ParamBlock() const { return paramBlock_; }
  // The name the next attach hands to the client library.
  std::string ServiceName() const { return ServiceManagerName(protocol_, serverName_); }

  void Attach();
  void Detach();

  // Takes over the login of `from`: its server, protocol, Params lines and service handle,
  // so that further requests go over the same attachment without a second login. `from` is
  // left detached (its handle now belongs here). This connection must be detached (client
  // error 91) and `from` attached (client error 90).
  void TakeAttachment(TIBCustomService& from);

  // Window loading: while loading, writing Active only records the value; Loaded attaches
  // when the recorded value was true.
  void BeginLoading() { loading_ = true; }
  bool Loading() const { return loading_; }
  virtual void Loaded();

protected:
  void RequireAttached();
  void RequireDetached();

  // Sends QueryRequest (client error 93 when empty), with QuerySendItems as the send block
  // (empty unless a service feeds the server, such as a streamed restore), and fills
  // OutputBuffer; both are cleared whether or not the call succeeds.
  void QueryService();

  // The reply buffer holds BufferSize bytes, but at most 65535 of them are offered to the
  // client library, which is what ReceivedReply covers.
  int BufferSizeValue() const { return bufferSize_; }
  void SetBufferSizeValue(int value);
  std::string_view ReceivedReply() const;

  // A server call failed: logs out (when still attached), clears the handle and raises the
  // failed call's error.
  // connectWait: the connect_timeout of a failed attach.
  [[noreturn]] void FailServerCall(std::chrono::seconds connectWait = std::chrono::seconds(0));
  isc_svc_handle* ServiceHandlePtr() { return &serviceHandle_; }
  void Trace(const char* what) const;

  std::string QueryRequest;
  std::string QuerySendItems;

private:
  void Login();

  isc_svc_handle serviceHandle_ = 0;
  std::string serverName_;
  TProtocol protocol_ = TProtocol::Local;
  TStringList params_;
  bool loginPrompt_ = true;
  TTraceFlags traceFlags_ = 0;
  int connectTimeout_ = 0;
  bool paramsChanged_ = true;
  std::string paramBlock_;
  int bufferSize_ = 32000;
  std::vector<char> outputBuffer_;
  bool outputAllocated_ = false;
  bool loading_ = false;
  bool streamedActive_ = false;
};

class TIBControlService : public TIBCustomService {
public:
  // RequireAttached, PrepareStartRequest, then SendStartRequest.
  virtual void ServiceStart();

protected:
  virtual void PrepareStartRequest() {}

  // Sends StartRequest (client error 94 when empty); the request is cleared whether or not
  // the call succeeds.
  void SendStartRequest();

  // A text item: tag, two-byte length low byte first, bytes; nothing for an empty value.
  // A value that does not fit the two-byte length is client error 94.
  void AppendStartParam(const std::string& value, char tag);
  // A number item: tag and four bytes, lowest first.
  void AppendStartParam(std::int32_t value, char tag);

  std::string StartRequest;
};

class TIBControlAndQueryService : public TIBControlService {
public:
  int BufferSize() const { return BufferSizeValue(); }
  // A reply buffer that exists already is reallocated, zero-filled.
  void SetBufferSize(int value) { SetBufferSizeValue(value); }
};

// Placed on the setup window and never started: its generic start always raises 96.
class TIBConfigService : public TIBControlService {
public:
  void ServiceStart() override;
};
