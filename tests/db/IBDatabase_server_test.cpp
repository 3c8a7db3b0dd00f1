// The connection against the local server, each test on its own temporary dialect-1
// database: attach, the server's own failure messages, the dialect (and a dialect that cannot
// be read), the rules while connected, the ordered close, the idle timer, and per-thread
// status vectors.
#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "support/FbTestEnv.h"

#include <StandinPaths.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dbtest;

// Each test gets its own fresh dialect-1 file and a connection that holds the login lines but is
// not yet connected.
class Connection : public ::testing::Test {
protected:
  fbtest::TempDatabase file{fbtest::TempDatabase::Kind::EmptyDialect1};
  TIBDatabase db;
  void SetUp() override { Login(db, file.Name(), fbtest::AdminUser(), fbtest::AdminPassword()); }
};

}  // namespace

// The connection starts at the default dialect 3. Attaching to the dialect-1 file lowers
// SQLDialect to the database's dialect. The downgrade warning fires after BeforeConnect and before
// the clients are told and AfterConnect runs.
TEST_F(Connection, AttachReadsDialectDowngradesOnceAndAttachesOnlyOnce) {
  std::vector<std::string> events;
  db.BeforeConnect = [&](TIBDatabase&) { events.push_back("BeforeConnect"); };
  db.AfterConnect = [&](TIBDatabase&) { events.push_back("AfterConnect"); };
  db.OnDialectDowngradeWarning = [&](TIBDatabase& sender) {
    EXPECT_EQ(&sender, &db);
    events.push_back("Downgrade");
  };
  db.RegisterClient(this, [&](bool connecting) { events.push_back(connecting ? "client:open" : "client:close"); });
  ASSERT_EQ(db.SQLDialect(), 3);

  db.SetConnected(true);
  EXPECT_TRUE(db.Connected());
  EXPECT_NE(db.DatabaseHandle(), 0u);
  EXPECT_EQ(db.DBSQLDialect(), 1);
  EXPECT_EQ(db.SQLDialect(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeConnect", "Downgrade", "client:open", "AfterConnect"}));

  // A second SetConnected(true) while connected keeps the handle, makes no client library call and
  // fires no events.
  const auto handle = db.DatabaseHandle();
  const auto calls = ClientCallCount();
  db.SetConnected(true);
  EXPECT_EQ(db.DatabaseHandle(), handle);
  EXPECT_EQ(ClientCallCount(), calls);
  EXPECT_EQ(events.size(), 4u);

  // A dialect above the database's is refused while connected.
  EXPECT_EQ(ClientErrorOf([&] { db.SetSQLDialect(3); }), ceInvalidSQLDialect);

  // DBSQLDialect still reports the dialect read at attach after the close.
  db.CloseConnection();
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.DBSQLDialect(), 1);
  EXPECT_EQ(events.back(), "client:close");
  db.UnRegisterClient(this);
  // Reconnecting at dialect 1 fires no second downgrade.
  db.SetConnected(true);
  // SQLDialect is already 1 from the first attach, so this reconnect has nothing to lower.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Downgrade"), 1);
}

// The client library answers the attach but not the question about the dialect: the
// connection detaches again, raises the library's error and runs none of its after-connect
// steps. The stand-in library attaches for real and fails only that question.
TEST(ConnectionDialectRead, FailureAfterTheAttachDetachesAndRaises) {
  // Constructed before the file and the connection, so it is destroyed after them. It frees the
  // loaded client library before setting the library file, so the next client call loads the file
  // just set. It frees it again on the way out.
  struct StandIn {
    StandIn() {
      FreeClientLibrary();
      SetClientLibraryFile(QOR_STANDIN_BADINFO);
    }
    ~StandIn() {
      FreeClientLibrary();
      SetClientLibraryFile("");
    }
  } standIn;
  fbtest::TempDatabase file{fbtest::TempDatabase::Kind::EmptyDialect1};
  // Counts the user attachments other than isql's own. Finding "<0>" after the failure shows the
  // detach really reached the server.
  const std::string countAttachments = IsqlConnect(file) +
                                       "SELECT '<' || COUNT(*) || '>' FROM MON$ATTACHMENTS "
                                       "WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION;\n";
  TIBDatabase db;
  Login(db, file.Name());
  std::vector<std::string> events;
  db.AfterConnect = [&](TIBDatabase&) { events.push_back("AfterConnect"); };
  // Registered with &events as its key. An empty events list afterwards shows that neither the
  // client notice nor AfterConnect ran.
  db.RegisterClient(&events, [&](bool connecting) { events.push_back(connecting ? "client:open" : "client:close"); });
  try {
    db.SetConnected(true);
    ADD_FAILURE() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.EngineCode(), 335544324);  // invalid database handle
  }
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.DatabaseHandle(), 0u);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(fbtest::RunIsql(countAttachments).find("<0>"), std::string::npos);
}

