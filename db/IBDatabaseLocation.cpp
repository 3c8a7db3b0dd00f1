// The connection rules a database's location calls for, and their line in a connection's
// parameter lines.
#include "db/IBDatabaseLocation.h"

#include "db/IBStrings.h"

#include <algorithm>
#include <cctype>

bool TDatabaseLocation::OverNetwork() const {
  if (kind != Kind::OnServer) return false;
  std::string host = server;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host != "localhost";
}

std::string TDatabaseLocation::ConnectionRules() const {
  if (!OverNetwork() || insecureAllowed) return {};
  return "WireCrypt = Required\nAuthClient = Srp256, Srp";
}

void ApplyConnectionRules(TStringList& params, const TDatabaseLocation& location) {
  for (int i; (i = params.IndexOfName("config")) >= 0;) params.Delete(i);
  if (const std::string rules = location.ConnectionRules(); !rules.empty()) params.Add("config=" + rules);
}
