// The client layer's error family: its numbered errors word for word, the reading of a status
// vector into codes, and the kinds of failure by engine code.
#include "db/IBError.h"

#include "db/IBErrorCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Stores a string's address in a status word, the form string arguments take inside a status
// vector; the literals passed here live for the whole program, so the words stay valid while a
// test reads them.
ISC_STATUS Text(const char* s) { return reinterpret_cast<ISC_STATUS>(s); }

// A status vector as a failed call leaves it: the words, then zeros.
std::vector<ISC_STATUS> Vector(std::vector<ISC_STATUS> words) {
  // Pads with zero words up to ISC_STATUS_LENGTH, so every list ends in the zero a reader stops
  // at, as a failed call leaves the rest of its vector; a list longer than that would be cut off
  // here.
  words.resize(ISC_STATUS_LENGTH, 0);
  return words;
}

}  // namespace

// Each row raises the client error by number with its arguments and compares the whole text, so
// any change to a template's wording, spacing or punctuation fails here; the message, what() and
// the SqlCode must all come from the same row.
TEST(ClientError, RowsAreRaisedWordForWordWithTheirNumber) {
  struct Case {
    int code;
    // Arguments are filled into the row's template in order; rows 11 and 13 show the template
    // itself adds the isc_dpb_ and isc_tpb_ prefix, while rows 114 and 115 print the argument
    // exactly as given, leading space included.
    std::initializer_list<FormatArg> args;
    const char* text;
  };
  // Row 0 is a real row, the unknown error, and row 55 puts two CR LF pairs before its argument;
  // rows 35 and 119 take numbers, which print in decimal.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      // RaiseClientError is expected to throw for every row, the row for 0 included; returning
      // normally is recorded as a failure rather than ending the loop, so the later rows are still
      // checked.
      RaiseClientError(c.code, c.args);
      ADD_FAILURE() << "no exception";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), c.text);
      EXPECT_STREQ(e.what(), c.text);
      // The number is masked to its low seven bits both for the row and for the SqlCode kept: 128
      // + 17 = 145, and 145 & 0x7F = 17, so it reads as the database-name row and reports 17, not
      // 145.
      EXPECT_EQ(e.SqlCode(), c.code & 0x7F);
      // Errors raised by the layer itself carry no engine code; here it must read 0 for every row.
      EXPECT_EQ(e.EngineCode(), 0);
    }
  }
}

// The listed numbers are gaps in the table: their template is the empty string, so looking one up
// returns "" instead of failing.
TEST(ClientError, ReservedRowsStayEmptyAndTheFamilyIsOne) {
  for (int code : {2, 6, 9, 12, 14, 22, 23, 27, 29, 34, 36, 37, 39, 41, 43, 45, 49, 56, 61, 63, 64, 68, 73, 75,
                   86, 97, 113, 118})
    EXPECT_STREQ(ClientErrorTemplate(code), "") << code;
  // The handler catches EDatabaseError, so a raised error of an unrelated type would escape and
  // fail the test; the two casts then check that the same object is also an EIBError and an
  // Exception.
  try {
    RaiseClientError(ceDatabaseNameMissing);
  } catch (const EDatabaseError& e) {
    EXPECT_NE(dynamic_cast<const EIBError*>(&e), nullptr);
    EXPECT_NE(dynamic_cast<const Exception*>(&e), nullptr);
  }
}

