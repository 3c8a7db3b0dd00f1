// The typed database path as the name the connection attaches to.
#include "keywords/DatabaseName.h"

#include <gtest/gtest.h>

namespace {

// On builds other than Windows an absolute path gains a localhost: prefix, so the connection goes
// through the local server; on Windows a drive path passes unchanged. Text that already names a
// host, a relative path and the empty string all come back as typed.
TEST(ServerDatabaseName, AbsolutePathsGoToTheLocalServer) {
  struct Case {
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\qor\\db\\qor.gdb", "C:\\qor\\db\\qor.gdb"},
#else
      {"/srv/qor/db/qor.gdb", "localhost:/srv/qor/db/qor.gdb"},
      {"/", "localhost:/"},
#endif
      {"localhost:/srv/qor.gdb", "localhost:/srv/qor.gdb"},
      {"otherhost:/srv/qor.gdb", "otherhost:/srv/qor.gdb"},
      {"db/qor.gdb", "db/qor.gdb"},
      {"", ""},
  };
  // The typed text is streamed with each failure so the failing row can be told apart from the
  // others.
  for (const Case& c : cases) EXPECT_EQ(ServerDatabaseName(c.typed), c.expected) << c.typed;
}

}  // namespace
