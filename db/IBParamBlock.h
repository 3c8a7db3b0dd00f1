// Parameter blocks: the byte strings through which the client library receives a
// connection's, a transaction's or a service's options. All three are written from the
// same "name=value" lines; this unit reads those lines and appends the items, and holds the
// database and transaction blocks. Each block differs only in its version byte, its name
// table and how each code is encoded.
#pragma once

#include "db/IBStrings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One Params line as the block builders read it.
struct TParamLine {
  bool skip = false;   // nothing to send for this line
  std::string name;    // as written: the text before the first "=" (or the whole line)
  std::string key;     // name with ASCII capitals made lower case and the prefix removed
  std::string value;   // everything after the first "=", exactly as written
};

// How a line without "=" is read: as an empty name (database and service blocks: the line is
// skipped), or as a name on its own (transaction block: a flag such as "nowait").
enum class TLineWithoutEquals { EmptyName, WholeLineIsName };

// Lines whose name (or, for WholeLineIsName, the whole line) is empty once blanks and control
// characters are trimmed from both ends are skipped. The key is not trimmed.
TParamLine ReadParamLine(const std::string& line, const std::string& prefix, TLineWithoutEquals rule);

// Position (1-based) of key in names, compared exactly; 0 when absent.
int FindParamCode(const std::string& key, std::span<const char* const> names);

// A value read as a decimal integer; EConvertError "'%s' ist kein gültiger Integerwert".
std::int32_t ParseParamInteger(const std::string& value);

// Appends items to a block.
class TParamBlockWriter {
public:
  explicit TParamBlockWriter(std::string initial = {}) : bytes_(std::move(initial)) {}
  void Byte(std::uint8_t b) { bytes_ += static_cast<char>(b); }
  // code, one length byte, the bytes. A value over 255 bytes does not fit its length byte:
  // client error 120 naming paramName, before anything is appended.
  void Text(std::uint8_t code, const std::string& value, const std::string& paramName);
  // code, 1, the number's lowest byte.
  void ByteNumber(std::uint8_t code, std::int32_t number);
  // code, 4, the number's four bytes, least significant first.
  void Int32Number(std::uint8_t code, std::int32_t number);
  const std::string& Bytes() const { return bytes_; }
  // The finished block. One longer than maxLength bytes cannot be handed over with the
  // length argument the client library takes for it: client error 121, so that no block ever
  // goes out with a length that disagrees with its bytes.
  std::string Take(std::size_t maxLength);

private:
  std::string bytes_;
};

// `block` with one more item: code, 4, the number's four bytes, least significant first. For
// a wait that a component sets as a property rather than as one of its lines. Client error
// 121 when the block then exceeds maxLength.
std::string WithNumberItem(std::string block, std::uint8_t code, std::int32_t number, std::size_t maxLength);

// The longest blocks the client library's length arguments can carry: isc_attach_database
// takes a signed 16-bit length, isc_service_attach an unsigned one.
constexpr std::size_t MaxDatabaseParamBlockLength = 32767;
constexpr std::size_t MaxServiceParamBlockLength = 65535;

// The 67 database parameter names (code = position) and the 20 transaction parameter names.
extern const std::span<const char* const> DatabaseParamNames;
extern const std::span<const char* const> TransactionParamNames;

// The database parameter block: version byte 1, then one item per line; a line named
// "utf8_filename" (any value) becomes the UTF-8 marker item 77 with no value. Client errors 11
// (a known but unsupported name), 114 (an unknown name), 120 (a text too long), 121 (a block
// over MaxDatabaseParamBlockLength) and EConvertError for a number that is not one.
std::string BuildDatabaseParamBlock(const TStringList& params);

// The transaction parameter block: empty for no lines, else version byte 3 and one item per
// line. Client errors 13 (known but unsupported), 115 (unknown), 120 (lock table name too long).
std::string BuildTransactionParamBlock(const TStringList& params);
