// The service connection without a server: the service parameter block byte for byte, the
// service name per protocol, the start request items, and the rules that refuse a change or a
// call before anything is sent.
#include "db/IBServices.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace dbtest;

struct BlockCase {
  const char* title;
  std::vector<std::string> lines;
  std::string block;  // expected bytes; empty when errorCode is set
  int errorCode = 0;
};

class ServiceParamBlock : public testing::TestWithParam<BlockCase> {};

// A case with a nonzero errorCode expects BuildServiceParamBlock to raise that client error;
// otherwise the built bytes must equal the expected block exactly.
TEST_P(ServiceParamBlock, BuildsBytesOrRefuses) {
  const BlockCase& c = GetParam();
  TStringList params;
  params.Assign(c.lines);
  if (c.errorCode) {
    EXPECT_EQ(ClientErrorOf([&] { BuildServiceParamBlock(params); }), c.errorCode);
  } else {
    EXPECT_EQ(BuildServiceParamBlock(params), c.block);
  }
}

// 255 bytes is the longest value that still fits the single length byte of an item, so adding one
// more character ("q") makes the 256-byte value that ValueOver255 and
// TooLongValueNamesTheParameter expect to be refused.
const std::string kLong255(255, 'p');

// The name generator turns each title into the test name, so titles must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceParamBlock,
    testing::Values(
        BlockCase{"NoLines", {}, Bytes({2, 2})},
        BlockCase{"LoginOf13Bytes",
                  {"user_name=kuigrk", "password=x"},
                  Bytes({2, 2, 28, 6, 'k', 'u', 'i', 'g', 'r', 'k', 29, 1, 'x'})},
        BlockCase{"UpperCasePrefixAccepted", {"ISC_SPB_USER_NAME=a"}, Bytes({2, 2, 28, 1, 'a'})},
        BlockCase{"LeadingBlankRefused", {" user_name=a"}, "", ceSPBConstantUnknown},
        BlockCase{"TrailingBlankRefused", {"user_name =a"}, "", ceSPBConstantUnknown},
        BlockCase{"ValueKeepsEquals", {"user_name=a=b"}, Bytes({2, 2, 28, 3, 'a', '=', 'b'})},
        BlockCase{"ValueKeepsBlanks", {"password= x "}, Bytes({2, 2, 29, 3, ' ', 'x', ' '})},
        BlockCase{"EmptyValue", {"password="}, Bytes({2, 2, 29, 0})},
        BlockCase{"SkippedLines", {"", "no equals sign", "=value", "  =x"}, Bytes({2, 2})},
        BlockCase{"RepeatedLinesInOrder",
                  {"user_name=a", "password=b", "user_name=c", "password=d"},
                  Bytes({2, 2, 28, 1, 'a', 29, 1, 'b', 28, 1, 'c', 29, 1, 'd'})},
        BlockCase{"Utf8MarkerWithoutItsValue",
                  {"utf8_filename=", "user_name=S\xC3\xBC\xC3\x9F", "ISC_SPB_UTF8_FILENAME=x"},
                  Bytes({2, 2, 118, 0, 28, 5, 'S', 0xC3, 0xBC, 0xC3, 0x9F, 118, 0})},
        // isc_spb_connect_timeout (57) and isc_spb_dummy_packet_interval (58) of ibase.h, with
        // 4-byte values: the client library reads them from the block to bound its waits.
        BlockCase{"WaitsAsFourByteNumbers",
                  {"user_name=a", "connect_timeout=15", "ISC_SPB_DUMMY_PACKET_INTERVAL=300"},
                  Bytes({2, 2, 28, 1, 'a', 57, 4, 15, 0, 0, 0, 58, 4, 0x2C, 0x01, 0, 0})},
        // isc_spb_config (123) of ibase.h: the client library's own rules, as text.
        BlockCase{"RulesAsConfigText", {"config=AuthClient = Srp"}, Bytes({2, 2, 123, 16}) + "AuthClient = Srp"},
        BlockCase{"DbNameRefused", {"db_name=x"}, "", ceSPBConstantNotSupported},
        BlockCase{"RoleRefused", {"user_name=a", "isc_spb_sql_role_name=r"}, "", ceSPBConstantNotSupported},
        BlockCase{"UnknownName", {"lc_ctype=WIN1252"}, "", ceSPBConstantUnknown},
        BlockCase{"ValueOver255", {"user_name=a", "password=" + kLong255 + "q"}, "", ceParamValueTooLong}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.title); });

