// The one place where window texts (Qt strings) become the Windows-1252 bytes that the
// client layer sends, and back; the code page itself is platform/Win1252.
#pragma once

#include <QString>
#include <string>

// Characters Windows-1252 has no byte for become "?".
std::string ToWin1252(const QString& text);
// The five bytes the code page leaves undefined become U+FFFD.
QString FromWin1252(const std::string& bytes);
