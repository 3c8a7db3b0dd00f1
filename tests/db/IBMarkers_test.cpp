// The rewrite of ":NAME" markers into the server's "?" markers, without a server: strings,
// comments, quoted names, generated names, parse errors.
#include "db/IBMarkers.h"

#include "db/IBUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RewriteCase {
  const char* label;
  std::string text;
  bool autoName;
  std::string serverText;
  std::vector<std::string> names;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

class RewriteMarkersTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteMarkersTest, ServerTextAndNames) {
  const RewriteCase& c = GetParam();
  const TRewrittenSql out = RewriteMarkers(c.text, c.autoName);
  EXPECT_EQ(out.ServerText, c.serverText);
  EXPECT_EQ(out.Names, c.names);
}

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

struct ParseErrorCase {
  const char* label;
  std::string text;
  const char* detail;
};

void PrintTo(const ParseErrorCase& c, std::ostream* os) { *os << c.label; }

class RewriteMarkersErrorTest : public testing::TestWithParam<ParseErrorCase> {};

TEST_P(RewriteMarkersErrorTest, RaisesClientError55WithDetail) {
  const ParseErrorCase& c = GetParam();
  try {
    RewriteMarkers(c.text, false);
    FAIL() << "no error for " << c.text;
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SqlCode(), 55);
    EXPECT_EQ(e.EngineCode(), 0);
    EXPECT_EQ(e.Message(), std::string("Fehler bei der SQL-Auswertung:\r\n\r\n") + c.detail);
  }
}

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

TEST(RewriteMarkersTest, GeneratedNamesCountPerText) {
  // Each rewrite starts its own numbering.
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
}

}  // namespace
