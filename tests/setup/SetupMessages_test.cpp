// The operator's sentences for server failures: which sentence a failure's codes and the
// failing step's knowledge call for, and the failure text built from it.
#include "app/SetupMessages.h"

#include "db/IBErrorCodes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// An isc_arg_string entry carries a pointer in a status word, so the C string's address is cast
// into the word. String literals live for the whole run, so these pointers stay valid while the
// vectors hold them.
ISC_STATUS Text(const char* s) { return reinterpret_cast<ISC_STATUS>(s); }

// The words are taken by value, so padding them never changes the shared constants below. Zeros
// fill the vector up to ISC_STATUS_LENGTH. In the client library's convention a zero word ends a
// status vector, so ReadStatusCodes stops after the given words.
TStatusCodes Codes(std::vector<ISC_STATUS> words) {
  words.resize(ISC_STATUS_LENGTH, 0);
  return ReadStatusCodes(words.data());
}

const std::vector<ISC_STATUS> kLogin = {isc_arg_gds, isc_login};
const std::vector<ISC_STATUS> kSilent = {isc_arg_gds, isc_connect_reject};
const std::vector<ISC_STATUS> kLost = {isc_arg_gds, isc_network_error, isc_arg_gds, isc_net_read_err};
// The engine codes here are separated by a string argument and an operating-system errno. The
// expected "nicht erreichbar" sentence therefore depends on reading past the words of other
// argument kinds.
const std::vector<ISC_STATUS> kUnreachable = {isc_arg_gds, isc_network_error, isc_arg_string, Text("h"),
                                              isc_arg_gds, isc_net_connect_err, isc_arg_unix, ECONNREFUSED};
const std::vector<ISC_STATUS> kDiskFull = {isc_arg_gds, isc_io_error, isc_arg_gds, isc_io_write_err, isc_arg_unix,
                                           ENOSPC};
const std::vector<ISC_STATUS> kOpenRefused = {isc_arg_gds, isc_io_error, isc_arg_gds, isc_io_open_err};
const std::vector<ISC_STATUS> kNoPermission = {isc_arg_gds, isc_no_priv, isc_arg_string, Text("UPDATE")};
const std::vector<ISC_STATUS> kOther = {isc_arg_gds, isc_dsql_error};
// This starts with isc_login, the same code as kLogin, then adds isc_random and a library text.
// The cases that use it expect a sentence about a disturbed connection rather than the
// refused-login wording.
const std::vector<ISC_STATUS> kLoginBroken = {isc_arg_gds, isc_login, isc_arg_gds, isc_random, isc_arg_string,
                                              Text("Libtommath error code -3")};

enum class Ctx { AdminLocal, AdminRemote, NetworkRules, AppUserLocal, FileHere, FileElsewhere, NoFile, NotOpening };

// Every context starts from one baseline (administrator "verwalter", server localhost, file
// /srv/qor.gdb), and each kind changes at most two fields. AdminLocal and FileElsewhere both keep
// the baseline unchanged; their names only say what the case means.
TFailureContext Context(Ctx which) {
  TFailureContext c;
  c.adminName = "verwalter";
  c.server = "localhost";
  c.file = "/srv/qor.gdb";
  switch (which) {
    case Ctx::AdminLocal:
      break;
    case Ctx::AdminRemote:
      c.server = "fotoserver/3051";
      break;
    case Ctx::NetworkRules:
      c.server = "fotoserver/3051";
      c.networkRules = true;
      break;
    case Ctx::AppUserLocal:
      c.login = TFailureContext::Login::ApplicationUser;
      break;
    case Ctx::FileHere:
      c.fileIsHere = true;
      break;
    case Ctx::FileElsewhere:
      break;
    case Ctx::NoFile:
      c.file.clear();
      break;
    case Ctx::NotOpening:
      c.fileIsHere = true;
      // This is the same as FileHere except that the failing step is no longer the open. With it,
      // an open refusal or a missing permission yields no sentence at all.
      c.opening = false;
      break;
  }
  return c;
}

