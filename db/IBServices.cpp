// The service manager connection: the service parameter block, the service name, attach and
// detach, and the query and start primitives. Relies on the client library binding (IBIntf),
// the error family and the status vector (IBStatus) and the shared line reading of parameter blocks (IBParamBlock).
#include "db/IBServices.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBParamBlock.h"
#include "db/IBStatus.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// How an accepted item is written: its value as text, no value (the item's presence is what
// counts), or a 4-byte number.
enum class TServiceParamKind { Refused, Text, Marker, Number };

struct TServiceParamName {
  const char* name;
  std::uint8_t code;
  TServiceParamKind kind;
};

// The login, the two waits and the client library's own rules for the connection ("config":
// firebird.conf lines such as its wire and login rules) travel in this block; the other
// published names are known but refused. "utf8_filename" marks every text of this connection, its start
// requests included, as UTF-8, so that the client library converts nothing by the process's
// locale. "connect_timeout" bounds, in seconds, how long the client library waits for the
// server to take up the connection (its own default is 180 s); "dummy_packet_interval" has it
// send a keep-alive packet after that many idle seconds of a call.
constexpr TServiceParamName ServiceParamNames[] = {
    {"user_name", isc_spb_user_name, TServiceParamKind::Text},
    {"utf8_filename", isc_spb_utf8_filename, TServiceParamKind::Marker},
    {"sys_user_name", isc_spb_sys_user_name, TServiceParamKind::Refused},
    {"sys_user_name_enc", isc_spb_sys_user_name_enc, TServiceParamKind::Refused},
    {"password", isc_spb_password, TServiceParamKind::Text},
    {"password_enc", isc_spb_password_enc, TServiceParamKind::Refused},
    {"command_line", isc_spb_command_line, TServiceParamKind::Refused},
    {"db_name", isc_spb_dbname, TServiceParamKind::Refused},
    {"verbose", isc_spb_verbose, TServiceParamKind::Refused},
    {"options", isc_spb_options, TServiceParamKind::Refused},
    {"connect_timeout", isc_spb_connect_timeout, TServiceParamKind::Number},
    {"config", isc_spb_config, TServiceParamKind::Text},
    {"dummy_packet_interval", isc_spb_dummy_packet_interval, TServiceParamKind::Number},
    {"sql_role_name", isc_spb_sql_role_name, TServiceParamKind::Refused},
};

constexpr std::size_t MaxLength16 = std::numeric_limits<unsigned short>::max();

// The request to send, taken out of its field: the field is left empty whether or not the
// call then succeeds. An empty request, or one too long for the 16-bit length, is the client
// error given.
std::string TakeRequest(std::string& field, int refusal) {
  std::string request = std::move(field);
  field.clear();
  if (request.empty() || request.size() > MaxLength16) RaiseClientError(refusal);
  return request;
}

}  // namespace

std::string BuildServiceParamBlock(const TStringList& params) {
  TParamBlockWriter block;
  block.Byte(isc_spb_version);
  block.Byte(isc_spb_current_version);
  for (const std::string& line : params.Lines()) {
    TParamLine item = ReadParamLine(line, "isc_spb_", TLineWithoutEquals::EmptyName);
    if (item.skip) continue;
    const auto* entry = std::find_if(std::begin(ServiceParamNames), std::end(ServiceParamNames),
                                     [&](const TServiceParamName& n) { return item.key == n.name; });
    if (entry == std::end(ServiceParamNames)) RaiseClientError(ceSPBConstantUnknown);
    switch (entry->kind) {
      case TServiceParamKind::Refused:
        RaiseClientError(ceSPBConstantNotSupported);
      case TServiceParamKind::Text:
        block.Text(entry->code, item.value, item.name);
        break;
      case TServiceParamKind::Marker:
        block.Text(entry->code, {}, item.name);
        break;
      case TServiceParamKind::Number:
        block.Int32Number(entry->code, ParseParamInteger(item.value));
        break;
    }
  }
  return block.Take(MaxServiceParamBlockLength);
}

