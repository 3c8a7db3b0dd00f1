// The typed database path as the connection's name.
#include "keywords/DatabaseName.h"

std::string ServerDatabaseName(const std::string& typed) {
#ifdef _WIN32
  return typed;
#else
  if (!typed.empty() && typed.front() == '/') return "localhost:" + typed;
  return typed;
#endif
}
