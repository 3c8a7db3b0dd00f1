// Printf-like filling of the client layer's message templates (its own error table, the
// conversion errors): text and integer arguments only, so no format string can reach the C
// library's printf.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>

// One argument of a printf-like template: text or an integer.
class FormatArg {
public:
  FormatArg(const std::string& text) : isText_(true), text_(text) {}
  FormatArg(const char* text) : isText_(true), text_(text ? text : "") {}
  template <std::integral T>
  FormatArg(T number) : isText_(false), number_(static_cast<long long>(number)) {}

  bool IsText() const { return isText_; }
  const std::string& Text() const { return text_; }
  long long Number() const { return number_; }

private:
  bool isText_;
  std::string text_;
  long long number_ = 0;
};

// Fills %s, %d (also %i, %u) and %x placeholders with an optional precision ("%.8x"), and
// "%%". An integer given for %s is written in decimal; a text given for %d or %x is written
// as it is. A placeholder without an argument is left in the text as written.
std::string FormatText(const std::string& templ, std::initializer_list<FormatArg> args);
