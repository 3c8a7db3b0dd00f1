// The Windows-1252 code page, the one place that knows it: which character each byte
// stands for, which byte stands for a character, and how its letters fold to upper case.
// Everything the setup stores or sends is Windows-1252 bytes (window texts, the state file,
// the connection's WIN1252 character set); messages for the operator are UTF-8. Plain
// computation over bytes, no locale involved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The character the byte stands for; none for the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<char16_t> Win1252ToUnicode(unsigned char byte);

// The byte that stands for the character; none when the code page has no such character.
std::optional<unsigned char> UnicodeToWin1252(char32_t character);

// The text as UTF-8. An undefined byte is kept as the C1 control of the same number, so no
// byte is lost from a name in a message.
std::string Win1252ToUtf8(std::string_view text);

// Upper case as the database's WIN1252 collation folds letters: a-z, the accented letters
// a grave .. thorn (not the division sign), and s/z with caron, oe and y with diaeresis.
// The sharp s has no capital and stays.
unsigned char Win1252Upper(unsigned char byte);
std::string Win1252UpperCase(std::string_view text);
// Equal after folding both to upper case.
bool Win1252SameText(std::string_view a, std::string_view b);

}  // namespace platform