struct Case {
  const char* label;
  std::vector<ISC_STATUS> words;
  Ctx context;
  // Parts the sentence must hold; none: no sentence.
  std::vector<const char*> parts;
};

// gtest prints a failing parameter with this, so a failure shows the case's label instead of raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// Several cases differ only in context, to show that the context decides. kOpenRefused gives a
// sentence with FileHere but none with FileElsewhere or NotOpening. isc_login_error gives the SRP
// sentence only when the network rules are on.
const Case kCases[] = {
    {"admin_login_refused", kLogin, Ctx::AdminLocal,
     {"Anmeldung als Administrator „verwalter“", "auf diesem Rechner", "Name oder Passwort prüfen."}},
    {"admin_login_refused_remotely", kLogin, Ctx::AdminRemote, {"verwalter", "„fotoserver/3051“"}},
    {"app_user_login_refused", kLogin, Ctx::AppUserLocal, {"Anwendungsbenutzer QOR", "anderen Passwort"}},
    {"server_silent", kSilent, Ctx::AdminRemote, {"„fotoserver/3051“ antwortet nicht", "Firewall"}},
    {"server_silent_names_localhost", kSilent, Ctx::AdminLocal, {"„localhost“ antwortet nicht"}},
    {"connection_lost", kLost, Ctx::AdminLocal, {"während des Setups abgebrochen", "bleibt erhalten"}},
    {"unreachable", kUnreachable, Ctx::AdminRemote, {"„fotoserver/3051“ ist nicht erreichbar"}},
    {"disk_full", kDiskFull, Ctx::AdminLocal, {"kein Platz mehr frei"}},
    {"local_file_closed_to_the_server", kOpenRefused, Ctx::FileHere, {"„/srv/qor.gdb“ nicht öffnen", "firebird"}},
    {"missing_file_is_not_closed", kOpenRefused, Ctx::FileElsewhere, {}},
    {"no_permission_on_the_file", kNoPermission, Ctx::FileElsewhere, {"„/srv/qor.gdb“ nicht öffnen"}},
    {"no_permission_without_a_file", kNoPermission, Ctx::NoFile, {}},
    {"rights_inside_the_database", kNoPermission, Ctx::NotOpening, {}},
    {"open_refused_after_the_open", kOpenRefused, Ctx::NotOpening, {}},
    {"anything_else", kOther, Ctx::AdminLocal, {}},
    // A login that broke on the way blames neither the password nor QOR.
    {"admin_login_broken", kLoginBroken, Ctx::AdminRemote, {"„fotoserver/3051“", "unterwegs gestört", "Netzwerk"}},
    {"app_user_login_broken", kLoginBroken, Ctx::AppUserLocal, {"unterwegs gestört"}},
    // What a server lacks for the network's rules, and what its administrator can change.
    {"wire_not_encrypted", {isc_arg_gds, isc_wirecrypt_incompatible}, Ctx::NetworkRules,
     {"„fotoserver/3051“ verschlüsselt die Verbindung nicht", "WireCrypt = Enabled", "--allow-insecure-server"}},
    {"legacy_login_only", {isc_arg_gds, isc_login_error}, Ctx::NetworkRules,
     {"„fotoserver/3051“ bietet keine Anmeldung über SRP", "AuthServer", "kein Passwort gesendet",
      "--allow-insecure-server"}},
    {"no_common_login_without_the_rules", {isc_arg_gds, isc_login_error}, Ctx::AdminLocal,
     {"kein gemeinsames Anmeldeverfahren"}},
};

class OperatorSentenceTest : public testing::TestWithParam<Case> {};

