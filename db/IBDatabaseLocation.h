// Where a database lives and how the client layer reaches it, read once from the name the
// operator typed (the reading is the setup's), and the login a connection sends. Plain values:
// the setup run, its check and the keyword catalogue pass them on instead of the text.
#pragma once

#include <string>

struct TDatabaseLocation {
  enum class Kind {
    LocalFile,  // a path on this machine
    OnServer,   // a path (or alias) on a server, placed by that server
    Invalid,    // neither: empty, a relative path, a server without a path or the reverse, or a
                // name with a control character such as a line break
  };
  Kind kind = Kind::Invalid;
  std::string typed;
  // LocalFile: the path on this machine. OnServer: the path or alias on the server.
  std::string path;
  // The server to attach to: "localhost" for a local file, else host or host/port.
  std::string server;

  // The operator allowed a server that cannot encrypt the connection or log in by SRP.
  bool insecureAllowed = false;

  bool Local() const { return kind == Kind::LocalFile; }
  // Reached over a network: a server named other than this machine's "localhost" (an address,
  // a loopback one too, may be a forward to another machine).
  bool OverNetwork() const;
  // The client library's own rules for a connection to it (the parameter blocks' config item):
  // over a network an encrypted connection and SRP logins only, so that neither a password
  // nor data goes out readable or as the legacy login's crackable hash; empty otherwise.
  std::string ConnectionRules() const;
  // The name the connection attaches to: a local file always through the local server over
  // the loopback ("localhost:" + path), a name with a server exactly as typed.
  std::string AttachName() const { return kind == Kind::LocalFile ? server + ":" + path : typed; }
};

// The rules of `location` as the "config" line of a connection's or a service's parameter
// lines, in place of any earlier one (no line when it has none).
class TStringList;
void ApplyConnectionRules(TStringList& params, const TDatabaseLocation& location);

// A server login: user name and password.
struct TLogin {
  std::string name;
  std::string password;
};
