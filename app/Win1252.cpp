/*
 * Converts QString to Windows-1252 bytes and back, one byte per UTF-16 unit; text the code page
 * lacks becomes '?', bytes without a character become U+FFFD.
 */
#include "app/Win1252.h"

#include "platform/Win1252.h"

std::string ToWin1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) out += static_cast<char>(platform::UnicodeToWin1252(ch.unicode()).value_or('?'));
  return out;
}

QString FromWin1252(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) out += QChar(platform::Win1252ToUnicode(static_cast<unsigned char>(c)).value_or(u'\uFFFD'));
  return out;
}
