// Errors: server error texts composed from a status vector through the real client
// library's message reader, the client error table, printf-like filling, StatusHasCode.
#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Fills the calling thread's status vector (the rest zeroed) the way a failed call would.
void SetStatus(std::initializer_list<ISC_STATUS> words) {
  // The whole vector is zeroed first so that words left by an earlier failure on this thread
  // cannot run on past the new ones.
  ISC_STATUS* sv = StatusVector();
  std::fill(sv, sv + StatusVectorLength, 0);
  std::copy(words.begin(), words.end(), sv);
}

// Stores a string's address in a status word, the way isc_arg_string entries carry their text.
ISC_STATUS Text(const char* s) { return reinterpret_cast<ISC_STATUS>(s); }

// Restores the process-wide message options after a test changes them.
class OptionsGuard {
public:
  OptionsGuard() : saved_(ErrorMessageOptions()) {}
  ~OptionsGuard() { SetErrorMessageOptions(saved_); }

private:
  unsigned saved_;
};

// Runs raise and returns a copy of the E it throws. If nothing is thrown, it records a failure and
// returns an empty E so the test can go on. An exception of any other type passes through.
template <typename E>
E Catch(void (*raise)()) {
  try {
    raise();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "expected exception not raised";
  return E(0, 0, "");
}

}  // namespace

TEST(ServerError, DefaultOptionsJoinMessagesWithCrLfAndDropFinalFullStop) {
  ASSERT_TRUE(TryLoadClientLibrary());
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
  // The expected SQL code comes from the client library's isc_sqlcode on the same vector before
  // raising. EngineCode must be status[1], the first gds code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ISC_STATUS* sv = StatusVector();
    std::fill(sv, sv + StatusVectorLength, 0);
    std::copy(c.status.begin(), c.status.end(), sv);
    const long expectedSqlCode = ClientApi().isc_sqlcode(sv);
    try {
      RaiseServerError();
      ADD_FAILURE() << "no exception";
    } catch (const EIBInterBaseError& e) {
      EXPECT_EQ(e.Message(), c.text);
      EXPECT_EQ(e.EngineCode(), c.status[1]);
      EXPECT_EQ(e.SqlCode(), expectedSqlCode);
      EXPECT_NE(e.SqlCode(), 0);
    }
  }
}

// An SQL code of -551 makes RaiseServerError throw the role subclass, carrying the no_priv code
// and the filled server text.
TEST(ServerError, SqlCodeMinus551IsTheRoleErrorAndZeroIsNot) {
  SetStatus({isc_arg_gds, isc_no_priv, isc_arg_string, Text("USAGE"), isc_arg_string, Text("GENERATOR"),
             isc_arg_string, Text("GEN_WOERTER")});
  auto e = Catch<EIBInterBaseRoleError>(&RaiseServerError);
  EXPECT_EQ(e.SqlCode(), -551);
  EXPECT_EQ(e.EngineCode(), isc_no_priv);
  EXPECT_EQ(e.Message(), "no permission for USAGE access to GENERATOR GEN_WOERTER");

  // An empty vector: isc_interprete gives nothing, the exception still comes with codes.
  SetStatus({});
  // The role handler is listed first, so an empty vector must fall through to the base
  // EIBInterBaseError, with an empty message and engine code 0.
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
  const Case cases[] = {
      {ShowSqlCode | ShowServerMessage | ShowSqlMessage, "SQLCODE: -902\r\n" + message},
      {ShowSqlCode, "SQLCODE: -902"},
      {ShowServerMessage, message},
      {ShowSqlMessage, ""},
      {0, ""},
  };
  // The vector is set anew each round so every option mask reads the same words. ShowSqlCode
  // prefixes "SQLCODE: -902" joined by CR LF, ShowSqlMessage alone yields nothing, and SqlCode
  // stays -902 whatever the mask.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    SetErrorMessageOptions(c.options);
    SetStatus(status);
    auto e = Catch<EIBInterBaseError>(&RaiseServerError);
    EXPECT_EQ(e.Message(), c.text);
    EXPECT_EQ(e.SqlCode(), -902);
  }
}