// Reading walks the vector tag by tag: isc_arg_gds is followed by one engine code, isc_arg_string
// and isc_arg_number by one word each, isc_arg_cstring by a length and an address, isc_arg_unix by
// the system's error number, and isc_arg_warning ends the reading, so the isc_login and isc_random
// after it are not collected.
TEST(ReadStatusCodes, TakesEngineCodesAndSystemNumbersUpToTheWarnings) {
  // gds code with a string, a counted string (three words), a number, the system's number,
  // a second gds code, then a warning part that is not read.
  const auto status = Vector({isc_arg_gds, isc_io_error, isc_arg_string, Text("open"), isc_arg_cstring, 3,
                              Text("abc"), isc_arg_number, 4711, isc_arg_unix, ENOENT, isc_arg_gds, isc_io_open_err,
                              isc_arg_warning, isc_login, isc_arg_gds, isc_random});
  const TStatusCodes codes = ReadStatusCodes(status.data());
  // Only the words after isc_arg_gds count as engine codes: the 4711 behind isc_arg_number and the
  // 3 that is the counted string's length are arguments and must not appear.
  EXPECT_EQ(codes.engine, (std::vector<ISC_STATUS>{isc_io_error, isc_io_open_err}));
  EXPECT_EQ(codes.system, (std::vector<ISC_STATUS>{ENOENT}));
  EXPECT_EQ(codes.FirstEngine(), isc_io_error);
  // HasEngine is true when any one of the listed codes was read; isc_random sits in the warning
  // part and was not, but isc_io_open_err is enough.
  EXPECT_TRUE(codes.HasEngine({isc_random, isc_io_open_err}));
  // None of these is an engine code here: isc_login only follows the warning tag, 4711 is a number
  // argument and 3 a string length.
  EXPECT_FALSE(codes.HasEngine({isc_login, 4711, 3}));
  EXPECT_TRUE(codes.HasSystem({ENOENT}));

  // A vector of zeros holds nothing to read; FirstEngine then returns 0 rather than failing.
  const TStatusCodes none = ReadStatusCodes(Vector({}).data());
  EXPECT_TRUE(none.engine.empty());
  EXPECT_EQ(none.FirstEngine(), 0);
}

// The reader gets only a pointer, so it must bound itself by ISC_STATUS_LENGTH rather than rely on
// a closing zero.
TEST(ReadStatusCodes, StopsAtTheEndOfAVectorWithoutItsClosingZero) {
  // Eight codes, a counted string, and a last tag whose word lies beyond the vector: a reader
  // that overruns takes that word as a code.
  std::vector<ISC_STATUS> status;
  // Eight isc_arg_gds pairs fill words 0 to 15.
  for (int i = 0; i < 8; ++i) status.insert(status.end(), {isc_arg_gds, isc_random});
  // The counted string takes words 16 to 18 (tag, length, address); the last isc_arg_gds tag lands
  // in word 19 and its code, isc_login, in word 20.
  status.insert(status.end(), {isc_arg_cstring, 3, Text("abc"), isc_arg_gds, isc_login});
  // 21 words means ISC_STATUS_LENGTH is 20, so word 20 lies one past the part a reader may look
  // at.
  ASSERT_EQ(status.size(), ISC_STATUS_LENGTH + 1u);
  const TStatusCodes codes = ReadStatusCodes(status.data());
  // Exactly the eight isc_random codes: the tag in the last word is dropped because its code would
  // come from beyond the limit.
  EXPECT_EQ(codes.engine.size(), 8u);
  EXPECT_FALSE(codes.HasEngine({isc_login}));
}

// One row of the classification table: the words become a status vector, and the three timing
// fields fill the parts of TStatusCodes that reading a vector does not set.
struct KindCase {
  const char* label;
  std::vector<ISC_STATUS> words;
  TFailureKind kind;
  bool cutShort = false;  // the call watch ended the call
  int waitedMs = 0;       // how long the call ran
  int connectWaitMs = 0;  // the connect_timeout it was given
};

// Lets googletest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

