// The unattended mode without a server: what the command line asks for, and the answers
// that need no server (help, version, wrong usage, a missing login).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unattended.h"
#include "qor_version.h"
#include "support/Scoped.h"

namespace {

using Mode = TCommandLine::Mode;

// Default member values let the short cases leave out fields they do not need. seedKeywords
// defaults to true, so only the cases with --no-keywords give false. named is compared only in
// Wrong mode.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Mode mode;
  std::string database = {};  // Unattended: the database asked for
  bool seedKeywords = true;    // Unattended: whether the catalogue is seeded
  std::string named = {};      // Wrong: what the problem must name
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadCommandLineTest : public ::testing::TestWithParam<LineCase> {};

// The mode is asserted first, so a case with the wrong mode stops before its other fields are
// compared. In Wrong mode the problem text must contain the named option or argument. In every
// other mode the problem must be empty, and database and seedKeywords are compared only for
// Unattended and Check.
TEST_P(ReadCommandLineTest, ReadsWhatIsAsked) {
  const LineCase& c = GetParam();
  const TCommandLine line = ReadCommandLine(c.args);
  ASSERT_EQ(line.mode, c.mode) << line.problem;
  if (c.mode == Mode::Wrong) {
    EXPECT_NE(line.problem.find(c.named), std::string::npos) << line.problem;
    return;
  }
  EXPECT_TRUE(line.problem.empty()) << line.problem;
  if (c.mode != Mode::Unattended && c.mode != Mode::Check) return;
  EXPECT_EQ(line.database, c.database);
  EXPECT_EQ(line.seedKeywords, c.seedKeywords);
}

// The order of arguments is free: options may come before --unattended. Help and version win over
// an unattended run. --check does not accept --no-keywords or --unattended, and a missing, empty,
// repeated or option-like --database value is wrong usage that names --database.
const LineCase kLines[] = {
    {"NothingOpensTheWindow", {}, Mode::Window, ""},
    {"UnattendedAlone", {"--unattended"}, Mode::Unattended, ""},
    {"DatabaseAsNextArgument", {"--unattended", "--database", "/srv/qor/a.gdb"}, Mode::Unattended, "/srv/qor/a.gdb"},
    {"DatabaseAfterEquals", {"--unattended", "--database=localhost:/srv/qor/a.fdb"}, Mode::Unattended,
     "localhost:/srv/qor/a.fdb"},
    // Only the first "=" separates; the rest is the name.
    {"DatabaseWithEqualsInside", {"--unattended", "--database=/srv/a=b.gdb"}, Mode::Unattended, "/srv/a=b.gdb"},
    {"DatabaseWithBlanksAndUmlaut", {"--unattended", "--database", "/srv/Prüf ordner/qor.gdb"}, Mode::Unattended,
     "/srv/Prüf ordner/qor.gdb"},
    {"OptionsBeforeUnattended", {"--no-keywords", "--database", "/a.gdb", "--unattended"}, Mode::Unattended,
     "/a.gdb", false},
    {"NoKeywords", {"--unattended", "--no-keywords"}, Mode::Unattended, "", false},
    {"CheckAlone", {"--check"}, Mode::Check, ""},
    {"CheckWithDatabase", {"--database", "localhost:/srv/qor/a.fdb", "--check"}, Mode::Check,
     "localhost:/srv/qor/a.fdb"},
    {"CheckWithNoKeywords", {"--check", "--no-keywords"}, Mode::Wrong, "", true, "--no-keywords"},
    {"CheckWithUnattended", {"--check", "--unattended"}, Mode::Wrong, "", true, "--check"},
    {"Help", {"--help"}, Mode::Help},
    {"ShortHelp", {"-h"}, Mode::Help},
    {"HelpWinsOverUnattended", {"--unattended", "--database", "/a.gdb", "--help"}, Mode::Help},
    {"Version", {"--version"}, Mode::Version},
    {"VersionWithUnattended", {"--unattended", "--version"}, Mode::Version},
    {"DatabaseWithoutValue", {"--unattended", "--database"}, Mode::Wrong, "", true, "--database"},
    {"DatabaseWithEmptyValue", {"--unattended", "--database="}, Mode::Wrong, "", true, "--database"},
    {"DatabaseFollowedByAnOption", {"--unattended", "--database", "--no-keywords"}, Mode::Wrong, "", true,
     "--database"},
    {"DatabaseTwice", {"--unattended", "--database", "/a.gdb", "--database", "/a.gdb"}, Mode::Wrong, "", true,
     "--database"},
    {"DatabaseTwiceBothForms", {"--unattended", "--database=/a.gdb", "--database", "/b.gdb"}, Mode::Wrong, "", true,
     "--database"},
    {"DatabaseWithoutUnattended", {"--database", "/a.gdb"}, Mode::Wrong, "", true, "--unattended"},
    {"NoKeywordsWithoutUnattended", {"--no-keywords"}, Mode::Wrong, "", true, "--unattended"},
    {"UnknownOption", {"--unattended", "--gibt-es-nicht"}, Mode::Wrong, "", true, "--gibt-es-nicht"},
    {"UnknownOptionAlone", {"--verbose"}, Mode::Wrong, "", true, "--verbose"},
    {"PlainArgument", {"--unattended", "qor.gdb"}, Mode::Wrong, "", true, "qor.gdb"},
    // Prefixes are not abbreviations.
    {"AbbreviatedOption", {"--unatt"}, Mode::Wrong, "", true, "--unatt"},
    {"DatabasePrefixWithoutEquals", {"--unattended", "--databasex"}, Mode::Wrong, "", true, "--databasex"},
};

// The case names become test names, so they are kept as plain identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

struct Outcome {
  int status;
  std::string out, err;
};

// The folder does not exist: a run that got as far as the state file would fail with 1.
Outcome RunLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunUnattended(ReadCommandLine(args), "qorsetup", "/nonexistent-qor-folder/", out, err);
  return {status, out.str(), err.str()};
}

