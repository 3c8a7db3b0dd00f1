// Statement text handling without a server: the rewrite of ":NAME" markers into the server's
// "?" markers (strings, comments, quoted names, generated names, parse errors), and name
// normalisation by dialect.
#include "db/IBSQL.h"

#include "db/IBUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the rewrite table: the input text, whether unnamed markers get generated names, the
// expected text for the server, and the expected names in the order their markers appear.
struct RewriteCase {
  const char* label;
  std::string text;
  bool autoName;
  std::string serverText;
  std::vector<std::string> names;
};

// gtest calls this to print a parameter in a failure message, so a failing row shows its label
// rather than the struct's raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

class RewriteMarkersTest : public testing::TestWithParam<RewriteCase> {};

// Both outputs come from one RewriteMarkers call. The name lists are compared as vectors, so order
// and repeats count: ":X ... :X" must give two entries.
TEST_P(RewriteMarkersTest, ServerTextAndNames) {
  const RewriteCase& c = GetParam();
  const TRewrittenSql out = RewriteMarkers(c.text, c.autoName);
  EXPECT_EQ(out.ServerText, c.serverText);
  EXPECT_EQ(out.Names, c.names);
}

// The lambda turns each label into the test's name. gtest accepts only letters, digits and
// underscores there, and the labels must be unique. With autoName true, both "?" and a colon
// followed by a blank get a generated name. A marker with a name keeps its own name next to them.
INSTANTIATE_TEST_SUITE_P(
    Texts, RewriteMarkersTest,
    testing::Values(
        RewriteCase{"insert_two_markers", "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)\r\n", false,
                    "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (?, ?)\r\n", {"Id", "WId"}},
        RewriteCase{"colon_in_string", "SELECT ID FROM WOERTER WHERE NAME='Uhr:zeit'\r\n", false,
                    "SELECT ID FROM WOERTER WHERE NAME='Uhr:zeit'\r\n", {}},
        RewriteCase{"doubled_quote_in_string", "SELECT 1 FROM T WHERE N='it''s :x' AND M=:y\r\n", false,
                    "SELECT 1 FROM T WHERE N='it''s :x' AND M=?\r\n", {"y"}},
        RewriteCase{"colon_in_quoted_identifier", "SELECT \"A:B\" FROM T\r\n", false, "SELECT \"A:B\" FROM T\r\n", {}},
        RewriteCase{"markers_in_comment", "SELECT /* :x ? */ ID FROM T WHERE A = :y\r\n", false,
                    "SELECT /* :x ? */ ID FROM T WHERE A = ?\r\n", {"y"}},
        RewriteCase{"comment_closed_before_star", "SELECT /* c */* FROM T WHERE A=:a\r\n", false,
                    "SELECT /* c */* FROM T WHERE A=?\r\n", {"a"}},
        RewriteCase{"quoted_name", "UPDATE T SET A = :\"my name\" WHERE B = 1\r\n", false,
                    "UPDATE T SET A = ? WHERE B = 1\r\n", {"my name"}},
        RewriteCase{"name_used_twice", "SELECT 1 FROM T WHERE A = :X OR B = :X\r\n", false,
                    "SELECT 1 FROM T WHERE A = ? OR B = ?\r\n", {"X", "X"}},
        RewriteCase{"name_characters", "SELECT 1 FROM T WHERE A=:P$1_a,\r\n", false, "SELECT 1 FROM T WHERE A=?,\r\n",
                    {"P$1_a"}},
        RewriteCase{"tab_ends_name", "SELECT 1 FROM T WHERE A = :X\tAND B = 2\r\n", false,
                    "SELECT 1 FROM T WHERE A = ?\tAND B = 2\r\n", {"X"}},
        RewriteCase{"equals_ends_name", "SELECT 1 FROM T WHERE :X=A\r\n", false, "SELECT 1 FROM T WHERE ?=A\r\n", {"X"}},
        RewriteCase{"question_marks_named", "INSERT INTO T VALUES (?, ?)\r\n", true, "INSERT INTO T VALUES (?, ?)\r\n",
                    {"IBXParam0", "IBXParam1"}},
        RewriteCase{"colon_blank_auto_named", "SELECT 1 FROM T WHERE A = : AND B = :b\r\n", true,
                    "SELECT 1 FROM T WHERE A = ? AND B = ?\r\n", {"IBXParam0", "b"}},
        RewriteCase{"several_lines", "SELECT ID\r\nFROM T\r\nWHERE A = :a\r\n", false,
                    "SELECT ID\r\nFROM T\r\nWHERE A = ?\r\n", {"a"}}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.label); });

// detail is only the part of the message after the fixed prefix that the test adds.
struct ParseErrorCase {
  const char* label;
  std::string text;
  const char* detail;
};

void PrintTo(const ParseErrorCase& c, std::ostream* os) { *os << c.label; }

class RewriteMarkersErrorTest : public testing::TestWithParam<ParseErrorCase> {};

// FAIL() stays outside the catch and returns from the test when no error is raised. An exception
// of any other type escapes and gtest reports it as uncaught.
TEST_P(RewriteMarkersErrorTest, RaisesClientError55WithDetail) {
  const ParseErrorCase& c = GetParam();
  try {
    RewriteMarkers(c.text, false);
    FAIL() << "no error for " << c.text;
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SqlCode(), 55);
    EXPECT_EQ(e.EngineCode(), 0);
    // The message is the fixed prefix, two CRLF pairs, then the detail.
    EXPECT_EQ(e.Message(), std::string("Fehler bei der SQL-Auswertung:\r\n\r\n") + c.detail);
  }
}

