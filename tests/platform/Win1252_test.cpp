// The Windows-1252 code page against its published table: the bytes 0x80..0x9F where it
// differs from Latin-1 (both ways, the five undefined bytes included), UTF-8 for messages,
// and the letter pairs the upper-case fold uses.
#include "platform/Win1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::UnicodeToWin1252;
using platform::Win1252ToUnicode;

TEST(CodePage1252, HighBytesBothWays) {
  // 0 marks the bytes the code page leaves undefined.
  const char16_t table[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
  };
  for (int i = 0; i < 32; ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    SCOPED_TRACE(i + 0x80);
    if (table[i] == 0) {
      EXPECT_EQ(Win1252ToUnicode(byte), std::nullopt);
      // The C1 control of the same number has no byte either.
      EXPECT_EQ(UnicodeToWin1252(byte), std::nullopt);
    } else {
      EXPECT_EQ(Win1252ToUnicode(byte), table[i]);
      EXPECT_EQ(UnicodeToWin1252(table[i]), byte);
      EXPECT_EQ(UnicodeToWin1252(byte), std::nullopt);
    }
  }
}

TEST(CodePage1252, LatinOneRangeAndCharactersWithoutAByte) {
  for (unsigned c : {0x00u, 0x41u, 0x7Fu, 0xA0u, 0xC4u, 0xDFu, 0xFFu}) {
    EXPECT_EQ(Win1252ToUnicode(static_cast<unsigned char>(c)), static_cast<char16_t>(c)) << c;
    EXPECT_EQ(UnicodeToWin1252(c), static_cast<unsigned char>(c)) << c;
  }
  for (char32_t c : {U'\u0100', U'\u03A9', U'\u4E2D', U'\uFFFD', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToWin1252(c), std::nullopt) << static_cast<unsigned>(c);
  }
}

TEST(CodePage1252, Utf8ForMessages) {
  struct Case {
    std::string ansi;
    std::string utf8;
  };
  const Case cases[] = {
      {"Haus", "Haus"},
      {"Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},  // o umlaut, sharp s
      {"\x80", "\xE2\x82\xAC"},                        // euro sign
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},                // S with caron, Y with diaeresis
      {"\x81", "\xC2\x81"},                            // undefined in the code page: kept as U+0081
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Win1252ToUtf8(c.ansi), c.utf8) << c.ansi;
}

TEST(CodePage1252, UpperCaseFoldsTheLetterPairs) {
  struct Case {
    unsigned char lower;
    unsigned char upper;
  };
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'{', '{'},   {'1', '1'},
      {0xE0, 0xC0},  // a grave
      {0xE4, 0xC4},  // a umlaut
      {0xFE, 0xDE},  // thorn
      {0xF7, 0xF7},  // division sign: no letter
      {0xDF, 0xDF},  // sharp s: no capital
      {0xB5, 0xB5},  // micro sign
      {0xFF, 0x9F},  // y with diaeresis
      {0x9A, 0x8A},  // s with caron
      {0x9C, 0x8C},  // oe
      {0x9E, 0x8E},  // z with caron
      {0x8A, 0x8A},  // already upper case
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Win1252Upper(c.lower), c.upper) << int(c.lower);
  EXPECT_EQ(platform::Win1252UpperCase("gr\xE4\xDF" "e \x9C" "uvre"), "GR\xC4\xDF" "E \x8C" "UVRE");
}

TEST(CodePage1252, SameTextIgnoresLetterCaseOnly) {
  EXPECT_TRUE(platform::Win1252SameText("gen_id", "GEN_ID"));
  EXPECT_TRUE(platform::Win1252SameText("\xE4rger", "\xC4RGER"));
  EXPECT_TRUE(platform::Win1252SameText("", ""));
  EXPECT_FALSE(platform::Win1252SameText("id", "ID "));
  EXPECT_FALSE(platform::Win1252SameText("\xDF", "SS"));
  EXPECT_FALSE(platform::Win1252SameText("\xF7", "\xD7"));  // division and multiplication sign
}

}  // namespace
