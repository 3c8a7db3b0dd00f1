// The connection without a server: defaults, the checks made before anything is sent, the
// lists of transactions and bindings with their two-sided links, and the idle timer.
#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace dbtest;

TEST(Database, DefaultsAfterConstruction) {
  TIBDatabase db;
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.DatabaseHandle(), 0u);
  EXPECT_TRUE(db.DatabaseName().empty());
  EXPECT_EQ(db.Params().Count(), 0);
  EXPECT_TRUE(db.LoginPrompt());
  EXPECT_EQ(db.SQLDialect(), 3);
  EXPECT_EQ(db.DBSQLDialect(), 3);
  EXPECT_EQ(db.IdleTimer(), 0);
  EXPECT_TRUE(db.AllowStreamedConnected());
  EXPECT_EQ(db.DefaultTransaction(), nullptr);
  EXPECT_FALSE(db.Timer().Running());
  // The internal transaction is listed, belongs to this connection, and is never the default.
  EXPECT_EQ(db.TransactionCount(), 1);
  EXPECT_EQ(db.InternalTransaction().DefaultDatabase(), &db);
  EXPECT_EQ(db.FindDefaultTransaction(), nullptr);
}

TEST(Database, ChecksBeforeAnythingIsSent) {
  TIBDatabase db;
  db.SetLoginPrompt(false);
  const auto calls = ClientCallCount();

  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceDatabaseNameMissing);

  db.SetDatabaseName("localhost:/nowhere/never.gdb");
  db.Params().Add("page_size=4096");
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceDPBConstantNotSupported);
  // Refused again on the next try: the block is built anew, never sent half-built.
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceDPBConstantNotSupported);
  db.Params().Set(0, "num_buffers=many");
  EXPECT_THROW(db.SetConnected(true), EConvertError);

  db.Params().Clear();
  db.SetLoginPrompt(true);  // no login handler and no dialog: the login counts as cancelled
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceOperationCancelled);
  db.OnLogin = [](TIBDatabase&, TStringList&) { return false; };
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceOperationCancelled);

  EXPECT_EQ(ClientCallCount(), calls);
  EXPECT_FALSE(db.Connected());
  // Closing what is not open does nothing.
  EXPECT_NO_THROW(db.CloseConnection());
  EXPECT_NO_THROW(db.ForceClose());
}

// isc_attach_database takes the name's and the block's lengths as signed 16-bit numbers: a
// longer block would go out with a wrapped length (65,536 bytes as 0; 32,896 bytes as a
// negative length, which the client library reads as some 4 GB), so both are refused first.
TEST(Database, OverlongNameOrBlockIsRefusedBeforeAnythingIsSent) {
  TIBDatabase db;
  db.SetLoginPrompt(false);
  const auto calls = ClientCallCount();

  db.SetDatabaseName("localhost:/" + std::string(32757, 'x'));  // 32768 bytes
  EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceNameTooLong);

  db.SetDatabaseName("localhost:/nowhere/never.gdb");
  for (int items : {257, 129}) {
    SCOPED_TRACE(items);
    db.Params().Clear();
    for (int i = 0; i < items; ++i) db.Params().Add("lc_messages=" + std::string(253, 'm'));
    EXPECT_EQ(ClientErrorOf([&] { db.SetConnected(true); }), ceParamBlockTooLong);
  }
  EXPECT_EQ(ClientCallCount(), calls);
  EXPECT_FALSE(db.Connected());
}

TEST(Database, PropertyChecks) {
  TIBDatabase db;
  EXPECT_EQ(ClientErrorOf([&] { db.SetSQLDialect(0); }), ceInvalidSQLDialect);
  EXPECT_EQ(db.SQLDialect(), 3);
  EXPECT_EQ(ClientErrorOf([&] { db.SetSQLDialect(1); }), 0);
  EXPECT_EQ(db.SQLDialect(), 1);

  EXPECT_EQ(ClientErrorOf([&] { db.SetIdleTimer(-1); }), ceTimeoutNegative);
  db.SetIdleTimer(250);
  EXPECT_EQ(db.Timer().Interval(), 250);
  EXPECT_TRUE(db.Timer().Enabled());
  EXPECT_TRUE(db.Timer().Running());
  db.SetIdleTimer(0);
  EXPECT_EQ(db.Timer().Interval(), 0);
  EXPECT_FALSE(db.Timer().Enabled());

  // Not connected: the idle tick does nothing.
  db.SetIdleTimer(10);
  int idle = 0;
  db.OnIdleTimer = [&](TIBDatabase&) { ++idle; };
  db.Timer().Tick();
  db.Timer().Tick();
  EXPECT_EQ(idle, 0);
}