// The vectors as the server sends them (network errors come with isc_network_error first).
const KindCase kKindCases[] = {
    {"login_refused", {isc_arg_gds, isc_login}, TFailureKind::LoginRefused},
    {"wire_encryption_refused", {isc_arg_gds, isc_wirecrypt_incompatible}, TFailureKind::WireNotEncrypted},
    {"no_login_method_in_common", {isc_arg_gds, isc_login_error}, TFailureKind::NoCommonLogin},
    {"connect_rejected_after_the_timeout", {isc_arg_gds, isc_connect_reject}, TFailureKind::ServerSilent},
    {"rejected_connect_with_a_network_code", {isc_arg_gds, isc_net_read_err, isc_arg_gds, isc_connect_reject},
     TFailureKind::ServerSilent},
    {"nobody_listens",
     {isc_arg_gds, isc_network_error, isc_arg_string, Text("localhost/3051"), isc_arg_gds, isc_net_connect_err,
      isc_arg_unix, ECONNREFUSED},
     TFailureKind::ServerUnreachable},
    // Nobody answered the connection request (a firewall dropped it): TCP gave up, or the
    // call watch ended the wait; a reset without the watch is a refusal.
    {"the_connection_request_timed_out",
     {isc_arg_gds, isc_network_error, isc_arg_string, Text("127.0.0.1"), isc_arg_gds, isc_net_connect_err,
      isc_arg_unix, ETIMEDOUT},
     TFailureKind::ServerSilent},
    {"the_watch_ended_the_connection_request",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNRESET},
     TFailureKind::ServerSilent, true},
    {"a_reset_connection_request",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNRESET},
     TFailureKind::ServerUnreachable},
    // The same request ended by the client library's own wait, or by the watch that the
    // library beat to it on a busy machine: what counts is that it waited the whole wait.
    {"the_client_library_ended_the_wait",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNRESET},
     TFailureKind::ServerSilent, false, 15300, 15000},
    {"the_watch_ended_it_at_the_same_moment",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNRESET},
     TFailureKind::ServerSilent, true, 15300, 15000},
    {"refused_well_before_the_wait",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNREFUSED},
     TFailureKind::ServerUnreachable, false, 3, 15000},
    {"a_long_call_without_a_connect_wait",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNRESET},
     TFailureKind::ServerUnreachable, false, 15300, 0},
    {"a_read_that_waited_as_long_is_lost",
     {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_read_err}, TFailureKind::ConnectionLost, false, 15300,
     15000},
    {"the_watch_ended_a_read", {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_read_err},
     TFailureKind::ConnectionLost, true},
    {"unknown_host", {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_lookup_err}, TFailureKind::ServerUnreachable},
    {"listener_error", {isc_arg_gds, isc_net_connect_listen_err}, TFailureKind::ServerUnreachable},
    {"event_connection", {isc_arg_gds, isc_net_event_connect_err}, TFailureKind::ServerUnreachable},
    {"event_listener", {isc_arg_gds, isc_net_event_listen_err}, TFailureKind::ServerUnreachable},
    {"read_after_the_server_went",
     {isc_arg_gds, isc_network_error, isc_arg_string, Text("localhost"), isc_arg_gds, isc_net_read_err},
     TFailureKind::ConnectionLost},
    {"write_after_the_server_went", {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_write_err},
     TFailureKind::ConnectionLost},
    {"connection_lost", {isc_arg_gds, isc_conn_lost}, TFailureKind::ConnectionLost},
    {"lost_db_connection", {isc_arg_gds, isc_lost_db_connection}, TFailureKind::ConnectionLost},
    {"attachment_shut_down", {isc_arg_gds, isc_att_shutdown}, TFailureKind::ConnectionLost},
    {"database_shut_down", {isc_arg_gds, isc_shutdown, isc_arg_string, Text("x.fdb")}, TFailureKind::ConnectionLost},
    {"write_refused",
     {isc_arg_gds, isc_io_error, isc_arg_string, Text("write"), isc_arg_string, Text("x.fdb"), isc_arg_gds,
      isc_io_write_err, isc_arg_unix, ENOSPC},
     TFailureKind::DiskFull},
    {"restore_without_space", {isc_arg_gds, isc_gbak_disk_space_ex}, TFailureKind::DiskFull},
    {"open_refused",
     {isc_arg_gds, isc_io_error, isc_arg_string, Text("open"), isc_arg_string, Text("x.fdb"), isc_arg_gds,
      isc_io_open_err, isc_arg_unix, EACCES},
     TFailureKind::FileCannotBeOpened},
    {"no_permission", {isc_arg_gds, isc_no_priv, isc_arg_string, Text("UPDATE")}, TFailureKind::FileCannotBeOpened},
    {"create_refused_is_no_open", {isc_arg_gds, isc_io_error, isc_arg_gds, isc_io_create_err}, TFailureKind::Other},
    {"io_error_alone", {isc_arg_gds, isc_io_error}, TFailureKind::Other},
    {"a_warning_is_not_read", {isc_arg_gds, isc_random, isc_arg_warning, isc_login}, TFailureKind::Other},
    {"a_number_is_no_code", {isc_arg_gds, isc_random, isc_arg_number, isc_login}, TFailureKind::Other},
    {"empty_vector", {}, TFailureKind::Other},
    // The order of the kinds decides.
    // A refusal is the login code alone; with anything else the exchange broke on the way.
    {"login_with_the_network_is_broken", {isc_arg_gds, isc_network_error, isc_arg_gds, isc_login},
     TFailureKind::LoginBroken},
    {"login_with_a_plugins_error_is_broken",
     {isc_arg_gds, isc_login, isc_arg_gds, isc_random, isc_arg_string, Text("Libtommath error code -3")},
     TFailureKind::LoginBroken},
    {"login_with_a_warning_is_refused", {isc_arg_gds, isc_login, isc_arg_warning, isc_random},
     TFailureKind::LoginRefused},
    {"lost_before_unreachable", {isc_arg_gds, isc_net_connect_err, isc_arg_gds, isc_conn_lost},
     TFailureKind::ConnectionLost},
    {"disk_full_before_open", {isc_arg_gds, isc_io_open_err, isc_arg_gds, isc_io_write_err}, TFailureKind::DiskFull},
};

