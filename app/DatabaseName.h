// How the database name typed by the operator becomes the names the client layer uses.
// Two ways in:
//   - a local file path, beginning with "/": the setup copies the template there itself.
//     On Linux a bare path would be opened by an in-process engine, which neither checks the
//     login nor works for an ordinary user, so the path is always reached through the local
//     server over loopback ("localhost:" + path);
//   - a Firebird name with a server, "host:path" or "host/port:path" ("[::1]:path" for an
//     IPv6 address): the server places the database itself, and the name goes to the
//     client library exactly as typed.
// Plain computation; the setup run reads the name once and passes the location on, and the
// check reads the name it is given.
#pragma once

#include <string>

#include "db/IBDatabaseLocation.h"

TDatabaseLocation LocateDatabase(const std::string& typed);

// LocateDatabase(typed).AttachName(), and the text as typed for a name that is neither.
std::string ServerDatabaseName(const std::string& typed);