TEST(Database, DefaultTransactionRules) {
  TIBDatabase db;
  auto t1 = std::make_unique<TIBTransaction>();
  TIBTransaction t2, t3;

  db.SetDefaultTransaction(t1.get());
  EXPECT_GE(db.FindTransaction(t1.get()), 0);
  EXPECT_EQ(t1->FindDatabase(&db), 0);
  EXPECT_EQ(db.FindDefaultTransaction(), t1.get());
  EXPECT_EQ(t1->FindDefaultDatabase(), &db);

  // A replaced default that does not belong to this connection leaves both lists.
  db.SetDefaultTransaction(&t2);
  EXPECT_EQ(db.FindTransaction(t1.get()), -1);
  EXPECT_EQ(t1->DatabaseCount(), 0);
  EXPECT_EQ(db.DefaultTransaction(), &t2);

  // One whose default database is this connection stays listed.
  t3.SetDefaultDatabase(&db);
  db.SetDefaultTransaction(&t3);
  EXPECT_EQ(db.FindTransaction(&t2), -1);
  db.SetDefaultTransaction(nullptr);
  EXPECT_GE(db.FindTransaction(&t3), 0);
  EXPECT_EQ(db.FindDefaultTransaction(), &t3);

  // Destroying the default transaction clears the property and the list slot.
  db.SetDefaultTransaction(t1.get());
  const int slot = db.FindTransaction(t1.get());
  t1.reset();
  EXPECT_EQ(db.DefaultTransaction(), nullptr);
  EXPECT_EQ(db.Transactions()[static_cast<std::size_t>(slot)], nullptr);
  // The next transaction fills that empty slot; adding it again keeps that slot.
  EXPECT_EQ(db.AddTransaction(&t2), slot);
  EXPECT_EQ(db.AddTransaction(&t2), slot);
  EXPECT_EQ(t2.FindDatabase(&db), 0);
}

// Every list of the connection and the transaction follows one rule, from either side: adding
// what is listed gives the slot it has and lists nothing twice; removing by slot clears both
// sides.
TEST(Database, OneRuleForEveryLinkFromEitherSide) {
  TIBDatabase db;
  TIBTransaction t;
  TIBBase binding;
  struct Case {
    const char* name;
    std::function<int()> add;
    std::function<int()> addFromOtherSide;  // gives the other side's slot
    std::function<int()> count;
    std::function<int()> countOnOtherSide;
    std::function<void(int)> remove;
  };
  const Case cases[] = {
      {"connection lists transaction", [&] { return db.AddTransaction(&t); }, [&] { return t.AddDatabase(&db); },
       [&] { return db.TransactionCount(); }, [&] { return t.DatabaseCount(); },
       [&](int slot) { db.RemoveTransaction(slot); }},
      {"transaction lists connection", [&] { return t.AddDatabase(&db); }, [&] { return db.AddTransaction(&t); },
       [&] { return t.DatabaseCount(); }, [&] { return db.TransactionCount(); },
       [&](int slot) { t.RemoveDatabase(slot); }},
      {"connection lists binding", [&] { return db.AddSqlObject(&binding); },
       [&] { return binding.DatabaseLink().Link(&db); }, [&] { return db.SqlObjectCount(); },
       [&] { return binding.Database() ? 1 : 0; }, [&](int slot) { db.RemoveSqlObject(slot); }},
      {"transaction lists binding", [&] { return t.AddSqlObject(&binding); },
       [&] { return binding.TransactionLink().Link(&t); }, [&] { return t.SqlObjectCount(); },
       [&] { return binding.Transaction() ? 1 : 0; }, [&](int slot) { t.RemoveSqlObject(slot); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int countBefore = c.count();
    const int otherBefore = c.countOnOtherSide();
    const int slot = c.add();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(c.count(), countBefore + 1);
    EXPECT_EQ(c.countOnOtherSide(), otherBefore + 1);
    const int otherSlot = c.addFromOtherSide();
    EXPECT_GE(otherSlot, 0);
    EXPECT_EQ(c.add(), slot);
    EXPECT_EQ(c.addFromOtherSide(), otherSlot);
    EXPECT_EQ(c.count(), countBefore + 1);
    EXPECT_EQ(c.countOnOtherSide(), otherBefore + 1);
    c.remove(slot);
    EXPECT_EQ(c.count(), countBefore);
    EXPECT_EQ(c.countOnOtherSide(), otherBefore);
    c.remove(slot);  // an empty slot: nothing
    c.remove(-1);
    EXPECT_EQ(c.count(), countBefore);
  }
  EXPECT_EQ(db.AddTransaction(nullptr), -1);
  EXPECT_EQ(t.AddDatabase(nullptr), -1);
}

TEST(Database, DestructionClearsEveryLinkOnBothSides) {
  TIBTransaction t;
  FakeDataSet dataSet;
  TIBBase binding(&dataSet);
  int freed = 0;
  binding.DatabaseFree = [&](TIBBase& sender) {
    EXPECT_EQ(&sender, &binding);
    ++freed;
  };
  {
    TIBDatabase db;
    t.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&t);
    binding.SetDatabase(&db);
    EXPECT_EQ(binding.Transaction(), &t);
    EXPECT_EQ(db.DataSetCount(), 1);
  }
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(binding.Database(), nullptr);
  EXPECT_EQ(binding.Transaction(), nullptr);
  EXPECT_EQ(t.DefaultDatabase(), nullptr);
  EXPECT_EQ(t.DatabaseCount(), 0);
  EXPECT_EQ(t.SqlObjectCount(), 0);
}