class ClassifyFailureTest : public testing::TestWithParam<KindCase> {};

// Classifies each row twice, from the codes and from an EIBInterBaseError carrying them, so the
// two overloads must agree on every row.
TEST_P(ClassifyFailureTest, KindByEngineCodes) {
  const KindCase& c = GetParam();
  TStatusCodes codes = ReadStatusCodes(Vector(c.words).data());
  // Set after reading, since ReadStatusCodes takes only the vector's words; most rows keep the
  // defaults of not cut short, no wait and no connect wait.
  codes.cutShort = c.cutShort;
  // The timing decides a reset connect: by the rows, ECONNRESET is ServerSilent when the watch cut
  // the call short or when a nonzero connect wait was fully waited out (15300 ms against 15000
  // ms), and ServerUnreachable with a connect wait of 0 or neither; ECONNREFUSED after 3 ms stays
  // ServerUnreachable.
  codes.waited = std::chrono::milliseconds(c.waitedMs);
  codes.connectWait = std::chrono::milliseconds(c.connectWaitMs);
  EXPECT_EQ(ClassifyFailure(codes), c.kind);
  // -902 as the SqlCode and the first engine code as the error's own code, which is 0 for the
  // empty vector; the kind read through the error has to match the one read from the bare codes on
  // every row.
  EXPECT_EQ(ClassifyFailure(EIBInterBaseError(-902, static_cast<int>(codes.FirstEngine()), "text", codes)), c.kind);
}