// Two version bytes, the tag and the length byte, then 255 value bytes: 2 + 2 + 255 = 259.
TEST(ServiceParamBlock, ValueOf255BytesFits) {
  TStringList params{"password=" + kLong255};
  std::string block = BuildServiceParamBlock(params);
  ASSERT_EQ(block.size(), 2u + 2u + 255u);
  EXPECT_EQ(block.substr(0, 4), Bytes({2, 2, 29, 255}));
}

// The error text names the parameter as the line spells it ("Password"), even though the name
// itself is matched without regard to case.
TEST(ServiceParamBlock, TooLongValueNamesTheParameter) {
  TStringList params{"Password=" + kLong255 + "q"};
  EXPECT_TRUE(RaisesClientError([&] { BuildServiceParamBlock(params); }, ceParamValueTooLong,
                                "Der Wert des Parameters Password ist länger als 255 Bytes."));
}

// Each protocol has its own way of joining server and service: TCP uses "server:", SPX uses "@", a
// named pipe uses the UNC form, and Local drops the server altogether.
TEST(ServiceManagerName, FollowsTheProtocol) {
  EXPECT_EQ(ServiceManagerName(TProtocol::TCP, "localhost"), "localhost:service_mgr");
  EXPECT_EQ(ServiceManagerName(TProtocol::SPX, "srv"), "srv@service_mgr");
  EXPECT_EQ(ServiceManagerName(TProtocol::NamedPipe, "srv"), "\\\\srv\\service_mgr");
  EXPECT_EQ(ServiceManagerName(TProtocol::Local, "localhost"), "service_mgr");
}

// Opens the start request to the test.
class TStartProbe : public TIBControlAndQueryService {
public:
  using TIBControlService::AppendStartParam;
  using TIBControlService::SendStartRequest;
  using TIBCustomService::QueryService;
  // These expose the protected request buffers, so a test can read what was appended or preset a
  // request without building it.
  std::string& Request() { return StartRequest; }
  std::string& Query() { return QueryRequest; }
};

// A text item is the tag, a two-byte little-endian length and the text. A number item is the tag
// and four little-endian bytes. Empty text appends nothing at all.
TEST(StartRequest, AppendsTextAndNumberItems) {
  TStartProbe service;
  service.AppendStartParam(std::string("QOR"), 7);
  service.AppendStartParam(std::string(), 10);  // empty text: no item
  service.AppendStartParam(0, 5);
  service.AppendStartParam(-2, 6);
  service.AppendStartParam(0x01020304, 6);
  service.AppendStartParam(std::string(300, 'x'), 8);
  // Worked through: -2 gives FE FF FF FF, 0x01020304 gives 04 03 02 01, and a length of 300
  // (0x012C) gives 2C 01.
  std::string expected = Bytes({7, 3, 0, 'Q', 'O', 'R', 5, 0, 0, 0, 0, 6, 0xFE, 0xFF, 0xFF, 0xFF, 6, 4, 3, 2, 1,
                                8, 0x2C, 0x01}) +
                         std::string(300, 'x');
  EXPECT_EQ(service.Request(), expected);
}

// Each empty buffer has its own code, and both are raised before the client library is called.
TEST(StartRequest, EmptyRequestsAreRefusedBeforeSending) {
  TStartProbe service;
  EXPECT_EQ(ClientErrorOf([&] { service.SendStartRequest(); }), ceStartParamsError);
  EXPECT_EQ(ClientErrorOf([&] { service.QueryService(); }), ceQueryParamsError);
}

