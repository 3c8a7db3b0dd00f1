// The client library binding: the real library, a missing one, and two stand-in libraries
// built beside these tests (one without isc_rollback_retaining, one without isc_free).
// Every test runs in its own process under CTest; each still unloads what it loaded.
#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBUtils.h"
#include "support/FbTestEnv.h"

#include <StandinPaths.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace dbtest;

namespace {

// Unloads the client library before and after each test and clears the chosen file afterwards, so
// each test starts from the default library name with nothing loaded.
class ClientLibrary : public ::testing::Test {
protected:
  void SetUp() override { FreeClientLibrary(); }
  void TearDown() override {
    FreeClientLibrary();
    SetClientLibraryFile("");
  }
};

// The shared tail of client error 3: the text of each placeholder call is the entry point's name
// followed by this.
const std::string Version6Text =
    " ist eine Funktion von InterBase 6. Um diese Funktionalität zu nutzen, müssen Sie auf IB6 updaten";

}  // namespace

TEST_F(ClientLibrary, RealLibraryLoadsAsVersion6AndCountsCalls) {
  EXPECT_EQ(ClientLibraryName(), "libfbclient.so.2");
  ASSERT_TRUE(TryLoadClientLibrary());
  EXPECT_EQ(ClientLibraryVersion(), 6);
  const TClientApi& api = ClientApi();
  EXPECT_NE(api.isc_rollback_retaining, nullptr);
  EXPECT_NE(api.isc_service_attach, nullptr);

  const auto before = ClientCallCount();
  // isc_vax_integer reads its bytes least significant first, so 01 02 gives 0x0201; each call made
  // through the table raises ClientCallCount by one.
  EXPECT_EQ(api.isc_vax_integer("\x01\x02", 2), 0x0201);
  EXPECT_EQ(ClientCallCount(), before + 1);
  // A version-6 entry of a version-6 library is the real one, not a placeholder.
  EXPECT_EQ(api.isc_vax_integer("\x3e\x00\x00\x00", 4), 0x3e);
  EXPECT_EQ(ClientCallCount(), before + 2);
}

TEST_F(ClientLibrary, MissingLibraryIsClientError1AtEveryConstructionUntilItIsFound) {
  SetClientLibraryFile("libqor-no-such-client.so");
  EXPECT_FALSE(TryLoadClientLibrary());
  const std::string message = "InterBase-DLL libqor-no-such-client.so wurde im Pfad nicht gefunden";
  const std::function<void()> constructions[] = {
      [] { RequireClientLibrary(); },
      [] { TIBDatabase db; },
      [] { TIBTransaction t; },
      [] { ClientApi(); },
  };
  // All four paths report client error 1 with the file's name; a failed load is not kept as final,
  // which the next step relies on.
  for (const auto& construct : constructions) EXPECT_TRUE(RaisesClientError(construct, ceLibraryNotFound, message));
  // The next construction tries again and finds a library now on offer.
  SetClientLibraryFile("libfbclient.so.2");
  EXPECT_NO_THROW({ TIBDatabase db; });
  EXPECT_EQ(ClientLibraryVersion(), 6);
}

