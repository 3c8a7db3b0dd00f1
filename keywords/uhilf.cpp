// Word similarity keys: normalisation, the six reduced spellings and their checksum.
#include "keywords/uhilf.h"

namespace {

// The reflected CRC-32 table for polynomial 0xEDB88320, the one zlib and PKZIP use.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = MakeCrcTable();

bool IsAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string Without(std::string_view word, std::string_view letters) {
  std::string out;
  for (char c : word)
    if (letters.find(c) == std::string_view::npos) out += c;
  return out;
}

// Every letter that differs from its successor; the last letter never counts, so a run at
// the end of the word contributes nothing.
std::string WithoutDoubles(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i + 1 < word.size(); ++i)
    if (word[i] != word[i + 1]) out += word[i];
  return out;
}

std::int32_t Key(const std::string& spelling) {
  // Stored as a signed integer: 2^31 and above wrap to negative (defined since C++20).
  return static_cast<std::int32_t>(WordCrc(spelling.data(), spelling.size()));
}

}  // namespace

std::string KeepAlphanumerics(std::string_view text) {
  std::string out;
  for (char c : text)
    if (IsAlphanumeric(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string NormaliseWord(std::string_view word) {
  std::string upper(word);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return KeepAlphanumerics(upper);
}

WordKeys ComputeWordKeys(std::string_view normalised) {
  const std::string w(normalised);
  return {Key(w),
          Key(Without(w, "AEIOU")),
          Key(Without(w, "H")),
          Key(WithoutDoubles(w)),
          Key(Without(w, "CK")),
          Key(Without(w, "VF"))};
}

std::uint32_t WordCrc(const char* bytes, std::size_t length) {
  if (length == 0) return 0;
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i)
    reg = kCrcTable[(reg ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (reg >> 8);
  return reg;
}
