// The state file's INI semantics, as a table of file contents and expected reads, plus the
// write cases: in-place replacement, other content kept, refused writes leave the file alone.
#include "platform/PrivateProfile.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/FbTestEnv.h"

namespace {

// Reads in binary so CR bytes reach the comparison unchanged and line breaks can be checked
// exactly.
std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode, so the test sets every byte itself, including lone CRs and a missing final newline.
void Put(const std::string& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// One row of the read table: the file's content, and the value expected for MAIN/RUNSETUP.
struct ReadCase {
  const char* name;
  const char* content;  // nullptr: no file at all
  const char* expected;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// Every row reads the same section and key with the default "FALSE", so any row where nothing
// matches expects "FALSE".
TEST_P(ReadTable, ReadsRunSetup) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  if (GetParam().content) Put(file, GetParam().content);
  EXPECT_EQ(platform::ReadProfileString(file, "MAIN", "RUNSETUP", "FALSE"), GetParam().expected);
}

// Rules shown by the rows: section and key names match regardless of case, and blanks and tabs
// around names and value are trimmed. One matching pair of quotes is stripped and keeps the blanks
// inside it. The first of two keys wins, and LF, CR LF and a lone CR each end a line. The last
// argument names each instance after its row's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTable,
    ::testing::Values(
        ReadCase{"NoFile", nullptr, "FALSE"},
        ReadCase{"EmptyFile", "", "FALSE"},
        ReadCase{"Plain", "[MAIN]\nRUNSETUP=TRUE\n", "TRUE"},
        ReadCase{"LowerCaseNames", "[main]\nrunsetup=TRUE\n", "TRUE"},
        ReadCase{"MixedCaseNames", "[Main]\nRunSetup=TRUE\n", "TRUE"},
        ReadCase{"BlanksAroundEverything", "  [ MAIN ]  \n  RUNSETUP  =   TRUE   \n", "TRUE"},
        ReadCase{"TabsAroundValue", "[MAIN]\nRUNSETUP=\tTRUE\t\n", "TRUE"},
        ReadCase{"DoubleQuotes", "[MAIN]\nRUNSETUP=\"TRUE\"\n", "TRUE"},
        ReadCase{"SingleQuotes", "[MAIN]\nRUNSETUP='TRUE'\n", "TRUE"},
        ReadCase{"UnmatchedQuotes", "[MAIN]\nRUNSETUP=\"TRUE'\n", "\"TRUE'"},
        ReadCase{"OneQuoteOnly", "[MAIN]\nRUNSETUP=\"\n", "\""},
        ReadCase{"QuotesKeepInnerBlanks", "[MAIN]\nRUNSETUP=\" TRUE \"\n", " TRUE "},
        ReadCase{"ValueKeepsCase", "[MAIN]\nRUNSETUP=true\n", "true"},
        ReadCase{"EqualsInValue", "[MAIN]\nRUNSETUP=a=b\n", "a=b"},
        ReadCase{"EmptyValue", "[MAIN]\nRUNSETUP=\n", ""},
        ReadCase{"CrLfLines", "[MAIN]\r\nRUNSETUP=TRUE\r\n", "TRUE"},
        ReadCase{"LoneCrLines", "[MAIN]\rRUNSETUP=TRUE\r", "TRUE"},
        ReadCase{"SectionAfterALoneCr", "[OTHER]\rRUNSETUP=NO\r[MAIN]\rRUNSETUP=TRUE", "TRUE"},
        ReadCase{"KeyInOtherSection", "[OTHER]\nRUNSETUP=TRUE\n", "FALSE"},
        ReadCase{"SectionAfterOther", "[OTHER]\nRUNSETUP=NO\n[MAIN]\nRUNSETUP=TRUE\n", "TRUE"},
        ReadCase{"FirstOfTwoKeys", "[MAIN]\nRUNSETUP=1\nRUNSETUP=2\n", "1"},
        ReadCase{"KeyBeforeAnySection", "RUNSETUP=TRUE\n[MAIN]\n", "FALSE"},
        ReadCase{"LineWithoutEquals", "[MAIN]\nRUNSETUP\n", "FALSE"},
        ReadCase{"NoFinalNewline", "[MAIN]\nRUNSETUP=TRUE", "TRUE"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3000-character value comes back cut to 2047 characters.
TEST(PrivateProfile, ReadCutsValuesAt2047Characters) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  Put(file, "[MAIN]\nDATABASE=" + std::string(3000, 'x') + "\n");
  EXPECT_EQ(platform::ReadProfileString(file, "MAIN", "DATABASE", "").size(), 2047u);
}

// Writing to a missing file creates it with the section. The second key goes after the first, and
// each line ends in LF.
TEST(PrivateProfile, WriteCreatesFileSectionAndKey) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "DATABASE", "/data/qor.gdb"), 0);
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(Slurp(file), "[MAIN]\nDATABASE=/data/qor.gdb\nRUNSETUP=TRUE\n");
}