TEST(ClientError, RowsAreRaisedWordForWordWithTheirNumber) {
  struct Case {
    int code;
    std::initializer_list<FormatArg> args;
    const char* text;
  };
  const Case cases[] = {
      {17, {}, "Der Name der Datenbank fehlt."},
      {0, {}, "Unbekannter Fehler."},
      {3, {"isc_service_attach"},
       "isc_service_attach ist eine Funktion von InterBase 6. Um diese Funktionalität zu nutzen, müssen Sie auf IB6 updaten"},
      {11, {"page_size"}, "DPB-Konstante (isc_dpb_page_size) wird nicht unterstützt."},
      {13, {"autocommit"}, "TPB-Konstante (isc_tpb_autocommit) ist nicht unterstützt."},
      {15, {}, "Operation kann nicht durchgeführt werden -- DB ist nicht offen."},
      {16, {}, "Operation kann nicht durchgeführt werden -- DB ist im Moment geöffnet."},
      {20, {}, "Werte für Zeitüberschreitung dürfen nicht negativ sein."},
      {26, {}, "XSQLDA-Index außerhalb des gültigen Bereichs."},
      {35, {452}, "Unbekannter SQL-Datentyp (452)."},
      {46, {"WORT"}, "Feld \"WORT\" konnte nicht gefunden werden."},
      {55, {"Zeile 1"}, "Fehler bei der SQL-Auswertung:\r\n\r\nZeile 1"},
      {62, {}, "Eine gemeinsame Transaktion kann nicht beendet werden, außer es wird erzwungen und ist gleich der TimeOutAction der Transaktion."},
      {96, {}, "Generisches ServiceStart ist hier nicht anwendbar: Verwenden Sie spezifische Prozeduren, um die Konfigurationsparameter zu setzen."},
      {114, {" user_name"}, "DPB-Konstante ( user_name) ist unbekannt."},
      {115, {"foo"}, "TPB-Konstante (foo) ist unbekannt."},
      {117, {"WORT"}, "Größenfehler - Feld WORT ist zu klein für die Daten"},
      {119, {90, 80}, "Versuch, String mit der Länge 90 in einem Feld zu speichern, das nur 80 aufnehmen kann"},
      // Only the low seven bits of the number count.
      {128 + 17, {}, "Der Name der Datenbank fehlt."},
  };
  // The text is the table row for the code filled with args, and what() matches Message. SqlCode
  // is code & 0x7F, so 145 reads row 17. EngineCode is always 0 for a client error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      RaiseClientError(c.code, c.args);
      ADD_FAILURE() << "no exception";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), c.text);
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_EQ(e.SqlCode(), c.code & 0x7F);
      EXPECT_EQ(e.EngineCode(), 0);
    }
  }
}

TEST(ClientError, ReservedRowsStayEmptyAndTheFamilyIsOne) {
  // These codes have rows with an empty template; the error raised for a missing name is caught as
  // EDatabaseError and is also an EIBError and an Exception.
  for (int code : {2, 6, 9, 12, 14, 22, 23, 27, 29, 34, 36, 37, 39, 41, 43, 45, 49, 56, 61, 63, 64, 68, 73, 75,
                   86, 97, 113, 118})
    EXPECT_STREQ(ClientErrorTemplate(code), "") << code;
  try {
    RaiseClientError(ceDatabaseNameMissing);
  } catch (const EDatabaseError& e) {
    EXPECT_NE(dynamic_cast<const EIBError*>(&e), nullptr);
    EXPECT_NE(dynamic_cast<const Exception*>(&e), nullptr);
  }
}

// Arguments fill placeholders in order. %.8x pads hex to eight digits and %% gives one percent
// sign. A placeholder with no argument left stays as written, and %d given text prints the text.
TEST(FormatText, FillsPlaceholdersAndLeavesMissingOnes) {
  EXPECT_EQ(FormatText("%s=%d", {"a", -42}), "a=-42");
  EXPECT_EQ(FormatText("handle %.8x", {0x1F2}), "handle 000001f2");
  EXPECT_EQ(FormatText("100%% %s", {7}), "100% 7");
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
  EXPECT_EQ(FormatText("%d", {"text"}), "text");
}

// StatusHasCode is true when any listed code appears as a code word. An empty vector matches
// nothing, not even 0. Walking by tags, the number after isc_arg_number counts as a code (4711),
// and one match in the list is enough (123 is absent).
TEST(StatusHasCode, WalksTheTaggedWords) {
  SetStatus({});
  EXPECT_FALSE(StatusHasCode({0}));
  EXPECT_FALSE(StatusHasCode({isc_io_error}));

  // gds code, a counted string (three words), a number, a second gds code.
  SetStatus({isc_arg_gds, isc_io_error, isc_arg_cstring, 3, Text("abc"), isc_arg_number, 4711, isc_arg_gds,
             isc_random, isc_arg_string, Text("x")});
  EXPECT_TRUE(StatusHasCode({isc_io_error}));
  EXPECT_TRUE(StatusHasCode({123, isc_random}));
  EXPECT_TRUE(StatusHasCode({4711}));
  // The counted string's length word is not a code.
  EXPECT_FALSE(StatusHasCode({3}));
  EXPECT_FALSE(StatusHasCode({isc_login}));
}

TEST(StatusVector, EachThreadHasItsOwn) {
  ISC_STATUS* mine = StatusVector();
  ISC_STATUS* theirs = nullptr;
  // The pointer from another thread differs, so a failure there cannot overwrite this thread's
  // vector.
  std::thread([&] { theirs = StatusVector(); }).join();
  EXPECT_NE(mine, theirs);
}
