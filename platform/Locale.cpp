// Pinning LC_CTYPE to UTF-8 with the C library's locale functions.
#include "platform/Locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace platform {

void UseUtf8CharacterSet() {
  std::setlocale(LC_ALL, "");
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace platform