// The section [main] matches MAIN regardless of case. The existing key line is rewritten as
// KEY=value in its old place. The new key goes after the section's last line, ahead of the blank
// line, and the comment, the other sections and the tail stay as they were.
TEST(PrivateProfile, WriteReplacesInPlaceAndKeepsEverythingElse) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  Put(file,
      "; kept comment\n[Other]\nRUNSETUP=keep\n\n[main]\nfoo = bar\nrunsetup = FALSE\nlast=1\n\n[Tail]\nx=y\n");
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "DATABASE", "/d/qor.gdb"), 0);
  EXPECT_EQ(Slurp(file),
            "; kept comment\n[Other]\nRUNSETUP=keep\n\n[main]\nfoo = bar\nRUNSETUP=TRUE\nlast=1\n"
            "DATABASE=/d/qor.gdb\n\n[Tail]\nx=y\n");
}

// A replaced line keeps its CR LF.
TEST(PrivateProfile, WriteKeepsCrLfFiles) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  Put(file, "[MAIN]\r\nRUNSETUP=FALSE\r\n");
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(Slurp(file), "[MAIN]\r\nRUNSETUP=TRUE\r\n");
}

// Lines a write does not change come back byte for byte, each with its own line break; a
// new line takes CR LF when the file has any; every line written ends with a line break.
TEST(PrivateProfile, WriteKeepsEachLinesOwnLineBreak) {
  // Each row writes RUNSETUP=TRUE under MAIN into before and expects after, byte for byte. In
  // SectionAddedAfterLastLine the unterminated last line gains CR LF, and so do the new section
  // and key, because the file already has CR LF.
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    std::string after;
  } cases[] = {
      {"MixedReplace", "[MAIN]\nRUNSETUP=FALSE\r\nx=1\n", "RUNSETUP", "[MAIN]\nRUNSETUP=TRUE\r\nx=1\n"},
      {"MixedInsert", "[MAIN]\r\nx=1\n[B]\n", "RUNSETUP", "[MAIN]\r\nx=1\nRUNSETUP=TRUE\r\n[B]\n"},
      {"LastLineWithoutBreakReplaced", "[MAIN]\nRUNSETUP=FALSE", "RUNSETUP", "[MAIN]\nRUNSETUP=TRUE\n"},
      {"LastCrLfLineWithoutBreakReplaced", "[MAIN]\r\nRUNSETUP=FALSE", "RUNSETUP", "[MAIN]\r\nRUNSETUP=TRUE\r\n"},
      {"LastLineWithoutBreakFollowed", "[MAIN]\nx=1", "RUNSETUP", "[MAIN]\nx=1\nRUNSETUP=TRUE\n"},
      {"SectionAddedAfterLastLine", "[B]\r\ny=2", "RUNSETUP", "[B]\r\ny=2\r\n[MAIN]\r\nRUNSETUP=TRUE\r\n"},
      {"CarriageReturnInsideALine", "[MAIN]\na\rb=1\n", "RUNSETUP", "[MAIN]\na\rb=1\nRUNSETUP=TRUE\n"},
      // A lone CR ends a line: what follows it is a line of its own and stays.
      {"LoneCrThenAFormFeed", "[MAIN]\r\nDATABASE=/data/qor.gdb\r\nRUNSETUP=FALSE\r\f", "RUNSETUP",
       "[MAIN]\r\nDATABASE=/data/qor.gdb\r\nRUNSETUP=TRUE\r\f"},
      {"LoneCrLinesReplaced", "[MAIN]\rRUNSETUP=FALSE\rx=1\r", "RUNSETUP", "[MAIN]\rRUNSETUP=TRUE\rx=1\r"},
  };
  // Each row gets a fresh folder, so no row sees a file left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDir dir;
    std::string file = (dir.Path() / "database.ini").string();
    Put(file, c.before);
    ASSERT_EQ(platform::WriteProfileString(file, "MAIN", c.key, "TRUE"), 0);
    EXPECT_EQ(Slurp(file), c.after);
  }
}

