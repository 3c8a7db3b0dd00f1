// The transaction without a server: defaults, the checks that come before any client call,
// and the two-sided list of connections.
#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dbtest;

TEST(Transaction, DefaultsAfterConstruction) {
  TIBTransaction t;
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.TransactionHandle(), 0u);
  EXPECT_EQ(t.DefaultAction(), TACommit);
  EXPECT_EQ(t.AutoStopAction(), saNone);
  EXPECT_EQ(t.IdleTimer(), 0);
  EXPECT_EQ(t.DefaultDatabase(), nullptr);
  EXPECT_EQ(t.Params().Count(), 0);
  EXPECT_FALSE(t.Timer().Running());
}

TEST(Transaction, ChecksBeforeAnyClientCall) {
  TIBTransaction t;
  const auto calls = ClientCallCount();
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceNoDatabasesInTransaction);
  EXPECT_EQ(ClientErrorOf([&] { t.CommitWork(); }), ceNotInTransaction);
  EXPECT_EQ(ClientErrorOf([&] { t.RollbackWork(); }), ceNotInTransaction);
  EXPECT_EQ(ClientErrorOf([&] { t.CommitRetaining(); }), ceNotInTransaction);
  EXPECT_EQ(ClientErrorOf([&] { t.SetIdleTimer(-5); }), ceTimeoutNegative);
  EXPECT_EQ(ClientErrorOf([&] { t.SetActive(false); }), 0);  // inactive: nothing to do

  // A closed connection is never opened by the transaction.
  TIBDatabase db;
  db.SetLoginPrompt(false);
  db.SetDatabaseName("localhost:/nowhere/never.gdb");
  t.SetDefaultDatabase(&db);
  EXPECT_EQ(ClientErrorOf([&] { t.StartWork(); }), ceDatabaseClosed);
  EXPECT_EQ(ClientErrorOf([&] { t.SetActive(true); }), ceDatabaseClosed);
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(ClientCallCount(), calls);

  // Parameter lines of an inactive transaction may change.
  EXPECT_EQ(ClientErrorOf([&] { t.Params().Add("nowait"); }), 0);
  t.SetIdleTimer(300);
  EXPECT_TRUE(t.Timer().Running());
  EXPECT_EQ(t.Timer().Interval(), 300);
}

TEST(Transaction, ConnectionListKeepsBothSidesAndSlots) {
  TIBDatabase a, b;
  auto t = std::make_unique<TIBTransaction>();
  EXPECT_EQ(t->AddDatabase(&a), 0);
  EXPECT_EQ(t->AddDatabase(&b), 1);
  EXPECT_EQ(t->AddDatabase(&a), 0);  // listed once
  EXPECT_GE(a.FindTransaction(t.get()), 0);
  EXPECT_GE(b.FindTransaction(t.get()), 0);
  EXPECT_EQ(t->DatabaseCount(), 2);

  t->SetDefaultDatabase(&b);
  t->RemoveDatabase(1);
  EXPECT_EQ(t->DefaultDatabase(), nullptr);
  EXPECT_EQ(b.FindTransaction(t.get()), -1);
  EXPECT_EQ(t->DatabaseCount(), 1);
  EXPECT_EQ(t->AddDatabase(&b), 1);  // fills the empty slot

  // Without a DefaultDatabase, the connection whose default transaction this is.
  EXPECT_EQ(t->FindDefaultDatabase(), nullptr);
  b.SetDefaultTransaction(t.get());
  EXPECT_EQ(t->FindDefaultDatabase(), &b);

  // Changing the default database takes the transaction off the old one's list.
  t->SetDefaultDatabase(&a);
  t->SetDefaultDatabase(&b);
  EXPECT_EQ(a.FindTransaction(t.get()), -1);
  EXPECT_EQ(t->FindDatabase(&a), -1);

  TIBTransaction* raw = t.get();
  t.reset();
  EXPECT_EQ(b.DefaultTransaction(), nullptr);
  EXPECT_EQ(b.FindTransaction(raw), -1);
  EXPECT_EQ(b.TransactionCount(), 1);  // its internal transaction
}
