// The state file's INI semantics, as a table of file contents and expected reads, plus the
// write cases: in-place replacement, other content kept, refused writes leave the file alone.
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/FbTestEnv.h"

namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

struct ReadCase {
  const char* name;
  const char* content;  // nullptr: no file at all
  const char* expected;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, ReadsRunSetup) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  if (GetParam().content) Put(file, GetParam().content);
  EXPECT_EQ(platform::ReadProfileString(file, "MAIN", "RUNSETUP", "FALSE"), GetParam().expected);
}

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
        ReadCase{"KeyInOtherSection", "[OTHER]\nRUNSETUP=TRUE\n", "FALSE"},
        ReadCase{"SectionAfterOther", "[OTHER]\nRUNSETUP=NO\n[MAIN]\nRUNSETUP=TRUE\n", "TRUE"},
        ReadCase{"FirstOfTwoKeys", "[MAIN]\nRUNSETUP=1\nRUNSETUP=2\n", "1"},
        ReadCase{"KeyBeforeAnySection", "RUNSETUP=TRUE\n[MAIN]\n", "FALSE"},
        ReadCase{"LineWithoutEquals", "[MAIN]\nRUNSETUP\n", "FALSE"},
        ReadCase{"NoFinalNewline", "[MAIN]\nRUNSETUP=TRUE", "TRUE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateProfile, ReadCutsValuesAt2047Characters) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  Put(file, "[MAIN]\nDATABASE=" + std::string(3000, 'x') + "\n");
  EXPECT_EQ(platform::ReadProfileString(file, "MAIN", "DATABASE", "").size(), 2047u);
}

TEST(PrivateProfile, WriteCreatesFileSectionAndKey) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "DATABASE", "/data/qor.gdb"), 0);
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(Slurp(file), "[MAIN]\nDATABASE=/data/qor.gdb\nRUNSETUP=TRUE\n");
}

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

TEST(PrivateProfile, WriteKeepsCrLfFiles) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  Put(file, "[MAIN]\r\nRUNSETUP=FALSE\r\n");
  ASSERT_EQ(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(Slurp(file), "[MAIN]\r\nRUNSETUP=TRUE\r\n");
}

// Lines a write does not change come back byte for byte, each with its own line break; a
// new line takes CR LF when the file has any.
TEST(PrivateProfile, WriteKeepsEachLinesOwnLineBreak) {
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    std::string after;
  } cases[] = {
      {"MixedReplace", "[MAIN]\nRUNSETUP=FALSE\r\nx=1\n", "RUNSETUP", "[MAIN]\nRUNSETUP=TRUE\r\nx=1\n"},
      {"MixedInsert", "[MAIN]\r\nx=1\n[B]\n", "RUNSETUP", "[MAIN]\r\nx=1\nRUNSETUP=TRUE\r\n[B]\n"},
      {"LastLineWithoutBreakReplaced", "[MAIN]\nRUNSETUP=FALSE", "RUNSETUP", "[MAIN]\nRUNSETUP=TRUE"},
      {"LastLineWithoutBreakFollowed", "[MAIN]\nx=1", "RUNSETUP", "[MAIN]\nx=1\nRUNSETUP=TRUE\n"},
      {"SectionAddedAfterLastLine", "[B]\r\ny=2", "RUNSETUP", "[B]\r\ny=2\r\n[MAIN]\r\nRUNSETUP=TRUE\r\n"},
      {"CarriageReturnInsideALine", "[MAIN]\na\rb=1\n", "RUNSETUP", "[MAIN]\na\rb=1\nRUNSETUP=TRUE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDir dir;
    std::string file = (dir.Path() / "database.ini").string();
    Put(file, c.before);
    ASSERT_EQ(platform::WriteProfileString(file, "MAIN", c.key, "TRUE"), 0);
    EXPECT_EQ(Slurp(file), c.after);
  }
}

TEST(PrivateProfile, RefusedWritesLeaveTheFileAlone) {
  fbtest::TempDir dir;
  std::string file = (dir.Path() / "database.ini").string();
  const std::string before = "[MAIN]\nRUNSETUP=FALSE\n";
  Put(file, before);
  ::chmod(file.c_str(), 0444);
  EXPECT_NE(platform::WriteProfileString(file, "MAIN", "RUNSETUP", "TRUE"), 0);
  EXPECT_EQ(Slurp(file), before);

  std::string folderAsFile = (dir.Path() / "folder.ini").string();
  ::mkdir(folderAsFile.c_str(), 0755);
  EXPECT_NE(platform::WriteProfileString(folderAsFile, "MAIN", "RUNSETUP", "TRUE"), 0);

  std::string missingFolder = (dir.Path() / "missing" / "database.ini").string();
  EXPECT_NE(platform::WriteProfileString(missingFolder, "MAIN", "RUNSETUP", "TRUE"), 0);

  // Nothing but the files the test made: no temporary file left behind.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2);
}

}  // namespace
