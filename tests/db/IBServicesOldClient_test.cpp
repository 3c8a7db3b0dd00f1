// A service attach on a version-5 client library, which has no services interface: the
// object is made, and the attach fails with client error 3 naming the entry point. Runs in
// its own program because it swaps the process-wide client library.
#include "db/IBServices.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"

#include <StandinPaths.h>
#include <gtest/gtest.h>

namespace {

class OldClient : public testing::Test {
protected:
  void SetUp() override {
    FreeClientLibrary();
    SetClientLibraryFile(QOR_STANDIN_V5);
  }
  void TearDown() override {
    FreeClientLibrary();
    SetClientLibraryFile("");
  }
};

TEST_F(OldClient, AttachRaisesVersion6Error) {
  ASSERT_EQ(ClientLibraryVersion(), 5);
  TIBCustomService service;
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName("localhost");
  service.SetLoginPrompt(false);
  service.Params().Add("user_name=SYSDBA");
  EXPECT_TRUE(dbtest::RaisesClientError(
      [&] { service.SetActive(true); }, ceVersion6Function,
      "isc_service_attach ist eine Funktion von InterBase 6. Um diese Funktionalität zu nutzen, müssen Sie auf IB6 "
      "updaten"));
  EXPECT_FALSE(service.Active());
}

}  // namespace