// Help is a successful answer: the exact usage text goes to standard output, and standard error
// stays empty.
TEST(RunUnattended, HelpGoesToStandardOutput) {
  const Outcome r = RunLine({"--help"});
  EXPECT_EQ(r.status, ueDone);
  EXPECT_EQ(r.out, UsageText("qorsetup"));
  EXPECT_EQ(r.err, "");
}

TEST(RunUnattended, VersionIsTheProjectVersion) {
  const Outcome r = RunLine({"--version"});
  EXPECT_EQ(r.status, ueDone);
  // The version line uses the program name passed to RunUnattended, not a fixed one, followed by
  // the build's QOR_VERSION and a line break.
  EXPECT_EQ(r.out, std::string("qorsetup ") + QOR_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(RunUnattended, WrongUsageSaysWhatIsWrongThenTheUsageOnStandardError) {
  const Outcome r = RunLine({"--unattended", "--gibt-es-nicht"});
  EXPECT_EQ(r.status, ueUsage);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 tests whether the text starts with the string. So the problem line comes
  // first on standard error.
  EXPECT_EQ(r.err.rfind("Unbekannte Angabe: --gibt-es-nicht\n", 0), 0u) << r.err;
  const std::string usage = UsageText("qorsetup");
  // This guard stops the case before substr could throw if standard error were shorter than the
  // usage text.
  ASSERT_GE(r.err.size(), usage.size());
  EXPECT_EQ(r.err.substr(r.err.size() - usage.size()), usage);
}

// The login comes from the environment only; without both parts nothing is tried.
TEST(RunUnattended, MissingLoginIsWrongUsage) {
  struct Case {
    const char* name;
    // std::optional lets a case tell an unset variable (nullopt) from one set to an empty string.
    // The cases show that both count as a missing login.
    std::optional<std::string> user, password;
  };
  const Case cases[] = {
      {"no ISC_USER", std::nullopt, "geheim"},
      {"no ISC_PASSWORD", "SYSDBA", std::nullopt},
      {"empty ISC_USER", "", "geheim"},
      {"empty ISC_PASSWORD", "SYSDBA", ""},
      {"neither", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped::Env user("ISC_USER", c.user), password("ISC_PASSWORD", c.password);
    const Outcome r = RunLine({"--unattended"});
    EXPECT_EQ(r.status, ueUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ISC_USER"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ISC_PASSWORD"), std::string::npos) << r.err;
    // The answer names both variables and then includes the full usage text, all on standard
    // error, and no login is tried.
    EXPECT_NE(r.err.find(UsageText("qorsetup")), std::string::npos) << r.err;
  }
}

// Without a state file and without --database there is nothing to reach: the state file's
// check fails, every later one is skipped, and nothing goes to standard error.
TEST(RunUnattended, CheckWithoutStateFileFailsItAndSkipsTheRest) {
  // Both login variables are cleared, so the login check can only be skipped. That is why the
  // first line reads "[übersprungen] Anmeldung".
  scoped::Env user("ISC_USER", std::nullopt), password("ISC_PASSWORD", std::nullopt);
  const Outcome r = RunLine({"--check"});
  EXPECT_EQ(r.status, ueStepFailed);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // At least three lines are required: the login line, the failed state-file line, and at least
  // one later check, which must be skipped.
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].rfind("[übersprungen] Anmeldung: ", 0), 0u) << lines[0];
  // The missing path is the folder passed by RunLine with "database.ini" appended. The same line
  // also has to give a remedy after " Abhilfe: ".
  EXPECT_EQ(lines[1].rfind("[FEHLER] Einstellungsdatei: /nonexistent-qor-folder/database.ini fehlt", 0), 0u)
      << lines[1];
  EXPECT_NE(lines[1].find(" Abhilfe: "), std::string::npos) << lines[1];
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("[übersprungen] ", 0), 0u) << lines[i];
}

TEST(UsageText, NamesEveryOptionTheLoginVariablesAndTheExitStatuses) {
  const std::string usage = UsageText("/opt/qorsetup/qorsetup");
  // The usage line starts with "Aufruf: " and the program path exactly as given. It must name
  // every option, both login variables and the exit status word "Rückgabewert".
  EXPECT_EQ(usage.rfind("Aufruf: /opt/qorsetup/qorsetup ", 0), 0u) << usage;
  for (const char* word : {"--unattended", "--database NAME", "--no-keywords", "--check", "--help", "--version", "ISC_USER",
                           "ISC_PASSWORD", "Rückgabewert"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
