// Server errors: texts composed from a status vector through the real client library's
// message reader, the message options, the search for a code in the vector.
#include "db/IBStatus.h"

#include "db/IBIntf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Fills the calling thread's status vector (the rest zeroed) the way a failed call would.
void SetStatus(std::initializer_list<ISC_STATUS> words) {
  // The vector is zeroed first, so words from an earlier test cannot follow the new ones, and a
  // zero word ends the list.
  ISC_STATUS* sv = StatusVector();
  std::fill(sv, sv + StatusVectorLength, 0);
  std::copy(words.begin(), words.end(), sv);
}

// The pointer is stored in a status word, as string arguments are passed. The literal lives for
// the whole program, so the pointer stays valid when the message is read.
ISC_STATUS Text(const char* s) { return reinterpret_cast<ISC_STATUS>(s); }

// Restores the process-wide message options after a test changes them.
class OptionsGuard {
public:
  // The options are process-wide, so one test's change would otherwise reach every later test.
  OptionsGuard() : saved_(ErrorMessageOptions()) {}
  ~OptionsGuard() { SetErrorMessageOptions(saved_); }

private:
  unsigned saved_;
};

template <typename E>
E Catch(void (*raise)()) {
  try {
    raise();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "expected exception not raised";
  // This dummy exception is returned only after the failure is recorded, so the caller can keep
  // checking without crashing.
  return E(0, 0, "");
}

}  // namespace

TEST(ServerError, DefaultOptionsJoinMessagesWithCrLfAndDropFinalFullStop) {
  ASSERT_TRUE(TryLoadClientLibrary());
  // These default options are what the cases below assume.
  EXPECT_EQ(ErrorMessageOptions(), 6u);
  struct Case {
    const char* what;
    std::vector<ISC_STATUS> status;
    const char* text;
  };
  const Case cases[] = {
      {"two messages, the second ending in a full stop",
       {isc_arg_gds, isc_random, isc_arg_string, Text("first message"), isc_arg_gds, isc_random, isc_arg_string,
        Text("second message.")},
       "first message\r\nsecond message"},
      {"a message ending in LF gets no CR LF after it",
       {isc_arg_gds, isc_random, isc_arg_string, Text("line one\n"), isc_arg_gds, isc_random, isc_arg_string,
        Text("two")},
       "line one\ntwo"},
      {"a message with arguments, as the server sends for a missing file",
       {isc_arg_gds, isc_io_error, isc_arg_string, Text("open"), isc_arg_string, Text("x.fdb")},
       "I/O error during \"open\" operation for file \"x.fdb\""},
      {"only one final full stop goes",
       {isc_arg_gds, isc_random, isc_arg_string, Text("ends here..")},
       "ends here."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ISC_STATUS* sv = StatusVector();
    std::fill(sv, sv + StatusVectorLength, 0);
    std::copy(c.status.begin(), c.status.end(), sv);
    // The expected SQL code comes from the same vector through the client library, before
    // RaiseServerError reads it.
    const long expectedSqlCode = ClientApi().isc_sqlcode(sv);
    try {
      RaiseServerError();
      ADD_FAILURE() << "no exception";
    } catch (const EIBInterBaseError& e) {
      EXPECT_EQ(e.Message(), c.text);
      // The engine code is the first gds code, which is word 1 right after isc_arg_gds.
      EXPECT_EQ(e.EngineCode(), c.status[1]);
      EXPECT_EQ(e.SqlCode(), expectedSqlCode);
      EXPECT_NE(e.SqlCode(), 0);
    }
  }
}

TEST(ServerError, SqlCodeMinus551IsTheRoleErrorAndZeroIsNot) {
  SetStatus({isc_arg_gds, isc_no_priv, isc_arg_string, Text("USAGE"), isc_arg_string, Text("GENERATOR"),
             isc_arg_string, Text("GEN_WOERTER")});
  // The SQL code -551 is what selects the role error subclass.
  auto e = Catch<EIBInterBaseRoleError>(&RaiseServerError);
  EXPECT_EQ(e.SqlCode(), -551);
  EXPECT_EQ(e.EngineCode(), isc_no_priv);
  EXPECT_EQ(e.Message(), "no permission for USAGE access to GENERATOR GEN_WOERTER");

  // An empty vector: isc_interprete gives nothing, the exception still comes with codes.
  SetStatus({});
  // For an empty vector the message is empty and the engine code is 0, but the SQL code still
  // matches what the library reports, and the plain error class is raised.
  try {
    RaiseServerError();
    ADD_FAILURE() << "no exception";
  } catch (const EIBInterBaseRoleError&) {
    ADD_FAILURE() << "role error for an empty vector";
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.Message(), "");
    EXPECT_EQ(e.EngineCode(), 0);
    EXPECT_EQ(e.SqlCode(), ClientApi().isc_sqlcode(StatusVector()));
  }
}

TEST(ServerError, OptionsShowSqlCodeAndIgnoreShowSqlMessage) {
  OptionsGuard guard;
  const std::initializer_list<ISC_STATUS> status = {isc_arg_gds, isc_io_error, isc_arg_string, Text("open"),
                                                    isc_arg_string, Text("x.fdb")};
  const std::string message = "I/O error during \"open\" operation for file \"x.fdb\"";
  struct Case {
    unsigned options;
    std::string text;
  };
  // With ShowSqlCode the first line is "SQLCODE: n". Server messages follow after CR LF.
  // ShowSqlMessage adds nothing by itself, and the SQL code is kept whatever the options.
  const Case cases[] = {
      {ShowSqlCode | ShowServerMessage | ShowSqlMessage, "SQLCODE: -902\r\n" + message},
      {ShowSqlCode, "SQLCODE: -902"},
      {ShowServerMessage, message},
      {ShowSqlMessage, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    SetErrorMessageOptions(c.options);
    SetStatus(status);
    auto e = Catch<EIBInterBaseError>(&RaiseServerError);
    EXPECT_EQ(e.Message(), c.text);
    EXPECT_EQ(e.SqlCode(), -902);
  }
}

// Codes are found by following the argument tags, so argument words are not treated as codes.
TEST(StatusHasCode, WalksTheTaggedWords) {
  SetStatus({});
  EXPECT_FALSE(StatusHasCode({0}));
  EXPECT_FALSE(StatusHasCode({isc_io_error}));

  // gds code, a counted string (three words), a number, a second gds code.
  SetStatus({isc_arg_gds, isc_io_error, isc_arg_cstring, 3, Text("abc"), isc_arg_number, 4711, isc_arg_gds,
             isc_random, isc_arg_string, Text("x")});
  EXPECT_TRUE(StatusHasCode({isc_io_error}));
  // The call is true when any one of the given codes is present.
  EXPECT_TRUE(StatusHasCode({123, isc_random}));
  // A number argument counts as a match, as this word shows.
  EXPECT_TRUE(StatusHasCode({4711}));
  // The counted string's length word is not a code.
  EXPECT_FALSE(StatusHasCode({3}));
  EXPECT_FALSE(StatusHasCode({isc_login}));
}

TEST(StatusVector, EachThreadHasItsOwn) {
  ISC_STATUS* mine = StatusVector();
  ISC_STATUS* theirs = nullptr;
  // The status vector is per thread, so a failed call on one thread cannot overwrite another
  // thread's status.
  std::thread([&] { theirs = StatusVector(); }).join();
  EXPECT_NE(mine, theirs);
}
