// Numbers read from text (parameter block values, text columns, text parameters), over
// std::from_chars: no locale, no leading blanks, nothing left over. Callers trim first where
// their texts may carry blanks.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// A decimal integer: an optional sign ("+" or "-") and digits, nothing else. None when the
// text is no such number or the number lies outside [min, max].
std::optional<std::int64_t> ReadInteger(std::string_view text,
                                        std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                        std::int64_t max = std::numeric_limits<std::int64_t>::max());

// A decimal floating-point number with an optional sign and exponent, or "inf"/"nan"; none
// when the text is no such number.
std::optional<double> ReadFloat(std::string_view text);

// The conversion error for a text that should have been an integer: EConvertError
// "'<shown>' ist kein gültiger Integerwert", shown being the text as the operator reads it.
[[noreturn]] void RaiseNotAnInteger(const std::string& shown);
