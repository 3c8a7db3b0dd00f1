// Transactions against the local server on a temporary dialect-1 database: start, commit
// and rollback with their notifications, the parameter block at the server, retaining ends,
// a transaction over two connections, auto-stop, idle end and destruction.
#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbtest;

// Each test gets a fresh dialect-1 file with table T, a logged-in connection and a transaction set
// as each other's defaults, all linked before SetConnected(true) opens the connection.
class Transactions : public ::testing::Test {
protected:
  fbtest::TempDatabase file{fbtest::TempDatabase::Kind::EmptyDialect1};
  TIBDatabase db;
  TIBTransaction t;
  void SetUp() override {
    CreateTable(file);
    Login(db, file.Name());
    t.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&t);
    db.SetConnected(true);
  }
};

}  // namespace

TEST_F(Transactions, StartCommitRollbackWithNotificationsAroundTheEnd) {
  std::vector<std::string> events;
  TIBBase binding;
  binding.SetDatabase(&db);
  ASSERT_EQ(binding.Transaction(), &t);
  // The binding reaches t only through db's default transaction. Before each end it sees t still
  // active, and after it sees t ended.
  binding.BeforeTransactionEnd = [&](TIBBase& sender) {
    EXPECT_EQ(&sender, &binding);
    EXPECT_TRUE(t.Active());
    events.push_back("before");
  };
  binding.AfterTransactionEnd = [&](TIBBase&) {
    EXPECT_FALSE(t.Active());
    events.push_back("after");
  };

  t.StartWork();
  EXPECT_TRUE(t.Active());
  EXPECT_NE(t.TransactionHandle(), 0u);
  EXPECT_NE(*binding.TRHandle(), 0u);
  // While active, a second start and any parameter change are refused with ceInTransaction; the
  // refused Add leaves the list empty.
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceInTransaction);
  EXPECT_EQ(ClientErrorOf([&] { t.Params().Add("nowait"); }), ceInTransaction);
  EXPECT_EQ(t.Params().Count(), 0);
  Exec(db, t, "INSERT INTO T VALUES (1)");
  t.CommitWork();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.TransactionHandle(), 0u);

  t.SetActive(true);
  Exec(db, t, "INSERT INTO T VALUES (2)");
  t.SetActive(false);  // rolls back
  EXPECT_FALSE(t.Active());
  // Each end gives one before/after pair in that order: the commit first, then the rollback done
  // by SetActive(false).
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "before", "after"}));

  const std::string rows = Rows(file);
  EXPECT_NE(rows.find("<1>"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("<2>"), std::string::npos) << rows;

  // The pattern of the keyword registration: commit when active, then start.
  for (int i = 0; i < 3; ++i) {
    if (t.Active()) t.CommitWork();
    EXPECT_NO_THROW(t.StartWork());
  }
}

// CommitRetaining makes row 3 permanent without ending t or changing its handle. RollbackRetaining
// undoes only row 4. Neither one calls BeforeTransactionEnd, so the last RollbackWork cannot take
// row 3 back.
TEST_F(Transactions, RetainingEndsKeepTheHandleAndTellNoBinding) {
  int told = 0;
  TIBBase binding;
  binding.SetTransaction(&t);
  binding.BeforeTransactionEnd = [&](TIBBase&) { ++told; };
  t.StartWork();
  const auto handle = t.TransactionHandle();
  Exec(db, t, "INSERT INTO T VALUES (3)");
  t.CommitRetaining();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.TransactionHandle(), handle);
  Exec(db, t, "INSERT INTO T VALUES (4)");
  t.RollbackRetaining();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(told, 0);
  t.RollbackWork();
  const std::string rows = Rows(file);
  EXPECT_NE(rows.find("<3>"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("<4>"), std::string::npos) << rows;
}

TEST_F(Transactions, ParamBlockReachesTheServerAndARefusedLineSendsNothing) {
  t.Params().Add("read_committed");
  t.Params().Add("rec_version");
  t.Params().Add("nowait");
  t.StartWork();
  t.CommitWork();

  // A read-only transaction is refused writes by the server itself.
  t.Params().Clear();
  t.Params().Add("read");
  t.StartWork();
  EXPECT_THROW(Exec(db, t, "INSERT INTO T VALUES (5)"), EIBInterBaseError);
  t.RollbackWork();

  t.Params().Add("autocommit");
  const auto calls = ClientCallCount();
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceTPBConstantNotSupported);
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceTPBConstantNotSupported);
  EXPECT_EQ(ClientCallCount(), calls);
  EXPECT_FALSE(t.Active());
  t.Params().Set(1, "foo=1");
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceTPBConstantUnknown);
  t.Params().Delete(1);
  t.StartWork();
  EXPECT_TRUE(t.Active());
}

