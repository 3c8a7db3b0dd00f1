// Numbers read from text: what counts as an integer or a float, the integer's range, and the
// conversion error's text.
#include "db/IBNumbers.h"

#include "db/IBError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// ReadInteger accepts the whole text only. That means at most one sign, then decimal digits, with
// leading zeros allowed, and no blanks, point, exponent or hex prefix. Both int64 limits are read
// exactly. One past the maximum gives nullopt; it does not wrap.
TEST(ReadInteger, Table) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"12a", std::nullopt},
  };
  // The text is printed in quotes, so empty texts and texts with blanks can be told apart on
  // failure.
  for (const Case& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
}

// The bounds of the three-argument form are inclusive at both ends. A valid integer outside them,
// such as 5 against 6..9, gives nullopt.
TEST(ReadInteger, RangeIsInclusive) {
  EXPECT_EQ(ReadInteger("2147483647", INT32_MIN, INT32_MAX), 2147483647);
  EXPECT_EQ(ReadInteger("-2147483648", INT32_MIN, INT32_MAX), -2147483648LL);
  EXPECT_EQ(ReadInteger("2147483648", INT32_MIN, INT32_MAX), std::nullopt);
  EXPECT_EQ(ReadInteger("-2147483649", INT32_MIN, INT32_MAX), std::nullopt);
  EXPECT_EQ(ReadInteger("5", 6, 9), std::nullopt);
}

// Digits may be missing on one side of the point but not on both ("e3" is refused). The decimal
// separator is a point, never a comma, and trailing or leading junk refuses the whole text.
TEST(ReadFloat, Table) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1.5", 1.5},       {"-1.5", -1.5},     {"+1.5", 1.5},      {"2", 2.0},         {".5", 0.5},
      {"5.", 5.0},        {"1e3", 1000.0},    {"-2.5E-1", -0.25}, {"", std::nullopt}, {"+", std::nullopt},
      {"1,5", std::nullopt}, {"1.5x", std::nullopt}, {" 1.5", std::nullopt}, {"+-1", std::nullopt},
      {"e3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFloat(c.text), c.value) << '"' << c.text << '"';
  // The text "inf" is accepted and read as infinity, even though it contains no digits.
  EXPECT_EQ(ReadFloat("inf"), std::numeric_limits<double>::infinity());
}

// RaiseNotAnInteger must throw EConvertError, with the text quoted inside the message; if it
// returns normally, ADD_FAILURE reports that.
TEST(RaiseNotAnInteger, IsTheConversionError) {
  try {
    RaiseNotAnInteger("Größe");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'Größe' ist kein gültiger Integerwert");
  }
}

}  // namespace
