// The typed database name, read once into where the database lives and how to reach it.
#include "app/DatabaseName.h"

namespace {

// The end of the server part (the ":" before the path) of a name that does not begin with
// "/", or npos when there is none. An IPv6 address is bracketed and holds colons itself.
std::size_t ServerPartEnd(const std::string& typed) {
  std::size_t from = 0;
  if (!typed.empty() && typed.front() == '[') {
    from = typed.find(']');
    if (from == std::string::npos) return std::string::npos;
  }
  return typed.find(':', from);
}

}  // namespace

TDatabaseLocation LocateDatabase(const std::string& typed) {
  TDatabaseLocation location;
  location.typed = typed;
  if (typed.empty()) return location;
  // A line break (or any control character) would also break the state file's line.
  for (char c : typed)
    if (static_cast<unsigned char>(c) < 0x20) return location;
  if (typed.front() == '/') {
    location.kind = TDatabaseLocation::Kind::LocalFile;
    location.path = typed;
    location.server = "localhost";
    return location;
  }
  const std::size_t colon = ServerPartEnd(typed);
  if (colon == std::string::npos || colon == 0 || colon + 1 == typed.size()) return location;
  std::string server = typed.substr(0, colon);
  // "host/port": both parts must be there.
  if (const std::size_t slash = server.find('/'); slash != std::string::npos) {
    if (slash == 0 || slash + 1 == server.size()) return location;
    for (std::size_t i = slash + 1; i < server.size(); ++i)
      if (server[i] < '0' || server[i] > '9') return location;
  }
  location.kind = TDatabaseLocation::Kind::OnServer;
  location.server = std::move(server);
  location.path = typed.substr(colon + 1);
  return location;
}

std::string ServerDatabaseName(const std::string& typed) {
  const TDatabaseLocation location = LocateDatabase(typed);
  return location.kind == TDatabaseLocation::Kind::Invalid ? typed : location.AttachName();
}
