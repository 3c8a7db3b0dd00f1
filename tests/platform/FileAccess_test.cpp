// Who besides the owner and the server may open a file: one table of modes, groups and
// access-control entries, each with the holders it must name. Entries for other users need
// root to give a file another group; without root those rows are skipped.
#include "platform/FileAccess.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/FbTestEnv.h"

namespace {

using Kind = platform::AccessHolder::Kind;

struct Case {
  const char* name;
  mode_t mode;
  const char* group;  // the file's group; nullptr: as created
  const char* acl;    // access-control entries set after the mode; nullptr: none
  std::vector<platform::AccessHolder> expected;
};

TEST(FileAccess, NamesEveryoneElseWhoMayOpenTheFile) {
  const Case cases[] = {
      {"OwnerOnly", 0600, nullptr, nullptr, {}},
      {"OwnerReadOnly", 0400, nullptr, nullptr, {}},
      {"ReadableByAll", 0604, nullptr, nullptr, {{Kind::Everyone, ""}}},
      {"WritableByAll", 0602, nullptr, nullptr, {{Kind::Everyone, ""}}},
      {"ServerGroup", 0660, "firebird", nullptr, {}},
      {"OtherGroup", 0640, "nogroup", nullptr, {{Kind::Group, "nogroup"}}},
      {"OtherGroupWithoutRights", 0600, "nogroup", nullptr, {}},
      {"EntryForTheServer", 0600, nullptr, "u::rw-,u:firebird:rw-,g::---,m::rw-,o::---", {}},
      {"EntryForNobody", 0600, nullptr, "u::rw-,u:nobody:r--,g::---,m::rw-,o::---", {{Kind::User, "nobody"}}},
      {"EntryMaskedOut", 0600, nullptr, "u::rw-,u:nobody:r--,g::---,m::---,o::---", {}},
      {"GroupEntry", 0600, nullptr, "u::rw-,g::---,g:nogroup:-w-,m::rw-,o::---", {{Kind::Group, "nogroup"}}},
      {"EveryoneAndAnEntry", 0600, nullptr, "u::rw-,u:nobody:rw-,g::---,m::rw-,o::r--",
       {{Kind::Everyone, ""}, {Kind::User, "nobody"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDir dir;
    const std::string file = (dir.Path() / "qor.gdb").string();
    std::ofstream(file) << "x";
    if (c.group) {
      const group* g = ::getgrnam(c.group);
      ASSERT_NE(g, nullptr);
      if (::chown(file.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) {
        ASSERT_NE(::geteuid(), 0u);
        continue;  // only root (or a member) may give the file that group
      }
    }
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.acl) {
      acl_t acl = ::acl_from_text(c.acl);
      ASSERT_NE(acl, nullptr);
      ASSERT_EQ(::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl), 0);
      ::acl_free(acl);
    }
    EXPECT_EQ(platform::OthersWithAccess(file), c.expected);
  }
}

}  // namespace