std::string ServiceManagerName(TProtocol protocol, const std::string& serverName) {
  switch (protocol) {
    case TProtocol::TCP:
      return serverName + ":service_mgr";
    case TProtocol::SPX:
      return serverName + "@service_mgr";
    case TProtocol::NamedPipe:
      return "\\\\" + serverName + "\\service_mgr";
    case TProtocol::Local:
      break;
  }
  return "service_mgr";
}

TIBCustomService::TIBCustomService() {
  RequireClientLibrary();
  params_.OnChanging = [this] { RequireDetached(); };
  params_.OnChange = [this] { paramsChanged_ = true; };
}

TIBCustomService::~TIBCustomService() {
  if (!Active()) return;
  try {
    Detach();
  } catch (...) {
    // Nothing can report a failed logout from a destructor; the handle is gone either way.
  }
}

void TIBCustomService::SetActive(bool value) {
  if (loading_) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value)
    Attach();
  else
    Detach();
}

void TIBCustomService::SetServerName(const std::string& value) {
  if (value == serverName_) return;
  RequireDetached();
  serverName_ = value;
}

void TIBCustomService::SetProtocol(TProtocol value) {
  if (value == protocol_) return;
  RequireDetached();
  protocol_ = value;
  if (value == TProtocol::Local) serverName_.clear();
}

void TIBCustomService::SetBufferSizeValue(int value) {
  if (value == bufferSize_) return;
  bufferSize_ = value;
  if (outputAllocated_) outputBuffer_.assign(static_cast<std::size_t>(std::max(value, 0)), '\0');
}

std::string_view TIBCustomService::ReceivedReply() const {
  return std::string_view(outputBuffer_.data(), std::min(outputBuffer_.size(), MaxLength16));
}

void TIBCustomService::Loaded() {
  loading_ = false;
  if (streamedActive_ && !Active()) Attach();
}

void TIBCustomService::RequireAttached() {
  if (streamedActive_ && !Active()) Loaded();
  if (serviceHandle_ == 0) RaiseClientError(ceServiceNotActive);
}

void TIBCustomService::RequireDetached() {
  if (serviceHandle_ != 0) RaiseClientError(ceServiceActive);
}

void TIBCustomService::FailServerCall(std::chrono::seconds connectWait) {
  // A failed query or start leaves the server's side of the connection open: log out first,
  // or every failure would leave an attachment behind on the server. The logout overwrites
  // the status vector and the call watch's view of the last call, so the failure's own are
  // kept aside; the vector is put back for the error's text.
  const TStatusCodes codes = StatusCodes(connectWait);
  if (serviceHandle_ != 0) {
    ISC_STATUS_ARRAY failure;
    std::copy_n(StatusVector(), StatusVectorLength, failure);
    ClientApi().isc_service_detach(StatusVector(), &serviceHandle_);
    std::copy_n(failure, StatusVectorLength, StatusVector());
  }
  serviceHandle_ = 0;
  RaiseServerError(codes);
}

void TIBCustomService::Trace(const char* what) const {
  TraceNotify(traceFlags_, tfService, std::string(what) + " " + ServiceName());
}

void TIBCustomService::Login() {
  if (!OnLogin) RaiseClientError(ceOperationCancelled);
  TStringList login(params_);
  try {
    OnLogin(*this, login);
  } catch (...) {
    RaiseClientError(ceOperationCancelled);
  }
  params_.Assign(login);
}

void TIBCustomService::SetConnectTimeout(int seconds) {
  if (seconds < 0) RaiseClientError(ceTimeoutNegative);
  connectTimeout_ = seconds;
}

