// The number readers. from_chars takes no "+", so a plus sign is dropped first unless another
// sign follows it: "+-1" stays no number, as it is for strtoll.
#include "db/IBNumbers.h"

#include "db/IBError.h"
#include "db/IBFormat.h"

#include <charconv>

namespace {

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

template <typename T>
std::optional<T> ReadWhole(std::string_view text) {
  text = WithoutPlus(text);
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> ReadInteger(std::string_view text, std::int64_t min, std::int64_t max) {
  const std::optional<std::int64_t> value = ReadWhole<std::int64_t>(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

std::optional<double> ReadFloat(std::string_view text) { return ReadWhole<double>(text); }

void RaiseNotAnInteger(const std::string& shown) {
  throw EConvertError(FormatText("'%s' ist kein gültiger Integerwert", {shown}));
}
