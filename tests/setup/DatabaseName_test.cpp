// The typed database name read into where the database lives and how to reach it.
#include "app/DatabaseName.h"

#include "db/IBStrings.h"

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

// Over a network a connection must be encrypted and log in by SRP; the local server, named
// "localhost" as the setup names it for a local file, keeps the client library's defaults,
// and so does any server the operator explicitly allowed.
TEST(ConnectionRules, NetworkServersOnlyAndNotWhenAllowed) {
  const struct {
    const char* typed;
    bool network;
  } cases[] = {
      {"/srv/qor.gdb", false},
      {"localhost:/var/lib/firebird/3.0/data/qor.fdb", false},
      {"LocalHost:/srv/qor.fdb", false},
      {"fotoserver:/srv/qor.fdb", true},
      {"fotoserver/3051:/srv/qor.fdb", true},
      // An address may be a forward to another machine: only the name localhost is trusted.
      {"127.0.0.1/3054:/srv/qor.fdb", true},
      {"[::1]:/srv/qor.fdb", true},
      {"localhost/3051:/srv/qor.fdb", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TDatabaseLocation location = LocateDatabase(c.typed);
    EXPECT_EQ(location.OverNetwork(), c.network);
    const std::string rules = location.ConnectionRules();
    if (c.network) {
      EXPECT_NE(rules.find("WireCrypt = Required"), std::string::npos);
      EXPECT_NE(rules.find("AuthClient = Srp256, Srp"), std::string::npos);
      EXPECT_EQ(rules.find("Legacy"), std::string::npos);
    } else {
      EXPECT_EQ(rules, "");
    }
    // The line in a connection's parameters, in place of an earlier one.
    TStringList params{"user_name=SYSDBA", "config=stale"};
    ApplyConnectionRules(params, location);
    EXPECT_EQ(params.IndexOfName("config") >= 0, c.network);
    if (c.network) EXPECT_EQ(params.Values("config"), rules);
    location.insecureAllowed = true;
    EXPECT_EQ(location.ConnectionRules(), "");
  }
}

}  // namespace