TEST(StartRequest, FailedSendStillClearsTheRequest) {
  // Not attached: the client library refuses the handle, and the request is gone anyway.
  TStartProbe service;
  // A single preset byte is enough to get past the empty check, so the request actually reaches
  // the client library, which then refuses the null handle.
  service.Request() = Bytes({7});
  EXPECT_THROW(service.SendStartRequest(), EIBInterBaseError);
  // The buffer is cleared even when the send throws, so a later request never carries leftovers
  // from this one.
  EXPECT_TRUE(service.Request().empty());
  service.Query() = Bytes({68});
  EXPECT_THROW(service.QueryService(), EIBInterBaseError);
  EXPECT_TRUE(service.Query().empty());
  // The failed calls do not change the service to attached.
  EXPECT_FALSE(service.Active());
}

TEST(ServiceConnection, DefaultsOfANewObject) {
  TIBControlAndQueryService service;
  EXPECT_FALSE(service.Active());
  EXPECT_EQ(service.ServiceHandle(), 0u);
  EXPECT_TRUE(service.ServerName().empty());
  EXPECT_EQ(service.Protocol(), TProtocol::Local);
  EXPECT_TRUE(service.Params().Empty());
  EXPECT_TRUE(service.LoginPrompt());
  EXPECT_EQ(service.TraceFlags(), 0u);
  // 32000 is the default reply buffer; SmallBufferStillListsEveryUser shows that smaller values
  // still work.
  EXPECT_EQ(service.BufferSize(), 32000);
  // A new object starts with ParamsChanged set, so the first attach always builds the block.
  EXPECT_TRUE(service.ParamsChanged());
}

// Every case must fail while ClientCallCount stays unchanged, which proves the check runs before
// any client library call.
TEST(ServiceConnection, ChecksBeforeAttachSendNothing) {
  struct Case {
    const char* title;
    std::function<void(TIBCustomService&)> setup;
    int errorCode;
  };
  const Case cases[] = {
      {"RemoteWithoutServerName", [](TIBCustomService& s) { s.SetProtocol(TProtocol::TCP); }, ceServerNameMissing},
      {"LoginPromptWithoutHandler",
       [](TIBCustomService& s) {
         // The login prompt is on by default, and with no OnLogin handler the prompt cannot run,
         // so the attach is cancelled.
         s.SetProtocol(TProtocol::TCP);
         s.SetServerName("localhost");
       },
       ceOperationCancelled},
      {"RefusedLine",
       [](TIBCustomService& s) {
         s.SetLoginPrompt(false);
         s.Params().Add("db_name=x");
       },
       ceSPBConstantNotSupported},
      {"UnknownLine",
       [](TIBCustomService& s) {
         s.SetLoginPrompt(false);
         s.Params().Add("user=x");
       },
       ceSPBConstantUnknown},
      // isc_service_attach takes both lengths as unsigned 16-bit numbers: 257 items of 255
      // bytes after the two version bytes would go out as a block of length 1.
      {"OverlongBlock",
       [](TIBCustomService& s) {
         s.SetProtocol(TProtocol::TCP);
         s.SetServerName("localhost");
         s.SetLoginPrompt(false);
         // Each item is 1 tag byte + 1 length byte + 253 bytes = 255 bytes. Then 2 + 257 × 255 =
         // 65537, which wraps to 1 in 16 bits.
         for (int i = 0; i < 257; ++i) s.Params().Add("password=" + std::string(253, 'p'));
       },
       ceParamBlockTooLong},
      {"OverlongServiceName",
       [](TIBCustomService& s) {
         s.SetProtocol(TProtocol::TCP);
         // 65524 + 12 = 65536, one past the largest unsigned 16-bit length.
         s.SetServerName(std::string(65536 - 12, 'h'));  // with ":service_mgr", 65536 bytes
         s.SetLoginPrompt(false);
       },
       ceNameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh object for each case, so no state carries over from the case before.
    TIBCustomService service;
    c.setup(service);
    const auto calls = ClientCallCount();
    EXPECT_EQ(ClientErrorOf([&] { service.SetActive(true); }), c.errorCode);
    // A failed check must leave the service detached.
    EXPECT_FALSE(service.Active());
    EXPECT_EQ(ClientCallCount(), calls);
  }
}

// 256 items of 255 bytes, the two version bytes and one item of 253 bytes make 65535.
TEST(ServiceParamBlock, AtMost65535Bytes) {
  TStringList params;
  // 256 items of 255 bytes make 65280; add the 2 version bytes and a last item of 2 + 251 = 253
  // bytes, and the total is exactly 65535.
  for (int i = 0; i < 256; ++i) params.Add("password=" + std::string(253, 'p'));
  params.Add("password=" + std::string(251, 'p'));
  EXPECT_EQ(BuildServiceParamBlock(params).size(), 65535u);
  // One more byte in the last value makes 65536, which is refused.
  params.Set(params.Count() - 1, "password=" + std::string(252, 'p'));
  EXPECT_TRUE(RaisesClientError([&] { BuildServiceParamBlock(params); }, ceParamBlockTooLong,
                                "Der Parameterblock ist länger als 65535 Bytes."));
}

TEST(ServiceConnection, RefusedLineIsRefusedAgainAtTheNextAttach) {
  TIBCustomService service;
  service.SetLoginPrompt(false);
  service.Params().Add("user_name=a");
  service.Params().Add("verbose=1");
  // "verbose" is a known name that is refused for this block, so the attach stops before any
  // handle exists.
  EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), ceSPBConstantNotSupported);
  // The failed build leaves ParamsChanged set and keeps no partial block, so the next attach
  // rebuilds the block and refuses it again instead of reusing bytes.
  EXPECT_TRUE(service.ParamsChanged());
  EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), ceSPBConstantNotSupported);
  EXPECT_TRUE(service.ParamBlock().empty());
}