// t spans both connections, so one commit lands both rows. Once db2 is closed, StartWork refuses
// and does not reopen it.
TEST_F(Transactions, OneTransactionOverTwoConnections) {
  fbtest::TempDatabase second(fbtest::TempDatabase::Kind::EmptyDialect1);
  CreateTable(second);
  TIBDatabase db2;
  Login(db2, second.Name());
  db2.SetConnected(true);
  t.AddDatabase(&db2);
  t.StartWork();
  Exec(db, t, "INSERT INTO T VALUES (10)");
  Exec(db2, t, "INSERT INTO T VALUES (20)");
  t.CommitWork();
  EXPECT_NE(Rows(file).find("<10>"), std::string::npos);
  EXPECT_NE(Rows(second).find("<20>"), std::string::npos);

  // Every listed connection must be open.
  db2.CloseConnection();
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceDatabaseClosed);
  EXPECT_FALSE(db2.Connected());
}

// The data set is bound through the TIBBase link. With saCommit, CheckAutoStop waits while it is
// open and commits once it is closed, keeping row 6.
TEST_F(Transactions, AutoStopEndsOnlyWhenNoBoundDataSetIsOpen) {
  FakeDataSet dataSet;
  TIBBase link(&dataSet);
  link.SetTransaction(&t);
  t.StartWork();
  t.CheckAutoStop();  // saNone
  EXPECT_TRUE(t.Active());

  t.SetAutoStopAction(saCommit);
  dataSet.active = true;
  t.CheckAutoStop();
  EXPECT_TRUE(t.Active());
  Exec(db, t, "INSERT INTO T VALUES (6)");
  dataSet.active = false;
  t.CheckAutoStop();
  EXPECT_FALSE(t.Active());
  EXPECT_NE(Rows(file).find("<6>"), std::string::npos);

  t.SetAutoStopAction(saCommitRetaining);
  t.StartWork();
  t.CheckAutoStop();
  EXPECT_TRUE(t.Active());  // retaining keeps it going
}

// After the first tick, t stays active and CanTimeout is true. CallClient clears the flag on t and
// db, so the next tick again leaves t active. Only the tick after that ends t with TARollback,
// fires OnIdleTimer once and drops row 8.
TEST_F(Transactions, IdleTimerEndsWithTheDefaultAction) {
  int idle = 0;
  t.OnIdleTimer = [&](TIBTransaction&) { ++idle; };
  t.SetDefaultAction(TARollback);
  t.SetIdleTimer(500);
  t.StartWork();
  Exec(db, t, "INSERT INTO T VALUES (8)");
  t.Timer().Tick();
  EXPECT_TRUE(t.Active());
  EXPECT_TRUE(t.CanTimeout());
  Exec(db, t, "INSERT INTO T VALUES (9)");
  t.CallClient(0, true);  // what every component does with a client result
  EXPECT_FALSE(t.CanTimeout());
  EXPECT_FALSE(db.CanTimeout());
  t.Timer().Tick();
  EXPECT_TRUE(t.Active());
  t.Timer().Tick();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(Rows(file).find("<8>"), std::string::npos);
}

// Destroying the active local transaction ends it with its default TACommit, which keeps row 11.
// TransactionFree fires once and the binding loses its transaction but keeps db, whose default
// transaction is still t.
TEST_F(Transactions, DestroyedWhileActiveEndsByItsDefaultActionAndFreesBindings) {
  TIBBase binding;
  int freed = 0;
  binding.TransactionFree = [&](TIBBase&) { ++freed; };
  {
    TIBTransaction local;
    local.SetDefaultDatabase(&db);
    binding.SetTransaction(&local);
    local.StartWork();
    Exec(db, local, "INSERT INTO T VALUES (11)");
  }
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(binding.Transaction(), nullptr);
  EXPECT_EQ(binding.Database(), &db);
  EXPECT_NE(Rows(file).find("<11>"), std::string::npos);
  EXPECT_EQ(db.FindDefaultTransaction(), &t);
}

// A throwing BeforeTransactionEnd aborts CommitWork and leaves t active, but ForceClose still ends
// t and zeroes its handle.
TEST_F(Transactions, AFailingBindingStopsACommitButNotAForcedEnd) {
  TIBBase binding;
  binding.SetTransaction(&t);
  binding.BeforeTransactionEnd = [](TIBBase&) { throw EIBClientError(0, 0, "cannot close"); };
  t.StartWork();
  EXPECT_THROW(t.CommitWork(), EIBClientError);
  EXPECT_TRUE(t.Active());

  // Closing the connection by force ends the transaction all the same.
  db.ForceClose();
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.TransactionHandle(), 0u);
}
