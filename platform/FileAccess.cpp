// The file's mode and access-control list, read with libacl. Without any entry the mode alone
// speaks; with entries the mask limits the named entries and the owning group.
#include "platform/FileAccess.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// Looks the user up in the password database; an account without an entry there still appears, as
// its number in decimal text.
std::string UserName(uid_t uid) {
  const passwd* p = ::getpwuid(uid);
  return p ? std::string(p->pw_name) : std::to_string(uid);
}

// Looks the group up in the group database; a group without an entry there appears as its number.
std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g ? std::string(g->gr_name) : std::to_string(gid);
}

// Read and write bits of an entry (4, 2).
unsigned ReadWrite(acl_entry_t entry) {
  // A permission set that cannot be read counts as no access. The result is 0 to 6 and the execute
  // bit is ignored: rw- gives 6, r-- gives 4.
  acl_permset_t perms;
  if (::acl_get_permset(entry, &perms) != 0) return 0;
  return (::acl_get_perm(perms, ACL_READ) == 1 ? 4u : 0u) | (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2u : 0u);
}

}  // namespace

std::vector<AccessHolder> OthersWithAccess(const std::string& path, const std::string& serverUser,
                                           const std::string& serverGroup) {
  std::vector<AccessHolder> others;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return others;
  const passwd* user = ::getpwnam(serverUser.c_str());
  const group* grp = ::getgrnam(serverGroup.c_str());
  // An account that does not exist becomes -1, which no real id matches, so no entry is exempted
  // on its behalf.
  const uid_t serverUid = user ? user->pw_uid : static_cast<uid_t>(-1);
  const gid_t serverGid = grp ? grp->gr_gid : static_cast<gid_t>(-1);
  // 06 tests the read and write bits for others; mode 0644 gives Everyone. The ACL's other entry
  // mirrors these bits, so the loop below does not test it again.
  if (st.st_mode & 06) others.push_back({AccessHolder::Kind::Everyone, {}});

  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  // Without a readable ACL the mode's group bits (060) decide, unless the owning group is the
  // server's group.
  if (!acl) {
    if ((st.st_mode & 060) && st.st_gid != serverGid) others.push_back({AccessHolder::Kind::Group, GroupName(st.st_gid)});
    return others;
  }
  // A minimal ACL has no mask entry, so 06 lets every entry's bits through unchanged.
  unsigned mask = 06;
  acl_entry_t entry;
  acl_tag_t tag;
  // The first pass only finds the mask. The entries are tested in the second pass, so a mask that
  // comes after them in the list still applies.
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) mask = ReadWrite(entry);
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    // Only bits that survive the mask count: user:bob:rw- under mask r-- gives 4 and is listed,
    // while under mask --- it is skipped.
    if (::acl_get_tag_type(entry, &tag) != 0 || (ReadWrite(entry) & mask) == 0) continue;
    if (tag == ACL_GROUP_OBJ && st.st_gid != serverGid) {
      others.push_back({AccessHolder::Kind::Group, GroupName(st.st_gid)});
    } else if (tag == ACL_USER) {
      // The qualifier is a separate allocation, freed right after use. A named entry for the
      // file's owner or for the server user is not listed.
      void* qualifier = ::acl_get_qualifier(entry);
      const uid_t* uid = static_cast<const uid_t*>(qualifier);
      if (uid && *uid != serverUid && *uid != st.st_uid) others.push_back({AccessHolder::Kind::User, UserName(*uid)});
      ::acl_free(qualifier);
    } else if (tag == ACL_GROUP) {
      void* qualifier = ::acl_get_qualifier(entry);
      const gid_t* gid = static_cast<const gid_t*>(qualifier);
      if (gid && *gid != serverGid) others.push_back({AccessHolder::Kind::Group, GroupName(*gid)});
      ::acl_free(qualifier);
    }
  }
  ::acl_free(acl);
  return others;
}

}  // namespace platform
