// The database and transaction parameter blocks, byte for byte, and every way a line is
// refused.
#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"
#include "db/IBParamBlock.h"
#include "db/IBUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dbtest::Bytes;

namespace {

// Shows each byte as two uppercase hex digits with blanks between them; for example "\x01\x1C"
// becomes "01 1C". Comparing these strings lets a failure point at the exact byte that differs.
// The loop reads unsigned char so that bytes of 0x80 and above shift as non-negative values.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// What a block built from these lines must hold, byte for byte.
struct BlockCase {
  const char* what;
  std::vector<std::string> lines;
  std::string bytes;
};

// Not a client error: the integer conversion error (EConvertError).
constexpr int kConversionError = 0;

// clientError is compared with the exception's SqlCode. message is compared with the exception
// text, whichever kind of error is raised.
struct ErrorCase {
  const char* what;
  std::vector<std::string> lines;
  int clientError;  // a TClientErrorCode, or kConversionError
  std::string message;
};

// The builders take a TStringList, so each case's vector is copied into one.
TStringList Lines(const std::vector<std::string>& lines) {
  TStringList list;
  list.Assign(lines);
  return list;
}

// Runs the builder and requires an exception. An EIBClientError must carry the case's code. An
// EConvertError is accepted only in rows marked kConversionError. Any other exception escapes and
// fails the test.
template <typename Build>
void ExpectError(const ErrorCase& c, Build build) {
  SCOPED_TRACE(c.what);
  try {
    build(Lines(c.lines));
    ADD_FAILURE() << "no error";
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SqlCode(), c.clientError);
    EXPECT_EQ(e.Message(), c.message);
  } catch (const EConvertError& e) {
    EXPECT_EQ(c.clientError, kConversionError);
    EXPECT_EQ(e.Message(), c.message);
  }
}

}  // namespace

// A database block starts with the version byte 0x01. Each item then follows as a code byte, a
// length byte and the value. For example, "user_name=QOR" adds 1C 03 'Q' 'O' 'R'. The first case
// adds up to 1 + (2+7) + (2+3) + (2+9) = 26, with the two empty lines contributing nothing.
// One-byte numbers keep their low byte: 300 is 0x12C, giving 2C, and -1 gives FF. sweep_interval
// 20000 is 0x4E20, giving 20 4E 00 00.
TEST(DatabaseParamBlock, Bytes) {
  // Exactly the most the length byte can hold.
  const std::string long255(255, 'x');
  const BlockCase cases[] = {
      {"the setup's own lines: 26 bytes",
       {"", "", "lc_ctype=WIN1252", "user_name=QOR", "password=kurbelrad"},
       Bytes({0x01, 0x30, 0x07}) + "WIN1252" + Bytes({0x1C, 0x03}) + "QOR" + Bytes({0x1D, 0x09}) + "kurbelrad"},
      {"no lines: the version byte alone", {}, Bytes({0x01})},
      {"sql_dialect travels as a byte", {"sql_dialect=3"}, Bytes({0x01, 0x3F, 0x01, 0x03})},
      {"names in capitals and with the prefix", {"USER_NAME=QOR", "isc_dpb_user_name=QOR", "ISC_DPB_PASSWORD=p"},
       Bytes({0x01, 0x1C, 0x03}) + "QOR" + Bytes({0x1C, 0x03}) + "QOR" + Bytes({0x1D, 0x01}) + "p"},
      {"a line without = and lines with an empty name are ignored", {"user_name", "=QOR", "  =x", "   "},
       Bytes({0x01})},
      {"the value keeps everything after the first =", {"user_name=a=b"}, Bytes({0x01, 0x1C, 0x03}) + "a=b"},
      {"an empty value", {"lc_ctype="}, Bytes({0x01, 0x30, 0x00})},
      {"the value is not trimmed", {"user_name= QOR "}, Bytes({0x01, 0x1C, 0x05}) + " QOR "},
      {"one-byte numbers keep their lowest byte", {"num_buffers=300", "force_write=1", "verify=-1"},
       Bytes({0x01, 0x05, 0x01, 0x2C, 0x18, 0x01, 0x01, 0x09, 0x01, 0xFF})},
      {"sweep is always 2", {"sweep=whatever"}, Bytes({0x01, 0x0A, 0x01, 0x02})},
      {"sweep_interval: four bytes, least significant first", {"sweep_interval=20000", "sweep_interval=-1"},
       Bytes({0x01, 0x16, 0x04, 0x20, 0x4E, 0x00, 0x00, 0x16, 0x04, 0xFF, 0xFF, 0xFF, 0xFF})},
      // Bytes as Firebird's ibase.h defines isc_dpb_connect_timeout (57) and
      // isc_dpb_dummy_packet_interval (58), with 4-byte values as the client library reads them.
      {"the connection's two waits: four bytes each", {"connect_timeout=15", "isc_dpb_dummy_packet_interval=300"},
       Bytes({0x01, 0x39, 0x04, 0x0F, 0x00, 0x00, 0x00, 0x3A, 0x04, 0x2C, 0x01, 0x00, 0x00})},
      {"shadow and log switches ignore their values",
       {"activate_shadow=1", "delete_shadow=x", "begin_log=", "quit_log=9"},
       Bytes({0x01, 0x15, 0x01, 0x00, 0x17, 0x01, 0x00, 0x19, 0x01, 0x00, 0x1A, 0x01, 0x00})},
      {"role, messages, license and the other text items",
       {"sql_role_name=R", "lc_messages=m", "license=l", "sys_user_name=s", "encrypt_key=k", "password_enc=e"},
       Bytes({0x01, 0x3C, 0x01, 'R', 0x2F, 0x01, 'm', 0x12, 0x01, 'l', 0x13, 0x01, 's', 0x14, 0x01, 'k', 0x1E,
              0x01, 'e'})},
      {"the UTF-8 marker goes without its value, in list order",
       {"utf8_filename=", "user_name=J\xC3\xBCrgen", "isc_dpb_UTF8_FILENAME=whatever"},
       Bytes({0x01, 0x4D, 0x00, 0x1C, 0x07}) + "J\xC3\xBCrgen" + Bytes({0x4D, 0x00})},
      // isc_dpb_config (87) of ibase.h: the client library's own rules, as text.
      {"the connection's rules as config text", {"config=WireCrypt = Required"},
       Bytes({0x01, 0x57, 0x14}) + "WireCrypt = Required"},
      {"255 bytes still fit the length byte", {"user_name=" + long255},
       Bytes({0x01, 0x1C, 0xFF}) + long255},
  };
  // Both sides go through Hex, so a mismatch shows up as a readable byte listing.
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string block = BuildDatabaseParamBlock(Lines(c.lines));
    EXPECT_EQ(Hex(block), Hex(c.bytes));
  }
}

