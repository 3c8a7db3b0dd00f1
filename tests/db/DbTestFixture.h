// What the client layer's tests share: catching a client error by its number or by number
// and text, writing expected bytes literally, a query dataset as a connection and a
// transaction see it, and, for the tests against the local server, the login lines, a query
// on a fresh dialect-3 database, a table T of integers read back through isql, and
// statements run straight through the client library.
#pragma once

#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "db/IBIntf.h"
#include "db/IBUtils.h"
#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace dbtest {

// Runs f and returns the client error number it raised: 0 when it raised nothing, -1 when it
// raised something else. A client error always comes with EngineCode 0.
inline int ClientErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.EngineCode(), 0);
    return e.SqlCode();
  } catch (...) {
    return -1;
  }
  return 0;
}

// For EXPECT_TRUE: f raises client error code with exactly this message (and EngineCode 0).
inline ::testing::AssertionResult RaisesClientError(const std::function<void()>& f, int code,
                                                    const std::string& message) {
  try {
    f();
  } catch (const EIBClientError& e) {
    if (e.SqlCode() == code && e.EngineCode() == 0 && e.Message() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "client error " << e.SqlCode() << " (engine code " << e.EngineCode()
                                         << ") \"" << e.Message() << "\"; expected client error " << code << " \""
                                         << message << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "another exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "no error";
}

// The bytes, each given as a number.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A query "Q" on a fresh dialect-3 database (which has every column type), connected; its
// transaction starts at the first open.
class Dialect3Query : public ::testing::Test {
protected:
  void SetUp() override;

  fbtest::TempDatabase file{fbtest::TempDatabase::Kind::EmptyDialect3};
  TIBDatabase db;
  TIBTransaction tr;
  TIBQuery q{"Q"};
};

// A query dataset as the connection and the transaction see it: open or not, told about
// connection changes, and handed a transaction's default database through its "Database".
class FakeDataSet : public TIBBindingOwner {
public:
  bool IsDataSet() const override { return true; }
  bool DataSetActive() const override { return active; }
  void ConnectChange(bool connecting) override { changes.push_back(connecting); }
  void SetOwnerDatabase(TIBBase& binding, TIBDatabase* database) override {
    ++ownerDatabaseCalls;
    binding.SetDatabase(database);
  }
  bool active = false;
  std::vector<bool> changes;
  int ownerDatabaseCalls = 0;
};

// The lines the setup's own connection carries: the character set, then the login; no login
// prompt.
inline void Login(TIBDatabase& db, const std::string& name, const std::string& user = fbtest::AdminUser(),
                  const std::string& password = fbtest::AdminPassword()) {
  db.SetLoginPrompt(false);
  db.SetDatabaseName(name);
  db.Params().Add("lc_ctype=WIN1252");
  db.Params().Add("user_name=" + user);
  db.Params().Add("password=" + password);
}

inline void Dialect3Query::SetUp() {
  Login(db, file.Name());
  tr.SetDefaultDatabase(&db);
  db.Open();
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
}

// The isql line that connects to the file as the administrator.
inline std::string IsqlConnect(const fbtest::TempDatabase& file) {
  return fbtest::IsqlConnect(file.Name());
}

// Creates table T (N INTEGER) in the file.
inline void CreateTable(const fbtest::TempDatabase& file) {
  fbtest::RunIsql(IsqlConnect(file) + "CREATE TABLE T (N INTEGER);\nCOMMIT;\n");
}

// The committed rows of T, each as "<N>", read by isql in its own connection.
inline std::string Rows(const fbtest::TempDatabase& file) {
  return fbtest::RunIsql(IsqlConnect(file) + "SELECT '<' || CAST(N AS VARCHAR(11)) || '>' FROM T;\n");
}

// A statement run straight through the client library inside t.
inline void Exec(TIBDatabase& db, TIBTransaction& t, const std::string& sql) {
  if (ClientApi().isc_dsql_execute_immediate(StatusVector(), db.DatabaseHandleAddress(), t.TransactionHandleAddress(),
                                              0, sql.c_str(), 1, nullptr))
    RaiseServerError();
}

}  // namespace dbtest
