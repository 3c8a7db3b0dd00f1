// How a database path typed by the operator becomes the name the connection attaches to.
// On Linux a bare file path would be opened by the in-process engine, which neither checks
// the login nor works for an ordinary user, so absolute paths are sent to the local server
// over loopback instead. The setup window and the seed step both use this one mapping.
#pragma once

#include <string>

// "localhost:" + path for an absolute path on Linux; any other text as typed (a name that
// already names a host, a relative path, and every name on Windows).
std::string ServerDatabaseName(const std::string& typed);