// These cases run with autoName false, so "?" and ": " are errors here but are named in the table
// above. An unended quoted parameter name gives the same detail as an unended string.
INSTANTIATE_TEST_SUITE_P(
    Texts, RewriteMarkersErrorTest,
    testing::Values(ParseErrorCase{"colon_blank", "SELECT 1 FROM T WHERE A = : AND B = 1\r\n", "Parametername erwartet"},
                    ParseErrorCase{"double_colon", "SELECT A::B FROM T\r\n", "Parametername erwartet"},
                    ParseErrorCase{"question_mark", "INSERT INTO T VALUES (?)\r\n", "Parametername erwartet"},
                    ParseErrorCase{"open_comment", "SELECT 1 /* no end\r\n", "EOF im Kommentar gefunden"},
                    ParseErrorCase{"open_string", "SELECT 'no end\r\n", "EOF im String gefunden"},
                    ParseErrorCase{"open_quoted_name", "SELECT 1 FROM T WHERE A = :\"no end\r\n",
                                   "EOF im String gefunden"}),
    [](const testing::TestParamInfo<ParseErrorCase>& info) { return std::string(info.param.label); });

// A second identical call again yields IBXParam0, so no counter carries over from one call to the
// next.
TEST(RewriteMarkersTest, GeneratedNamesCountPerText) {
  // Each rewrite starts its own numbering.
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
}

// A descriptor grows in place of the old area: entries already set keep their contents, every
// variable points into the new area, and a smaller count reuses it.
TEST(DescriptorTest, GrowingKeepsEntriesAndRepointsEveryVariable) {
  // A default TIBSQL with no database is enough: the descriptor is tested without a server.
  TIBSQL sql;
  TIBXSQLDA& d = sql.OutputDescriptor();
  d.Resize(0);
  EXPECT_EQ(d.Area(), nullptr);  // allocated on the first need only
  d.Resize(1);
  ASSERT_NE(d.Area(), nullptr);
  // The version field is set as soon as the area is allocated, and it is set again after each
  // regrowth.
  EXPECT_EQ(d.Area()->version, SQLDA_VERSION1);
  d.NameVar(0, "a");
  // An entry is set, then marked null, to check that both its value and its null flag survive the
  // move to a larger area.
  d.Var(0).SetInt32(7);
  d.Var(0).SetNull(true);
  // Growing to 300 sets sqln and sqld to the new count and makes it the capacity.
  d.Resize(300);
  EXPECT_EQ(d.Capacity(), 300);
  EXPECT_EQ(d.Area()->version, SQLDA_VERSION1);
  EXPECT_EQ(d.Area()->sqln, 300);
  EXPECT_EQ(d.Area()->sqld, 300);
  // Each variable's entry must be the matching slot of the new area, so no variable keeps pointing
  // into the area that was replaced.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(&d.Var(i).Entry(), &d.Area()->sqlvar[i]) << i;
  EXPECT_EQ(d.Var(0).SqlType(), 496);
  EXPECT_TRUE(d.Var(0).IsNull());
  // After the move, the entry's sqldata still points at the variable's own data buffer.
  EXPECT_EQ(d.Area()->sqlvar[0].sqldata, d.Var(0).Data());
  d.Var(0).SetNull(false);
  EXPECT_EQ(d.Var(0).AsInt64(), 7);
  // Shrinking keeps the 300-slot area, and only sqln and sqld drop to 2.
  d.Resize(2);
  EXPECT_EQ(d.Capacity(), 300);
  EXPECT_EQ(d.Area()->sqln, 2);
  EXPECT_EQ(d.Area()->sqld, 2);
  EXPECT_EQ(d.IndexOf("a"), -1);  // names go with every resize
  d.Resize(0);
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.Area()->sqln, 2);  // nothing but the count changes
  // Once the count is 0, Var(0) raises client error 26 rather than handing back a slot that is
  // still allocated.
  try {
    d.Var(0);
    ADD_FAILURE() << "no error";
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SqlCode(), 26);
    EXPECT_EQ(e.Message(), "XSQLDA-Index außerhalb des gültigen Bereichs.");
  }
}

// Dialect 1 trims and upper-cases every name, keeping any double quotes. Dialect 3 strips the
// quotes, keeps the case inside them and turns a doubled quote into one. Names without quotes are
// upper-cased in both dialects.
TEST(NormalizeNameTest, ByDialect) {
  struct Case {
    const char* name;
    int dialect;
    const char* expected;
  };
  const Case cases[] = {
      {"WId", 1, "WID"},
      {"  id ", 1, "ID"},
      {"\"Mixed\"", 1, "\"MIXED\""},
      {"\"Mixed\"", 3, "Mixed"},
      {"\"a\"\"b\"", 3, "a\"b"},
      {"gen_id", 3, "GEN_ID"},
      // Windows-1252: a umlaut and o umlaut fold, sharp s has no capital.
      {"gr\xE4\xDF" "e", 1, "GR\xC4\xDF" "E"},
  };
  // The name and dialect are streamed into the failure message so that a failing row can be
  // identified inside the loop.
  for (const Case& c : cases) EXPECT_EQ(NormalizeName(c.name, c.dialect), c.expected) << c.name << " / " << c.dialect;
}

}  // namespace