void TIBCustomService::Attach() {
  RequireDetached();
  if (serverName_.empty() && protocol_ != TProtocol::Local) RaiseClientError(ceServerNameMissing);
  if (loginPrompt_) Login();
  // The flag is cleared only once the block is built, so a refused line is refused again
  // at the next attach instead of a partial or stale block going out.
  if (paramsChanged_) {
    paramBlock_ = BuildServiceParamBlock(params_);
    paramsChanged_ = false;
  }
  std::string name = ServiceName();
  // A longer name would go out cut short by the 16-bit length: another server's name.
  if (name.size() > MaxLength16) RaiseClientError(ceNameTooLong, {static_cast<long long>(MaxLength16)});
  const std::string block =
      connectTimeout_ > 0
          ? WithNumberItem(paramBlock_, isc_spb_connect_timeout, connectTimeout_, MaxServiceParamBlockLength)
          : paramBlock_;
  ISC_STATUS result = ClientApi().isc_service_attach(
      StatusVector(), static_cast<unsigned short>(name.size()), name.data(), &serviceHandle_,
      static_cast<unsigned short>(block.size()), block.data());
  if (result > 0) FailServerCall(std::chrono::seconds(connectTimeout_));
  if (OnAttach) OnAttach(*this);
  Trace("Attach");
}

void TIBCustomService::Detach() {
  RequireAttached();
  ISC_STATUS result = ClientApi().isc_service_detach(StatusVector(), &serviceHandle_);
  // The handle is gone whether or not the logout succeeded; there is nothing to retry.
  serviceHandle_ = 0;
  if (result > 0) RaiseServerError();
  Trace("Detach");
}

void TIBCustomService::TakeAttachment(TIBCustomService& from) {
  RequireDetached();
  from.RequireAttached();
  serverName_ = from.serverName_;
  protocol_ = from.protocol_;
  params_.Assign(from.params_);
  // The block that logged in goes with the lines, so the next attach of either side builds
  // its own again only when its lines change.
  paramBlock_ = from.paramBlock_;
  paramsChanged_ = from.paramsChanged_;
  connectTimeout_ = from.connectTimeout_;
  serviceHandle_ = std::exchange(from.serviceHandle_, 0);
  Trace("Attach");
}

void TIBCustomService::QueryService() {
  const std::string send = std::move(QuerySendItems);
  QuerySendItems.clear();
  const std::string request = TakeRequest(QueryRequest, ceQueryParamsError);
  if (send.size() > MaxLength16) RaiseClientError(ceQueryParamsError);
  if (!outputAllocated_) {
    outputBuffer_.assign(static_cast<std::size_t>(std::max(bufferSize_, 0)), '\0');
    outputAllocated_ = true;
  }
  ISC_STATUS result = ClientApi().isc_service_query(
      StatusVector(), &serviceHandle_, nullptr, static_cast<unsigned short>(send.size()),
      send.empty() ? nullptr : send.data(), static_cast<unsigned short>(request.size()),
      request.data(), static_cast<unsigned short>(ReceivedReply().size()), outputBuffer_.data());
  if (result > 0) FailServerCall();
  Trace("Query");
}

void TIBControlService::ServiceStart() {
  RequireAttached();
  PrepareStartRequest();
  SendStartRequest();
}

void TIBControlService::SendStartRequest() {
  const std::string request = TakeRequest(StartRequest, ceStartParamsError);
  ISC_STATUS result = ClientApi().isc_service_start(StatusVector(), ServiceHandlePtr(), nullptr,
                                                    static_cast<unsigned short>(request.size()), request.data());
  if (result > 0) FailServerCall();
  Trace("Start");
}

void TIBControlService::AppendStartParam(const std::string& value, char tag) {
  if (value.empty()) return;
  if (value.size() > MaxLength16) RaiseClientError(ceStartParamsError);
  StartRequest += tag;
  StartRequest += static_cast<char>(value.size() & 0xFF);
  StartRequest += static_cast<char>((value.size() >> 8) & 0xFF);
  StartRequest += value;
}

void TIBControlService::AppendStartParam(std::int32_t value, char tag) {
  auto bits = static_cast<std::uint32_t>(value);
  StartRequest += tag;
  for (int shift = 0; shift < 32; shift += 8) StartRequest += static_cast<char>((bits >> shift) & 0xFF);
}

void TIBConfigService::ServiceStart() { RaiseClientError(ceUseSpecificProcedures); }