TEST_F(Connection, ChangesWhileConnectedAreRefused) {
  db.SetConnected(true);
  // A snapshot of the lines, to show that the refused edits left the list untouched.
  const std::vector<std::string> lines = db.Params().Lines();
  EXPECT_EQ(ClientErrorOf([&] { db.Params().Add("sql_role_name=R"); }), ceDatabaseOpen);
  EXPECT_EQ(ClientErrorOf([&] { db.Params().Set(0, "lc_ctype=NONE"); }), ceDatabaseOpen);
  EXPECT_EQ(ClientErrorOf([&] { db.Params().Delete(0); }), ceDatabaseOpen);
  EXPECT_EQ(ClientErrorOf([&] { db.Params().Clear(); }), ceDatabaseOpen);
  EXPECT_EQ(db.Params().Lines(), lines);

  const std::string name = db.DatabaseName();
  EXPECT_EQ(ClientErrorOf([&] { db.SetDatabaseName(name + "x"); }), ceDatabaseOpen);
  EXPECT_EQ(db.DatabaseName(), name);
  // Setting the same name is not a change, so it raises nothing while connected.
  EXPECT_EQ(ClientErrorOf([&] { db.SetDatabaseName(name); }), 0);  // unchanged: no effect
  EXPECT_TRUE(db.Connected());
}

TEST_F(Connection, RefusedLineThenCorrectedConnects) {
  // The page_size line is refused while the parameter block is built, and the connection stays
  // closed. Deleting that last line leaves only the login lines, and the next connect succeeds.
  db.Params().Add("page_size=4096");
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceDPBConstantNotSupported);
  EXPECT_FALSE(db.Connected());
  db.Params().Delete(db.Params().Count() - 1);
  db.SetConnected(true);
  EXPECT_TRUE(db.Connected());
}

TEST(ConnectionLogin, SecondUserWrongPasswordAndMissingFileReachTheServer) {
  fbtest::TempDatabase file(fbtest::TempDatabase::Kind::EmptyDialect1);
  // A second login on the server, used by the first two blocks.
  fbtest::TempUser user("qortest", "Pw0rd.x");
  {
    TIBDatabase db;
    Login(db, file.Name(), user.Name(), user.Password());
    db.SetConnected(true);
    EXPECT_TRUE(db.Connected());
  }
  {
    TIBDatabase db;
    Login(db, file.Name(), user.Name(), "wrong");
    try {
      db.SetConnected(true);
      ADD_FAILURE() << "attached with a wrong password";
    } catch (const EIBInterBaseError& e) {
      EXPECT_EQ(e.EngineCode(), isc_login);
      EXPECT_EQ(e.Message(),
                "Your user name and password are not defined. Ask your database administrator to set up a "
                "Firebird login");
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.DatabaseHandle(), 0u);
  }
  {
    TIBDatabase db;
    // A file that does not exist in the temporary file's directory, named through the server. The
    // expected message starts by quoting this path and ending the line with "\r\n". The full
    // message must not end with a period.
    const std::string missing = (file.Path().parent_path() / "missing.gdb").string();
    Login(db, fbtest::ServerName(missing), fbtest::AdminUser(), fbtest::AdminPassword());
    try {
      db.SetConnected(true);
      ADD_FAILURE() << "attached to a missing file";
    } catch (const EIBInterBaseError& e) {
      EXPECT_EQ(e.EngineCode(), isc_io_error);
      EXPECT_EQ(e.SqlCode(), -902);
      const std::string head = "I/O error during \"open\" operation for file \"" + missing + "\"\r\n";
      EXPECT_EQ(e.Message().substr(0, head.size()), head) << e.Message();
      EXPECT_NE(e.Message().back(), '.');
    }
    EXPECT_FALSE(db.Connected());
  }
}

// The expected close order is BeforeDisconnect first. Then each transaction ends by its default
// action, with the binding told before and after. Then the binding is told about the disconnect
// while the connection still stands, with the default transaction already inactive.
// AfterDisconnect comes last.
TEST_F(Connection, CloseEndsTransactionsFirstThenBindingsThenDetaches) {
  CreateTable(file);
  TIBTransaction commits, rollsBack;
  commits.SetDefaultDatabase(&db);
  rollsBack.SetDefaultDatabase(&db);
  // Only this transaction is set to roll back at close. The other keeps its default action, which
  // the rows read afterwards show as a commit.
  rollsBack.SetDefaultAction(TARollback);
  db.SetDefaultTransaction(&commits);

  std::vector<std::string> events;
  TIBBase binding;
  binding.SetDatabase(&db);
  ASSERT_EQ(binding.Transaction(), &commits);
  binding.BeforeTransactionEnd = [&](TIBBase&) { events.push_back("BeforeTransactionEnd"); };
  binding.AfterTransactionEnd = [&](TIBBase&) { events.push_back("AfterTransactionEnd"); };
  binding.BeforeDatabaseDisconnect = [&](TIBBase&) {
    EXPECT_TRUE(db.Connected());
    EXPECT_FALSE(commits.Active());
    events.push_back("BeforeDatabaseDisconnect");
  };
  binding.AfterDatabaseDisconnect = [&](TIBBase&) {
    EXPECT_FALSE(db.Connected());
    events.push_back("AfterDatabaseDisconnect");
  };
  db.BeforeDisconnect = [&](TIBDatabase&) { events.push_back("BeforeDisconnect"); };
  db.AfterDisconnect = [&](TIBDatabase&) { events.push_back("AfterDisconnect"); };

  db.SetConnected(true);
  commits.StartWork();
  rollsBack.StartWork();
  // The statements go straight through the client library, so only how each transaction ends
  // decides whether its row survives.
  Exec(db, commits, "INSERT INTO T VALUES (1)");
  Exec(db, rollsBack, "INSERT INTO T VALUES (2)");

  db.CloseConnection();
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(commits.Active());
  EXPECT_FALSE(rollsBack.Active());
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeDisconnect", "BeforeTransactionEnd", "AfterTransactionEnd",
                                              "BeforeDatabaseDisconnect", "AfterDatabaseDisconnect",
                                              "AfterDisconnect"}));
  // The default action decided each end: row 1 was committed, row 2 rolled back.
  const std::string rows = Rows(file);
  EXPECT_NE(rows.find("<1>"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("<2>"), std::string::npos) << rows;
}

