// How the database name typed by the operator becomes the names the client layer uses.
// Two ways in:
//   - a local file path, beginning with "/": the setup copies the template there itself.
//     On Linux a bare path would be opened by an in-process engine, which neither checks the
//     login nor works for an ordinary user, so the path is always reached through the local
//     server over loopback ("localhost:" + path);
//   - a Firebird name with a server, "host:path" or "host/port:path" ("[::1]:path" for an
//     IPv6 address): the server places the database itself, and the name goes to the
//     client library exactly as typed.
// Plain computation; the setup window, the unattended run and the seed step share it.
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
  // The name the connection attaches to.
  std::string AttachName() const;
};

TDatabaseLocation LocateDatabase(const std::string& typed);

// LocateDatabase(typed).AttachName(), and the text as typed for a name that is neither.
std::string ServerDatabaseName(const std::string& typed);
