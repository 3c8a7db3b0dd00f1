// Template filling for the layer's messages: a hand-written reader of the few conversions the
// templates use, so that arguments are never passed through a C format string.
#include "db/IBFormat.h"

#include <cctype>

namespace {

// Lowercase hex digits, built by prepending the low nibble until none is left; zero needs its own
// return because the loop would give an empty string. 255 gives "ff".
std::string Hex(unsigned long long v) {
  static const char* digits = "0123456789abcdef";
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  }
  return s;
}

}  // namespace

std::string FormatText(const std::string& templ, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < templ.size() && templ[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]conversion
    std::size_t j = i + 1;
    while (j < templ.size() && (templ[j] == '-' || (templ[j] >= '0' && templ[j] <= '9'))) ++j;
    // The '-' flag and the width, skipped just above, have no effect on the output.
    int precision = -1;
    if (j < templ.size() && templ[j] == '.') {
      precision = 0;
      ++j;
      while (j < templ.size() && templ[j] >= '0' && templ[j] <= '9') precision = precision * 10 + (templ[j++] - '0');
    }
    // A template that ends inside a placeholder keeps it as written, from the '%' to the end.
    if (j >= templ.size()) {
      out.append(templ, i, std::string::npos);
      break;
    }
    char conv = templ[j];
    // An unknown conversion is copied as written and uses up no argument.
    if (conv != 's' && conv != 'd' && conv != 'i' && conv != 'u' && conv != 'x' && conv != 'X') {
      out.append(templ, i, j - i + 1);
      i = j;
      continue;
    }
    if (next == args.end()) {
      out.append(templ, i, j - i + 1);
      i = j;
      continue;
    }
    const FormatArg& arg = *next++;
    std::string piece;
    if (arg.IsText()) {
      piece = arg.Text();
      // Precision truncates text only under %s; text given for %d or %x goes in whole.
      if (conv == 's' && precision >= 0 && piece.size() > static_cast<std::size_t>(precision)) piece.resize(precision);
    } else if (conv == 'x' || conv == 'X') {
      // Numbers are cut to their low 32 bits, so -1 prints as ffffffff.
      piece = Hex(static_cast<unsigned long long>(arg.Number()) & 0xFFFFFFFFull);
      if (conv == 'X')
        for (auto& ch : piece) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // Precision pads with leading zeros: "%.8x" with 255 gives 000000ff.
      if (precision > 0 && piece.size() < static_cast<std::size_t>(precision)) piece.insert(0, precision - piece.size(), '0');
    } else {
      // Decimal for %d, %i, %u and a number under %s alike, so %u keeps a negative number's sign.
      piece = std::to_string(arg.Number());
    }
    out += piece;
    i = j;
  }
  return out;
}
