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

  bool Local() const { return kind == Kind::LocalFile; }
  // The name the connection attaches to: a local file always through the local server over
  // the loopback ("localhost:" + path), a name with a server exactly as typed.
  std::string AttachName() const { return kind == Kind::LocalFile ? server + ":" + path : typed; }
};

// A server login: user name and password.
struct TLogin {
  std::string name;
  std::string password;
};