TEST_P(OperatorSentenceTest, CodesAndContextChooseTheSentence) {
  const Case& c = GetParam();
  const TStatusCodes codes = Codes(c.words);
  const std::string sentence = OperatorSentence(codes, Context(c.context));
  // An empty parts list means the codes and context must produce no sentence at all. The check for
  // an empty string enforces that.
  if (c.parts.empty()) {
    EXPECT_EQ(sentence, "");
  } else {
    for (const char* part : c.parts) EXPECT_NE(sentence.find(part), std::string::npos) << sentence;
  }
  // Only a refused login blames the password or QOR.
  if (ClassifyFailure(codes) != TFailureKind::LoginRefused) {
    for (const char* forbidden : {"Name oder Passwort", "zurücksetzen"})
      EXPECT_EQ(sentence.find(forbidden), std::string::npos) << sentence;
  }
  // The failure text: the sentence (the one for no known cause when there is none), a line
  // break, the server's text.
  const EIBInterBaseError error(-902, static_cast<int>(codes.FirstEngine()), "server text", codes);
  // For example, "anything_else" has an empty sentence, so the expected text is kNoKnownCause,
  // then "\n", then "server text".
  EXPECT_EQ(ExplainFailure(error, Context(c.context)),
            (sentence.empty() ? std::string(kNoKnownCause) : sentence) + "\nserver text");
}

// gtest builds test names from the labels, so each label must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, OperatorSentenceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// RaiseClientError must throw an EIBError. ADD_FAILURE marks the case as failed if the call
// returns normally.
TEST(ExplainFailure, TheClientLayersOwnErrorNeverStandsAlone) {
  try {
    RaiseClientError(ceDatabaseClosed);
    ADD_FAILURE() << "no exception";
  } catch (const EIBError& e) {
    // The client layer's own message comes after a fixed kClientLayerFault line, so the operator
    // never sees it without a sentence in front.
    EXPECT_EQ(ExplainFailure(e, Context(Ctx::FileHere)), std::string(kClientLayerFault) + "\n" + e.Message());
  }
}

// What a spoilt reply leaves: the layer's own text or the library's, or none at all, never
// stands alone; the first line is German.
TEST(ExplainFailure, EveryFailureBeginsWithASentence) {
  struct Seen {
    const char* label;
    // The code picks the exception type: -1 builds a server error from the words, and any other
    // value builds a client-layer error with that code.
    int clientCode;  // -1: a server error
    std::vector<ISC_STATUS> words;
    const char* text;
    const char* sentencePart;
  } cases[] = {
      {"unknown_code", -1, {isc_arg_gds, 131072}, "unknown ISC error 131072", "nicht zuordnen"},
      {"clumplets", -1, {isc_arg_gds, isc_random}, "Invalid clumplet buffer structure: buffer end before end of clumplet",
       "nicht zuordnen"},
      {"deadlock", -1, {isc_arg_gds, isc_deadlock}, "deadlock", "nicht zuordnen"},
      {"no_text", -1, {isc_arg_gds, isc_random}, "", "nicht zuordnen"},
      {"unexpected_output", ceOutputBufferUnexpected, {}, "Unerwarteter Wert für Ausgabepuffer", "nicht verwenden"},
      {"field_zero", ceFieldNotFound, {}, "Feld \"0\" konnte nicht gefunden werden", "nicht verwenden"},
  };
  for (const Seen& c : cases) {
    SCOPED_TRACE(c.label);
    std::string explained;
    if (c.clientCode >= 0) {
      explained = ExplainFailure(EIBClientError(c.clientCode, 0, c.text), Context(Ctx::AdminRemote));
    } else {
      const TStatusCodes codes = Codes(c.words);
      explained = ExplainFailure(EIBInterBaseError(-902, static_cast<int>(codes.FirstEngine()), c.text, codes),
                                 Context(Ctx::AdminRemote));
    }
    // The first line runs up to the first line break, and that is where the sentence must be.
    // Everything after the break is the raw text.
    const std::string first = explained.substr(0, explained.find('\n'));
    EXPECT_NE(first.find(c.sentencePart), std::string::npos) << explained;
    // Every case uses the remote-administrator context, so each first line also carries the hint
    // to check the network.
    EXPECT_NE(first.find("Prüfen Sie das Netzwerk"), std::string::npos) << explained;
    const std::string rest = explained.substr(first.size() + 1);
    // An empty text from the server or the layer is replaced by a German placeholder line, so the
    // line after the sentence is never blank.
    EXPECT_EQ(rest, *c.text ? std::string(c.text) : std::string("(Der Server hat keinen Text dazu gegeben.)"));
  }
}

}  // namespace