// Unknown names are reported as written, leading blank included. Known but unsupported names are
// reported in their lowercase, prefixed form, whatever case they were written in. A bad number
// raises the conversion error, not a client error. Each case here shows that earlier valid lines
// do not save the block: the whole block is refused. The sweep_interval rows show that -1 is
// accepted while 4294967296 (2^32) is refused.
TEST(DatabaseParamBlock, RefusedLines) {
  const ErrorCase cases[] = {
      {"a leading blank makes the name unknown", {"user_name=QOR", " user_name=QOR"}, ceDPBConstantUnknown,
       "DPB-Konstante ( user_name) ist unbekannt."},
      {"unknown names are reported as written", {"Foo_Bar=1"}, ceDPBConstantUnknown, "DPB-Konstante (Foo_Bar) ist unbekannt."},
      {"known but not supported", {"page_size=4096"}, ceDPBConstantNotSupported, "DPB-Konstante (isc_dpb_page_size) wird nicht unterstützt."},
      {"known but not supported, with prefix and capitals", {"ISC_DPB_NUM_BUFFERS=1", "isc_dpb_Page_Size=1"}, ceDPBConstantNotSupported,
       "DPB-Konstante (isc_dpb_page_size) wird nicht unterstützt."},
      {"a number that is not one", {"num_buffers=abc"}, kConversionError, "'abc' ist kein gültiger Integerwert"},
      {"an empty number", {"sweep_interval="}, kConversionError, "'' ist kein gültiger Integerwert"},
      {"a number beyond 32 bits", {"sweep_interval=4294967296"}, kConversionError,
       "'4294967296' ist kein gültiger Integerwert"},
      {"a text over 255 bytes", {"user_name=" + std::string(256, 'x')}, ceParamValueTooLong,
       "Der Wert des Parameters user_name ist länger als 255 Bytes."},
      {"the too-long name as written", {"ISC_DPB_PASSWORD=" + std::string(300, 'p')}, ceParamValueTooLong,
       "Der Wert des Parameters ISC_DPB_PASSWORD ist länger als 255 Bytes."},
  };
  // The lambda lets ExpectError serve both block builders.
  for (const ErrorCase& c : cases) ExpectError(c, [](const TStringList& l) { return BuildDatabaseParamBlock(l); });
}

