// Word similarity keys: the worked examples with their stored values, the reduction rules
// on edge cases (expected checksums from zlib), and WordCrc against zlib for random input.
#include "keywords/uhilf.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <ostream>
#include <random>

namespace {

// What a stored key must be for a spelling: the complement of the standard CRC-32,
// computed by zlib, and 0 for the empty spelling.
std::int32_t ZlibKey(const std::string& spelling) {
  if (spelling.empty()) return 0;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(spelling.data()),
                    static_cast<uInt>(spelling.size()));
  return static_cast<std::int32_t>(~static_cast<std::uint32_t>(crc));
}

// Test names show the input with bytes outside printable ASCII as \xNN.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out.empty() ? "(empty)" : out;
}

struct Example {
  const char* input;
  const char* normalised;
  WordKeys keys;
  friend void PrintTo(const Example& e, std::ostream* os) { *os << Printable(e.input); }
};

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, GivesTheStoredKeys) {
  const Example& e = GetParam();
  const std::string normalised = NormaliseWord(e.input);
  EXPECT_EQ(normalised, e.normalised);
  EXPECT_EQ(ComputeWordKeys(normalised), e.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WorkedExample,
    testing::Values(
        Example{"ABC", "ABC",
                {1551695031, -1816342355, 1551695031, -812207112, -812207112, 1551695031}},
        Example{"Makro", "MAKRO",
                {-1472746828, -300638616, -1472746828, 1349902818, -1468849117, -1472746828}},
        Example{"Fr\xFChling", "FRHLING",
                {1145454020, 1955436872, -47919884, 1108391723, 1145454020, 1328743258}},
        Example{"Schwarz-Weiss", "SCHWARZWEISS",
                {-585779369, 2133857596, -793479404, 2094615428, 676629731, -585779369}}));

// An input, its normalised form and the six reduced spellings worked out by hand from the
// rules; the keys must be zlib's checksums of those spellings.
struct Reduction {
  std::string input;
  const char* normalised;
  std::array<const char*, 6> spellings;
  friend void PrintTo(const Reduction& r, std::ostream* os) { *os << Printable(r.input); }
};

class ReductionCase : public testing::TestWithParam<Reduction> {};

TEST_P(ReductionCase, KeysAreTheChecksumsOfTheReducedSpellings) {
  const Reduction& r = GetParam();
  const std::string normalised = NormaliseWord(r.input);
  ASSERT_EQ(normalised, r.normalised);
  const WordKeys keys = ComputeWordKeys(normalised);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(keys[i], ZlibKey(r.spellings[i])) << "CRC" << i + 1 << " of " << r.normalised;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReductionCase,
    testing::Values(
        // Nothing alphanumeric left: six keys of 0.
        Reduction{"\xE4\xF6\xFC\xDF", "", {"", "", "", "", "", ""}},
        Reduction{" -'.,", "", {"", "", "", "", "", ""}},
        Reduction{"", "", {"", "", "", "", "", ""}},
        // One letter: CRC4 empty; a vowel also empties CRC2.
        Reduction{"b", "B", {"B", "B", "B", "", "B", "B"}},
        Reduction{"e", "E", {"E", "", "E", "", "E", "E"}},
        // The umlaut is dropped, not folded.
        Reduction{"Kr\xF6te", "KRTE", {"KRTE", "KRT", "KRTE", "KRT", "RTE", "KRTE"}},
        Reduction{"Krote", "KROTE", {"KROTE", "KRT", "KROTE", "KROT", "ROTE", "KROTE"}},
        // A run at the end contributes nothing to CRC4, one inside contributes its letter.
        Reduction{"Fluss", "FLUSS", {"FLUSS", "FLSS", "FLUSS", "FLU", "FLUSS", "LUSS"}},
        Reduction{"Moor", "MOOR", {"MOOR", "MR", "MOOR", "MO", "MOOR", "MOOR"}},
        Reduction{"aaa", "AAA", {"AAA", "", "AAA", "", "AAA", "AAA"}},
        // Digits are kept; lower case only for ASCII; bytes from 0x80 up are gone.
        Reduction{"x9\x80\xFFz", "X9Z", {"X9Z", "X9Z", "X9Z", "X9", "X9Z", "X9Z"}},
        Reduction{"Chef Koch", "CHEFKOCH",
                  {"CHEFKOCH", "CHFKCH", "CEFKOC", "CHEFKOC", "HEFOH", "CHEKOCH"}},
        Reduction{"Vater", "VATER", {"VATER", "VTR", "VATER", "VATE", "VATER", "ATER"}}));

// Pairs that differ only in what one reduction removes share that key and not CRC1.
struct Pair {
  const char* a;
  const char* b;
  std::size_t sharedKey;  // 0-based: CRC1 is 0
  friend void PrintTo(const Pair& p, std::ostream* os) { *os << p.a << " ~ " << p.b; }
};

class SimilarWords : public testing::TestWithParam<Pair> {};

TEST_P(SimilarWords, ShareThatKeyButNotTheFirst) {
  const Pair& p = GetParam();
  const WordKeys a = ComputeWordKeys(NormaliseWord(p.a));
  const WordKeys b = ComputeWordKeys(NormaliseWord(p.b));
  EXPECT_EQ(a[p.sharedKey], b[p.sharedKey]);
  EXPECT_NE(a[0], b[0]);
}

INSTANTIATE_TEST_SUITE_P(Keys, SimilarWords,
                         testing::Values(Pair{"Meier", "Maier", 1}, Pair{"Tal", "Thal", 2},
                                         Pair{"Brunnen", "Brunen", 3},
                                         Pair{"Kamera", "Camera", 4}, Pair{"Vogel", "Fogel", 5}));

TEST(WordKeys, CaseOfAsciiLettersDoesNotMatter) {
  EXPECT_EQ(ComputeWordKeys(NormaliseWord("schwarz-weiss")),
            ComputeWordKeys(NormaliseWord("SCHWARZ-WEISS")));
  // Windows-1252 lower and upper umlauts are both dropped, so they agree too.
  EXPECT_EQ(NormaliseWord("Br\xFC" "cke"), NormaliseWord("BR\xDC" "CKE"));
}

TEST(WordCrc, IsTheComplementOfZlibCrc32) {
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> size(1, 300);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(static_cast<std::size_t>(size(rng)), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(rng));
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size()));
    ASSERT_EQ(WordCrc(bytes.data(), bytes.size()), ~static_cast<std::uint32_t>(crc))
        << "length " << bytes.size();
  }
  EXPECT_EQ(WordCrc("", 0), 0u);
  EXPECT_EQ(WordCrc("x", 0), 0u);
}

}  // namespace