// Names each instance after its label, so labels must stay unique and use only letters, digits and
// underscores, as googletest requires of test names.
INSTANTIATE_TEST_SUITE_P(Vectors, ClassifyFailureTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

// The layer's own errors: those only a reply can cause are an unusable reply, the rest other.
TEST(ClassifyFailure, TheLayersOwnErrors) {
  // Errors the layer raises about an unexpected reply (output buffer, missing field, unknown data
  // type, and number 0) class as UnusableReply; errors such as a closed database or a name too
  // long class as Other.
  const std::pair<int, TFailureKind> cases[] = {
      {ceDatabaseClosed, TFailureKind::Other},           {ceNameTooLong, TFailureKind::Other},
      {ceOutputBufferUnexpected, TFailureKind::UnusableReply}, {ceFieldNotFound, TFailureKind::UnusableReply},
      {ceUnknownSQLDataType, TFailureKind::UnusableReply},     {0, TFailureKind::UnusableReply},
  };
  for (const auto& [code, kind] : cases) {
    SCOPED_TRACE(code);
    // Built directly rather than raised; the cast selects the EIBError overload, so the kind is
    // found through a base-class reference from the client error's number.
    const EIBClientError error(code, 0, "Text");
    EXPECT_EQ(ClassifyFailure(static_cast<const EIBError&>(error)), kind);
  }
}

struct FileFactCase {
  const char* label;
  std::vector<ISC_STATUS> words;
  // Facts the vector is expected to report; the test asks all eight facts per row, so leaving one
  // out here asserts that it is false.
  std::vector<TFileFact> says;  // every other fact is not said
};

void PrintTo(const FileFactCase& c, std::ostream* os) { *os << c.label; }

// Each row gives the engine codes a failed create, open, attach or restore leaves; an empty list
// means the vector tells nothing about the file.
const FileFactCase kFileFactCases[] = {
    {"restore_found_a_database", {isc_arg_gds, isc_gbak_db_exists, isc_arg_string, Text("x.fdb")}, {TFileFact::Exists}},
    {"create_found_a_file", {isc_arg_gds, isc_db_or_file_exists}, {TFileFact::Exists}},
    {"create_refused",
     {isc_arg_gds, isc_io_error, isc_arg_string, Text("open O_CREAT"), isc_arg_gds, isc_io_create_err, isc_arg_unix,
      ENOENT},
     {TFileFact::CannotCreate}},
    {"open_refused",
     {isc_arg_gds, isc_io_error, isc_arg_string, Text("open"), isc_arg_gds, isc_io_open_err, isc_arg_unix, EACCES},
     {TFileFact::CannotOpen}},
    // Over the network the operating system's error comes as text only.
    {"open_refused_remotely", {isc_arg_gds, isc_io_error, isc_arg_gds, isc_io_open_err}, {TFileFact::CannotOpen}},
    {"no_permission", {isc_arg_gds, isc_no_priv, isc_arg_string, Text("UPDATE")}, {TFileFact::NoPermission}},
    {"wrong_format", {isc_arg_gds, isc_wrong_ods, isc_arg_string, Text("x.fdb")}, {TFileFact::WrongFormat}},
    {"unknown_header", {isc_arg_gds, isc_bad_db_format, isc_arg_string, Text("x.fdb")}, {TFileFact::NotADatabase}},
    {"too_short_for_a_header", {isc_arg_gds, isc_io_error, isc_arg_string, Text("read")}, {TFileFact::NotADatabase}},
    {"read_error_from_the_system", {isc_arg_gds, isc_io_error, isc_arg_unix, EIO}, {}},
    {"a_warning_is_not_read", {isc_arg_gds, isc_random, isc_arg_warning, isc_wrong_ods}, {}},
    {"login_says_nothing_of_the_file", {isc_arg_gds, isc_login}, {}},
    // The restore's refusals as the service reports them.
    {"restore_under_a_name_the_server_cannot_use",
     {isc_arg_gds, isc_unavailable, isc_arg_gds, isc_gbak_db_create_failed, isc_arg_string, Text("D:\\QOR\\qor.fdb")},
     {TFileFact::NameUnusable}},
    {"restore_of_a_database_another_run_creates",
     {isc_arg_gds, isc_no_meta_update, isc_arg_gds, isc_obj_in_use, isc_arg_string, Text("DATABASE"), isc_arg_gds,
      isc_gbak_db_create_failed, isc_arg_string, Text("/srv/qor.fdb")},
     {TFileFact::InUse}},
    {"an_unavailable_database_to_open_is_no_restore", {isc_arg_gds, isc_unavailable}, {}},
    {"empty_vector", {}, {}},
};

class FailureSaysTest : public testing::TestWithParam<FileFactCase> {};

// For each row, every fact is asked of the codes and of an EIBInterBaseError built from them, and
// both answers must match the row's list.
TEST_P(FailureSaysTest, FileFactsByEngineCodes) {
  const FileFactCase& c = GetParam();
  const TStatusCodes codes = ReadStatusCodes(Vector(c.words).data());
  const EIBInterBaseError error(-902, static_cast<int>(codes.FirstEngine()), "text", codes);
  for (TFileFact fact : {TFileFact::Exists, TFileFact::CannotCreate, TFileFact::CannotOpen, TFileFact::NoPermission,
                         TFileFact::WrongFormat, TFileFact::NotADatabase, TFileFact::NameUnusable, TFileFact::InUse}) {
    // A fact is expected exactly when the row lists it.
    const bool expected = std::find(c.says.begin(), c.says.end(), fact) != c.says.end();
    EXPECT_EQ(FailureSays(codes, fact), expected) << "fact " << static_cast<int>(fact);
    EXPECT_EQ(FailureSays(error, fact), expected) << "fact " << static_cast<int>(fact);
  }
}

INSTANTIATE_TEST_SUITE_P(Vectors, FailureSaysTest, testing::ValuesIn(kFileFactCases),
                         [](const testing::TestParamInfo<FileFactCase>& info) { return std::string(info.param.label); });