// The access-control entries of a file as getfacl's short text ("user::rw-,user:nobody:r--,...").
std::string AclText(const std::string& file) {
  // When the entries cannot be read, the text is "(none)", the same as for a null result from the
  // conversion below.
  acl_t acl = ::acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return "(none)";
  // A comma separator and no options give the one-line form, which the test then searches for
  // user:nobody.
  char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text ? text : "(none)";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

// Owner, group, permission bits and entry text compared as one value; the mode is printed in octal
// so a failure reads like 664.
struct Access {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string acl;
  bool operator==(const Access&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << a.uid << ":" << a.gid << " " << std::oct << a.mode << std::dec << " " << a.acl;
  }
};

Access AccessOf(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
  // sticky bits.
  return {st.st_uid, st.st_gid, st.st_mode & 07777, AclText(file)};
}

// A file given to another owner and group, with an entry for user nobody, as an operator's
// setup leaves it: every write keeps all of that. Root only (giving a file away needs it).
TEST(PrivateProfile, WriteKeepsOwnerGroupModeAndEntries) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  const group* firebird = ::getgrnam("firebird");
  ASSERT_TRUE(nobody && firebird);
  fbtest::TempDir dir;
  const std::string file = (dir.Path() / "database.ini").string();
  // No final newline here; the last check shows that the rewritten file gains one.
  Put(file, "[MAIN]\nDATABASE=/d/qor.gdb");
  // The file is given an owner and group that are not the writing process's own, so a write that
  // rebuilt the file would change them.
  ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, firebird->gr_gid), 0);
  // A named entry such as the one for nobody needs a mask entry, so m::rw- is part of the text.
  acl_t acl = ::acl_from_text("u::rw-,g::rw-,o::r--,u:nobody:r--,m::rw-");
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl), 0);
  ::acl_free(acl);
  const Access before = AccessOf(file);
  // Guards that the entry really was applied, so the equality checks below compare something
  // meaningful.
  ASSERT_NE(before.acl.find("user:nobody:r--"), std::string::npos) << before.acl;

  // The first write inserts a key and the second replaces one; after each, owner, group, mode and
  // entries must equal before.
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(AccessOf(file), before);
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "DATABASE", "/e/qor.gdb"), 0);
  EXPECT_EQ(AccessOf(file), before);
  EXPECT_EQ(Slurp(file), "[MAIN]\nDATABASE=/e/qor.gdb\nRUNSETUP=TRUE\n");
}

// A writer who may change the file but not give a new one its owner (here: user nobody,
// through the file's group) still keeps owner, group and entries.
TEST(PrivateProfile, WriterWhoMayNotGiveTheFileAwayKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with owner-only
  // rights, which the chown and chmod below widen.
  char folderName[] = "/tmp/qorprofileXXXXXX";
  ASSERT_NE(::mkdtemp(folderName), nullptr);
  const std::string folder = folderName;
  // The writer could make a new file in the folder (through its group), but not give it away.
  ASSERT_EQ(::chown(folder.c_str(), 0, nobody->pw_gid), 0);
  ::chmod(folder.c_str(), 0770);
  const std::string file = folder + "/database.ini";
  Put(file, "[MAIN]\nDATABASE=/d/qor.gdb\n");
  // Owned by root, group nobody, mode 0664: the child may write the file only through its group.
  ASSERT_EQ(::chown(file.c_str(), 0, nobody->pw_gid), 0);
  ::chmod(file.c_str(), 0664);
  const Access before = AccessOf(file);

  // The child drops its supplementary groups, then its group, then its user, in that order,
  // because after setuid it could no longer change the others. Exit 90 marks a failed drop and 91
  // a failed write.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(90);
    ::_exit(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE") == 0 ? 0 : 91);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only exit status 0 shows that the write succeeded as nobody.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The owner stays root even though the writer was nobody.
  EXPECT_EQ(AccessOf(file), before);
  EXPECT_EQ(Slurp(file), "[MAIN]\nDATABASE=/d/qor.gdb\nRUNSETUP=TRUE\n");
  // Removed by hand, because this folder was made with mkdtemp and not through TempDir.
  std::filesystem::remove_all(folder);
}

// Three refused writes: a read-only file (0444), a path that is a folder, and a path inside a
// missing folder. Each must return non-zero.
TEST(PrivateProfile, RefusedWritesLeaveTheFileAlone) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  const std::string before = "[MAIN]\nRUNSETUP=FALSE\n";
  Put(file, before);
  ::chmod(file.c_str(), 0444);
  EXPECT_NE(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  // The read-only file's bytes are unchanged by the refused write.
  EXPECT_EQ(Slurp(file), before);

  std::string folderAsFile = (dir.Path() / "folder.ini").string();
  ::mkdir(folderAsFile.c_str(), 0755);
  EXPECT_NE(platform::WriteProfileString(folderAsFile, "MAIN", "RUNSETUP", "TRUE"), 0);

  std::string missingFolder = (dir.Path() / "missing" / "database.ini").string();
  EXPECT_NE(platform::WriteProfileString(missingFolder, "MAIN", "RUNSETUP", "TRUE"), 0);

  // Nothing but the files the test made: no temporary file left behind.
  int entries = 0;
  // The expected two entries are database.ini and folder.ini; a third would be a temporary file
  // left by one of the refused writes.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2);
}

}  // namespace
