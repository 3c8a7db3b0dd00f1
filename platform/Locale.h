// The process's character set for texts that cross into the Firebird client library. The
// library converts file names and login texts from the locale's character set; under the C
// locale (a service, a script, an empty environment) that is ASCII, and any umlaut in a
// password or a folder name is refused. File names here are the file system's bytes, UTF-8,
// so the character set is pinned to UTF-8 when the environment does not give it.
#pragma once

namespace platform {

// Takes the locale from the environment, then makes its character set UTF-8 if it is not
// (LC_CTYPE C.UTF-8). Call after anything else that sets the locale (a Qt application
// object does) and before the client library is first used.
void UseUtf8CharacterSet();

}  // namespace platform