TEST(ServiceConnection, LoginHandlerEditsTheLinesOrRefuses) {
  TIBCustomService service;
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName("localhost");
  service.Params().Add("user_name=a");
  service.OnLogin = [](TIBCustomService&, TStringList& lines) { lines.Add("sql_role_name=r"); };
  // The handler's lines become Params, and the refused role line stops the attach.
  EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), ceSPBConstantNotSupported);
  // The handler's edited lines stay in Params even though the attach then failed.
  EXPECT_EQ(service.Params().Lines(), (std::vector<std::string>{"user_name=a", "sql_role_name=r"}));

  // Any exception from the handler is reported as ceOperationCancelled, not passed through as it
  // is.
  service.OnLogin = [](TIBCustomService&, TStringList&) { throw std::runtime_error("cancel"); };
  EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), ceOperationCancelled);
}

TEST(ServiceConnection, DetachWhenNotAttached) {
  TIBCustomService service;
  // Writing false while detached is accepted and does nothing; only an explicit Detach complains.
  service.SetActive(false);
  EXPECT_FALSE(service.Active());
  EXPECT_EQ(ClientErrorOf([&] { service.Detach(); }), ceServiceNotActive);
}

TEST(ServiceConnection, LocalProtocolClearsServerName) {
  TIBCustomService service;
  service.SetProtocol(TProtocol::NamedPipe);
  service.SetServerName("srv");
  EXPECT_EQ(service.ServiceName(), "\\\\srv\\service_mgr");
  // Switching to Local clears the server name, so the service name falls back to the bare
  // "service_mgr".
  service.SetProtocol(TProtocol::Local);
  EXPECT_TRUE(service.ServerName().empty());
  EXPECT_EQ(service.ServiceName(), "service_mgr");
}

TEST(ServiceConnection, ActiveWrittenWhileLoadingIsOnlyRecorded) {
  TIBCustomService service;
  service.BeginLoading();
  // While loading, writing Active only stores the value and does not attach.
  service.SetActive(true);
  EXPECT_FALSE(service.Active());
  // Loading ends: the recorded value attaches, and that attach's error comes through.
  EXPECT_EQ(ClientErrorOf([&] { service.Loaded(); }), ceOperationCancelled);
  EXPECT_FALSE(service.Loading());
}

TEST(ConfigService, GenericStartIsRefused) {
  TIBConfigService service;
  // Code 96 is the literal that ServiceStart on a config service raises, and the text comes with
  // it.
  EXPECT_TRUE(RaisesClientError([&] { service.ServiceStart(); }, 96,
                                "Generisches ServiceStart ist hier nicht anwendbar: Verwenden Sie spezifische "
                                "Prozeduren, um die Konfigurationsparameter zu setzen."));
}

}  // namespace
