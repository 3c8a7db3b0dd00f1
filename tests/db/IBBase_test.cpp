// The binding without a server: joining the lists of a connection and a transaction, taking
// either's default, the checks before a handle is handed out, dataset bindings as clients,
// and what the ends of a transaction leave behind.
#include "db/IBBase.h"

#include "DbTestFixture.h"
#include "db/IBDatabase.h"
#include "db/IBErrorCodes.h"

#include <gtest/gtest.h>

using namespace dbtest;

TEST(IBBase, JoinsListsTakesDefaultsAndChecks) {
  TIBDatabase db;
  TIBTransaction t;
  TIBBase plain;
  EXPECT_EQ(ClientErrorOf([&] { plain.CheckDatabase(); }), ceDatabaseNotAssigned);
  EXPECT_EQ(ClientErrorOf([&] { plain.CheckTransaction(); }), ceTransactionNotAssigned);
  EXPECT_EQ(ClientErrorOf([&] { plain.DBHandle(); }), ceDatabaseNotAssigned);

  // A binding without a transaction takes the connection's default transaction.
  db.SetDefaultTransaction(&t);
  plain.SetDatabase(&db);
  EXPECT_EQ(plain.Transaction(), &t);
  EXPECT_EQ(db.SqlObjects()[static_cast<std::size_t>(plain.DatabaseSlot())], &plain);
  EXPECT_EQ(t.SqlObjects()[static_cast<std::size_t>(plain.TransactionSlot())], &plain);
  EXPECT_EQ(ClientErrorOf([&] { plain.CheckDatabase(); }), ceDatabaseClosed);
  EXPECT_EQ(ClientErrorOf([&] { plain.TRHandle(); }), ceNotInTransaction);

  // A binding without a connection takes the transaction's default database.
  TIBDatabase other;
  TIBTransaction t2;
  t2.SetDefaultDatabase(&other);
  TIBBase second;
  second.SetTransaction(&t2);
  EXPECT_EQ(second.Database(), &other);

  // Moving to another connection leaves the old list.
  plain.SetDatabase(&other);
  EXPECT_EQ(db.SqlObjectCount(), 0);
  EXPECT_EQ(other.SqlObjectCount(), 2);
  {
    TIBBase gone(nullptr);
    gone.SetDatabase(&other);
    EXPECT_EQ(other.SqlObjectCount(), 3);
  }
  EXPECT_EQ(other.SqlObjectCount(), 2);
}

TEST(IBBase, DataSetsAreClientsAndGetTheTransactionsDefaultDatabaseThroughTheirOwner) {
  TIBDatabase db;
  TIBTransaction t;
  FakeDataSet dataSet;
  TIBBase link(&dataSet);
  link.SetTransaction(&t);
  EXPECT_EQ(link.Database(), nullptr);

  t.SetDefaultDatabase(&db);
  EXPECT_EQ(dataSet.ownerDatabaseCalls, 1);
  EXPECT_EQ(link.Database(), &db);
  EXPECT_EQ(db.ClientCount(), 1);
  EXPECT_EQ(db.DataSetCount(), 1);

  link.SetDatabase(nullptr);
  EXPECT_EQ(db.ClientCount(), 0);
  EXPECT_EQ(link.Transaction(), &t);

  // Transaction destroyed: TransactionFree, and the binding drops it.
  int freed = 0;
  link.TransactionFree = [&](TIBBase&) { ++freed; };
  {
    TIBTransaction shortLived;
    link.SetTransaction(&shortLived);
  }
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(link.Transaction(), nullptr);
}