// The client library takes the block's length as a signed 16-bit number: 32767 bytes is the
// most a block may have. 128 items of 255 bytes, the version byte and one item of 126 bytes
// make 32767; one byte more is refused before anything is sent.
TEST(DatabaseParamBlock, AtMost32767Bytes) {
  // Each of these lines makes an item of 1 code byte, 1 length byte and 253 value bytes, which is
  // 255 bytes.
  std::vector<std::string> lines(128, "lc_messages=" + std::string(253, 'm'));
  // This last item is 1 + 1 + 124 = 126 bytes, bringing the total to 1 + 128 × 255 + 126 = 32767.
  lines.push_back("lc_messages=" + std::string(124, 'm'));
  EXPECT_EQ(BuildDatabaseParamBlock(Lines(lines)).size(), 32767u);
  // One more byte makes 32768. Every item still fits its own 255-byte limit, so only the total
  // limit can refuse it.
  lines.back() += "m";
  ExpectError({"one byte over", lines, ceParamBlockTooLong, "Der Parameterblock ist länger als 32767 Bytes."},
              [](const TStringList& l) { return BuildDatabaseParamBlock(l); });
}

// A transaction block starts with 0x03, and each flag is a single byte. No lines at all give an
// empty block, but lines that are all blank still give the version byte. A value on a flag is
// dropped ("write=1" gives just its byte). lock_write takes a length byte and the table name.
TEST(TransactionParamBlock, Bytes) {
  const BlockCase cases[] = {
      {"no lines: an empty block", {}, ""},
      {"flags", {"read_committed", "rec_version", "nowait"}, Bytes({0x03, 0x0F, 0x11, 0x07})},
      {"an empty line among them changes nothing", {"read_committed", "", "rec_version", "  ", "nowait"},
       Bytes({0x03, 0x0F, 0x11, 0x07})},
      {"a table to lock", {"lock_write=WOERTER"}, Bytes({0x03, 0x0B, 0x07}) + "WOERTER"},
      {"prefix and capitals, and a value on a flag", {"isc_tpb_concurrency", "WAIT", "write=1"},
       Bytes({0x03, 0x02, 0x06, 0x09})},
      {"every flag code",
       {"consistency", "shared", "protected", "exclusive", "read", "ignore_limbo", "no_rec_version"},
       Bytes({0x03, 0x01, 0x03, 0x04, 0x05, 0x08, 0x0E, 0x12})},
      {"lines, but all blank: the version byte alone", {"", " "}, Bytes({0x03})},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(BuildTransactionParamBlock(Lines(c.lines))), Hex(c.bytes));
  }
}

// Unsupported names are reported in their prefixed form. An unknown name is reported by its text
// before `=`, which is empty when the line has no `=`, as for "foo" and for " nowait" with its
// leading blank. A lock table name over 255 bytes is refused under the name as written.
TEST(TransactionParamBlock, RefusedLines) {
  const ErrorCase cases[] = {
      {"autocommit", {"autocommit"}, ceTPBConstantNotSupported, "TPB-Konstante (isc_tpb_autocommit) ist nicht unterstützt."},
      {"the other unsupported names", {"isc_tpb_no_auto_undo"}, ceTPBConstantNotSupported,
       "TPB-Konstante (isc_tpb_no_auto_undo) ist nicht unterstützt."},
      {"an unknown name", {"read", "foo=1"}, ceTPBConstantUnknown, "TPB-Konstante (foo) ist unbekannt."},
      {"an unknown flag: no text before =", {"foo"}, ceTPBConstantUnknown, "TPB-Konstante () ist unbekannt."},
      {"a leading blank", {" nowait"}, ceTPBConstantUnknown, "TPB-Konstante () ist unbekannt."},
      {"a lock table name over 255 bytes", {"lock_read=" + std::string(256, 'T')}, ceParamValueTooLong,
       "Der Wert des Parameters lock_read ist länger als 255 Bytes."},
  };
  for (const ErrorCase& c : cases)
    ExpectError(c, [](const TStringList& l) { return BuildTransactionParamBlock(l); });
}