TEST_F(ClientLibrary, LibraryWithoutRollbackRetainingIsVersion5WithPlaceholders) {
  SetClientLibraryFile(QOR_STANDIN_V5);
  ASSERT_TRUE(TryLoadClientLibrary());
  EXPECT_EQ(ClientLibraryVersion(), 5);
  const TClientApi& api = ClientApi();

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  ISC_STATUS* sv = StatusVector();
  const Case cases[] = {
      {"isc_rollback_retaining", [&] { api.isc_rollback_retaining(sv, nullptr); }},
      {"isc_service_attach", [&] { api.isc_service_attach(sv, 11, "service_mgr", nullptr, 0, nullptr); }},
      {"isc_service_query",
       [&] { api.isc_service_query(sv, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr); }},
      {"isc_encode_timestamp", [&] { api.isc_encode_timestamp(nullptr, nullptr); }},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(RaisesClientError(c.call, ceVersion6Function, c.name + Version6Text)) << c.name;

  TIBTransaction t;
  // Choosing TARollbackRetaining on a version-5 library raises and leaves the default action at
  // TACommit, while TACommitRetaining is still accepted.
  EXPECT_TRUE(RaisesClientError([&] { t.SetDefaultAction(TARollbackRetaining); }, ceVersion6Function,
                                "isc_rollback_retaining" + Version6Text));
  EXPECT_EQ(t.DefaultAction(), TACommit);
  EXPECT_NO_THROW(t.SetDefaultAction(TACommitRetaining));
}

TEST_F(ClientLibrary, Version5LibraryStillAttachesAndRunsTransactions) {
  SetClientLibraryFile(QOR_STANDIN_V5);
  // No explicit load: asking for the version loads the chosen file.
  ASSERT_EQ(ClientLibraryVersion(), 5);
  fbtest::TempDatabase file(fbtest::TempDatabase::Kind::EmptyDialect1);
  {
    // The database and transaction live in this block so they are gone before TearDown unloads the
    // library.
    TIBDatabase db;
    TIBTransaction t;
    t.SetDefaultDatabase(&db);
    Login(db, file.Name());
    db.SetConnected(true);
    EXPECT_EQ(db.DBSQLDialect(), 1);
    t.StartWork();
    t.CommitWork();
    t.StartWork();
    t.RollbackWork();
    EXPECT_FALSE(t.Active());
    db.CloseConnection();
    EXPECT_FALSE(db.Connected());
  }
}

// A library without isc_free fails to bind: each attempt raises EOSError with ENOENT, a head in
// the system error format and the loader's own text, and later constructions fail the same way, so
// nothing from the failed load is kept.
TEST_F(ClientLibrary, MissingRequiredEntryIsTheOperatingSystemErrorAndNothingIsBound) {
  SetClientLibraryFile(QOR_STANDIN_NOFREE);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      TryLoadClientLibrary();
      ADD_FAILURE() << "no error";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOENT);
      const std::string head = "Systemfehler.  Code: " + std::to_string(ENOENT) + ".\r\n";
      EXPECT_EQ(e.Message().substr(0, head.size()), head);
      // The loader's own text names the entry point.
      EXPECT_NE(e.Message().find("undefined symbol: isc_free"), std::string::npos) << e.Message();
    }
  }
  EXPECT_THROW({ TIBDatabase db; }, EOSError);
  EXPECT_THROW(ClientApi(), EOSError);
}

namespace {

// Notes each notification with the call count it sees.
class RecordingObserver : public TClientCallObserver {
public:
  // The count is already raised when BeforeClientCall runs, so both notes of one call carry the
  // same number.
  void BeforeClientCall() noexcept override { seen.push_back("before " + std::to_string(ClientCallCount())); }
  void AfterClientCall() noexcept override { seen.push_back("after " + std::to_string(ClientCallCount())); }
  std::vector<std::string> seen;
};

}  // namespace

TEST_F(ClientLibrary, TheObserverHearsOfEachCallBeforeAndAfterItAndOnlyWhileSet) {
  const TClientApi& api = ClientApi();
  RecordingObserver observer;
  // Setting returns the observer it replaces; none is set at the start of a test.
  ASSERT_EQ(SetClientCallObserver(&observer), nullptr);
  const auto n = ClientCallCount();
  EXPECT_EQ(api.isc_vax_integer("\x01\x02", 2), 0x0201);
  // A call that fails is heard of all the same: a status vector with an error in it.
  ISC_STATUS status[20] = {isc_arg_gds, isc_io_error, isc_arg_end};
  EXPECT_NE(api.isc_sqlcode(status), 0);
  // Unsetting returns this observer, and the call after it leaves no notes.
  EXPECT_EQ(SetClientCallObserver(nullptr), &observer);
  api.isc_vax_integer("\x01\x02", 2);
  // Turns an offset from the starting count into the text the observer wrote, e.g. at(2) is n + 2.
  const auto at = [n](int k) { return std::to_string(n + static_cast<unsigned>(k)); };
  EXPECT_EQ(observer.seen, (std::vector<std::string>{"before " + at(1), "after " + at(1), "before " + at(2),
                                                     "after " + at(2)}));
}
