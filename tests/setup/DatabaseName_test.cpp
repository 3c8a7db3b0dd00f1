// The typed database name read into where the database lives and how to reach it.
#include "app/DatabaseName.h"

#include <gtest/gtest.h>

namespace {

using Kind = TDatabaseLocation::Kind;

struct Case {
  const char* typed;
  Kind kind;
  const char* server;
  const char* path;
  const char* attach;
};

TEST(LocateDatabase, ReadsLocalFilesAndServerNames) {
  const Case cases[] = {
      {"/srv/qor/db/qor.gdb", Kind::LocalFile, "localhost", "/srv/qor/db/qor.gdb", "localhost:/srv/qor/db/qor.gdb"},
      {"/", Kind::LocalFile, "localhost", "/", "localhost:/"},
      // A colon inside a local path is part of the path.
      {"/srv/a:b/qor.gdb", Kind::LocalFile, "localhost", "/srv/a:b/qor.gdb", "localhost:/srv/a:b/qor.gdb"},
      {"/home/jürgen/Fotos Archiv/qor.gdb", Kind::LocalFile, "localhost", "/home/jürgen/Fotos Archiv/qor.gdb",
       "localhost:/home/jürgen/Fotos Archiv/qor.gdb"},
      {"localhost:/var/lib/firebird/3.0/data/qor.fdb", Kind::OnServer, "localhost",
       "/var/lib/firebird/3.0/data/qor.fdb", "localhost:/var/lib/firebird/3.0/data/qor.fdb"},
      {"fotoserver/3051:/srv/qor.fdb", Kind::OnServer, "fotoserver/3051", "/srv/qor.fdb",
       "fotoserver/3051:/srv/qor.fdb"},
      {"fotoserver:qor", Kind::OnServer, "fotoserver", "qor", "fotoserver:qor"},
      {"[::1]:/srv/qor.fdb", Kind::OnServer, "[::1]", "/srv/qor.fdb", "[::1]:/srv/qor.fdb"},
      {"[::1]/3050:/srv/qor.fdb", Kind::OnServer, "[::1]/3050", "/srv/qor.fdb", "[::1]/3050:/srv/qor.fdb"},
      // Neither: nothing, a relative path, a server without a path, a path without a server,
      // a port that is no number.
      {"", Kind::Invalid, "", "", ""},
      {"db/qor.gdb", Kind::Invalid, "", "", "db/qor.gdb"},
      {"localhost:", Kind::Invalid, "", "", "localhost:"},
      {":/srv/qor.fdb", Kind::Invalid, "", "", ":/srv/qor.fdb"},
      {"host/:/srv/qor.fdb", Kind::Invalid, "", "", "host/:/srv/qor.fdb"},
      {"host/x1:/srv/qor.fdb", Kind::Invalid, "", "", "host/x1:/srv/qor.fdb"},
      {"[::1/srv/qor.fdb", Kind::Invalid, "", "", "[::1/srv/qor.fdb"},
      // A line break would write a line of its own into the state file.
      {"/srv/qor.gdb\nRUNSETUP=TRUE", Kind::Invalid, "", "", "/srv/qor.gdb\nRUNSETUP=TRUE"},
      {"localhost:/srv/qor.fdb\r", Kind::Invalid, "", "", "localhost:/srv/qor.fdb\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const TDatabaseLocation location = LocateDatabase(c.typed);
    EXPECT_EQ(location.kind, c.kind);
    EXPECT_EQ(location.server, c.server);
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(ServerDatabaseName(c.typed), c.attach);
  }
}

}  // namespace
