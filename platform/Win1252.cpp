// The code page's table: Windows-1252 is Latin-1 except for the bytes 0x80..0x9F, which hold
// typographic characters instead of the C1 controls.
#include "platform/Win1252.h"

#include <cstdint>

namespace platform {
namespace {

// 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes cover every char16_t value. Example: 0x20AC gives 0xE0|2, 0x80|0x02 and 0x80|0x2C,
// that is E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<char16_t> Win1252ToUnicode(unsigned char byte) {
  // Outside 0x80..0x9F the byte is its own code point, as in Latin-1.
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char16_t c = kHigh[byte - 0x80];
  if (c == 0) return std::nullopt;
  return c;
}

std::optional<unsigned char> UnicodeToWin1252(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
  // The C1 controls U+0080..U+009F reach this search and find no byte, so they get none.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == character) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::string Win1252ToUtf8(std::string_view text) {
  std::string out;
  // This reserves only the minimum; each byte from 0x80 up takes two or three UTF-8 bytes.
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // value_or keeps an undefined byte as its C1 control: 0x81 becomes U+0081, written as C2 81.
    AppendUtf8(out, Win1252ToUnicode(byte).value_or(byte));
  }
  return out;
}

unsigned char Win1252Upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // The Latin-1 lower-case block moves down by 32, so 0xE4 gives 0xC4; 0xF7 is excluded, and 0xDF
  // lies below the range and stays.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // s with caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z with caron
    // This maps to 0x9F rather than 0xDF, which holds the sharp s.
    case 0xFF: return 0x9F;  // y with diaeresis
    default: return c;
  }
}

std::string Win1252UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Win1252Upper(static_cast<unsigned char>(c)));
  return out;
}

bool Win1252SameText(std::string_view a, std::string_view b) {
  // Folding never changes the length, so texts of different sizes can never be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Win1252Upper(static_cast<unsigned char>(a[i])) != Win1252Upper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace platform