// Destroying a connection that is still connected closes it. The transaction ends with a commit,
// so isql sees row 7, and its default database is cleared because the connection no longer exists.
TEST_F(Connection, DestroyedWhileConnectedClosesAndCommits) {
  CreateTable(file);
  TIBTransaction t;
  {
    TIBDatabase local;
    Login(local, file.Name(), fbtest::AdminUser(), fbtest::AdminPassword());
    t.SetDefaultDatabase(&local);
    local.SetConnected(true);
    t.StartWork();
    Exec(local, t, "INSERT INTO T VALUES (7)");
  }
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.DefaultDatabase(), nullptr);
  EXPECT_NE(Rows(file).find("<7>"), std::string::npos);
}

// The timer is ticked by hand. A tick arms CanTimeout, and any client call clears it. A tick that
// finds it still armed closes the connection, ending the transaction, and then runs OnIdleTimer.
// Trace: the first tick arms, StartWork clears, the second tick arms again, the third closes. The
// fourth tick, with the connection closed, does nothing.
TEST_F(Connection, IdleTimerClosesAfterAFullIntervalWithoutClientCalls) {
  int idle = 0;
  db.OnIdleTimer = [&](TIBDatabase& sender) {
    EXPECT_EQ(&sender, &db);
    EXPECT_FALSE(db.Connected());
    ++idle;
  };
  db.SetIdleTimer(1000);
  db.SetConnected(true);
  TIBTransaction t;
  t.SetDefaultDatabase(&db);

  db.Timer().Tick();  // arms CanTimeout
  EXPECT_TRUE(db.CanTimeout());
  t.StartWork();      // a client call in between clears it
  EXPECT_FALSE(db.CanTimeout());
  db.Timer().Tick();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(idle, 0);
  db.Timer().Tick();  // a full interval without calls: closed, the transaction ended
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(idle, 1);
  db.Timer().Tick();
  EXPECT_EQ(idle, 1);
}

// The barrier fixes the order. A fails on a missing file first, then B fails with a wrong
// password. A reads its status vector only after B's failure and must still hold only its own
// error, so each thread keeps its own vector.
TEST(StatusVectorThreads, AFailureOnOneThreadLeavesAnothersVectorAlone) {
  fbtest::TempDatabase file(fbtest::TempDatabase::Kind::EmptyDialect1);
  const std::string missing = fbtest::ServerName(file.Path().parent_path() / "missing.gdb");
  std::barrier sync(2);
  ISC_STATUS seenA = 0, seenB = 0;
  // hasOtherA starts true, so the final check fails if thread A never sets it.
  bool hasOwnA = false, hasOtherA = true;

  std::thread a([&] {
    TIBDatabase db;
    Login(db, missing, fbtest::AdminUser(), fbtest::AdminPassword());
    EXPECT_THROW(db.SetConnected(true), EIBInterBaseError);
    sync.arrive_and_wait();  // A failed; B fails now
    sync.arrive_and_wait();  // B failed
    seenA = StatusVector()[1];
    hasOwnA = StatusHasCode({isc_io_error});
    hasOtherA = StatusHasCode({isc_login});
  });
  std::thread b([&] {
    TIBDatabase db;
    Login(db, file.Name(), fbtest::AdminUser(), "not the password");
    sync.arrive_and_wait();
    try {
      db.SetConnected(true);
    } catch (const EIBInterBaseError& e) {
      EXPECT_EQ(e.EngineCode(), isc_login);
    }
    sync.arrive_and_wait();
    seenB = StatusVector()[1];
  });
  a.join();
  b.join();
  EXPECT_EQ(seenA, isc_io_error);
  EXPECT_TRUE(hasOwnA);
  EXPECT_FALSE(hasOtherA);
  EXPECT_EQ(seenB, isc_login);
}
