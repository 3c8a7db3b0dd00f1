// The query's reading of parameter markers (ParseParams), the parameter list built from it,
// and the rule that it finds the same markers in the same order as the statement's rewrite,
// since values go to the statement by position.
#include "db/IBQuery.h"

#include "db/IBMarkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParseCase {
  const char* label;
  std::string text;
  std::string marked;
  std::vector<std::string> names;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseParamsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseParamsTest, MarkedTextAndNames) {
  const ParseCase& c = GetParam();
  std::vector<std::string> names;
  EXPECT_EQ(ParseParams(c.text, &names), c.marked);
  EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseParamsTest,
    testing::Values(
        ParseCase{"insert_two_markers", "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)\r\n",
                  "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (?, ?)\r\n", {"Id", "WId"}},
        ParseCase{"colon_in_string", "SELECT ID FROM WOERTER WHERE NAME='Uhr:zeit'\r\n",
                  "SELECT ID FROM WOERTER WHERE NAME='Uhr:zeit'\r\n", {}},
        // Only the quote that opened a string closes it; a back quote is no quote at all.
        ParseCase{"double_quote_inside_single_quotes", "SELECT 'a\" :x' FROM T WHERE B = :y\r\n",
                  "SELECT 'a\" :x' FROM T WHERE B = ?\r\n", {"y"}},
        ParseCase{"back_quotes_are_no_quotes", "SELECT `a:b` FROM T\r\n", "SELECT `a?` FROM T\r\n", {"b"}},
        ParseCase{"apostrophe_in_comment", "SELECT /* it's */ 1 FROM T WHERE A = :a\r\n",
                  "SELECT /* it's */ 1 FROM T WHERE A = ?\r\n", {"a"}},
        ParseCase{"line_comment", "SELECT 1 -- :x\r\nFROM T WHERE A = :a\r\n",
                  "SELECT 1 -- :x\r\nFROM T WHERE A = ?\r\n", {"a"}},
        ParseCase{"double_colon_is_one_colon", "SELECT A::B FROM T\r\n", "SELECT A:B FROM T\r\n", {}},
        ParseCase{"name_used_twice", "WHERE A = :X OR B = :X\r\n", "WHERE A = ? OR B = ?\r\n", {"X", "X"}},
        ParseCase{"tab_ends_name", "WHERE A = :X\tAND B = 1\r\n", "WHERE A = ?\tAND B = 1\r\n", {"X"}},
        ParseCase{"equals_ends_name", "WHERE :X=A AND B = 1\r\n", "WHERE ?=A AND B = 1\r\n", {"X"}},
        ParseCase{"question_mark_is_nameless", "VALUES (?, :a)\r\n", "VALUES (?, ?)\r\n", {"", "a"}},
        ParseCase{"quoted_name_keeps_blank", "WHERE A = :\"my name\" AND B = 1\r\n", "WHERE A = ? AND B = 1\r\n",
                  {"my name"}},
        ParseCase{"colon_blank_is_nameless", "WHERE A = : AND B = 1\r\n", "WHERE A = ? AND B = 1\r\n", {""}},
        ParseCase{"name_at_end_of_text", "WHERE A = :last", "WHERE A = ?", {"last"}},
        ParseCase{"delimiters_end_names", "VALUES (:a,:b);:c\r:d\n", "VALUES (?,?);?\r?\n", {"a", "b", "c", "d"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// Ordinary texts (markers outside comments, a colon and a plain name) give both readers the
// same marked text and the same names.
TEST(ParseParamsTest, AgreesWithTheStatementRewriteOnOrdinaryTexts) {
  const char* texts[] = {
      "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)\r\n",
      "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (:NAME, :CRC1, :CRC2, :CRC3, :CRC4, "
      ":CRC5, :CRC6)\r\n",
      "SELECT ID FROM WOERTER WHERE NAME='a:b' AND ID = :ID\r\n",
      "SELECT ID FROM T WHERE A = :X OR B = :X\r\nORDER BY ID\r\n",
      "UPDATE T SET A = :A, B = 'it''s' WHERE C = :C;\r\n",
  };
  for (const char* text : texts) {
    std::vector<std::string> names;
    const std::string marked = ParseParams(text, &names);
    const TRewrittenSql rewritten = RewriteMarkers(text, false);
    EXPECT_EQ(marked, rewritten.ServerText) << text;
    EXPECT_EQ(names, rewritten.Names) << text;
  }
}

// A tab or "=" after a name ends it for the query as for the statement, so the parameter is
// found under its plain name.
TEST(ParseParamsTest, TabAndEqualsEndANameForBothReaders) {
  for (const char* text : {"WHERE A = :X\tAND B = 1\r\n", "WHERE :X=A\r\n"}) {
    std::vector<std::string> names;
    ParseParams(text, &names);
    EXPECT_EQ(names, std::vector<std::string>{"X"});
    EXPECT_EQ(RewriteMarkers(text, false).Names, std::vector<std::string>{"X"});
  }
  TIBQuery q;
  q.SQL().Add("SELECT 1 FROM T WHERE :X=A");
  EXPECT_EQ(q.ParamNamed("x")->Name(), "X");
  EXPECT_THROW(q.ParamNamed("X=A"), EDatabaseError);
}

// A word look-up carries the word as a literal: quotes and colons inside it make no
// parameter, so the query and its statement agree on none.
TEST(ParseParamsTest, WordLiteralWithQuotesAndColonHasNoParameters) {
  TIBQuery q;
  ASSERT_TRUE(q.ParamCheck());
  for (const char* word : {"Foto \"Berlin:Mitte\"", "`a:b`", "Uhr:zeit /* ? */ -- :x", "it''s :x"}) {
    SCOPED_TRACE(word);
    q.SQL().Clear();
    q.SQL().Add(std::string("SELECT ID FROM WOERTER WHERE NAME='") + word + "'");
    EXPECT_EQ(q.Params().Count(), 0);
    EXPECT_EQ(q.MarkedText(), q.SQL().Text());
    EXPECT_TRUE(RewriteMarkers(q.SQL().Text(), false).Names.empty());
  }
}

TEST(TParamsTest, SecondEntryOfANameForwardsToTheFirst) {
  TIBQuery q;
  q.SQL().Add("SELECT 1 FROM T WHERE A = :X OR B = :x");
  ASSERT_EQ(q.Params().Count(), 2);
  q.Params()[1].SetAsInteger(9);
  EXPECT_EQ(q.Params()[0].AsInteger(), 9);
  EXPECT_EQ(q.Params()[0].DataType(), ftInteger);
  q.ParamNamed("X")->SetAsString("");
  // An empty text is a value, not null.
  EXPECT_FALSE(q.Params()[1].IsNull());
  EXPECT_EQ(q.Params()[1].DataType(), ftString);
  EXPECT_TRUE(q.Params()[1].Bound());
}

TEST(TParamsTest, MarkersWithoutANameAreParametersOfTheirOwn) {
  TIBQuery q;
  q.SQL().Add("INSERT INTO T VALUES (?, ?, :A)");
  ASSERT_EQ(q.Params().Count(), 3);
  q.Params()[0].SetAsInteger(1);
  q.Params()[1].SetAsInteger(2);
  EXPECT_EQ(q.Params()[0].AsInteger(), 1);
  EXPECT_EQ(q.Params()[1].AsInteger(), 2);
  EXPECT_TRUE(q.Params()[2].IsNull());
  // A text change keeps values by name; markers without one have nothing to keep.
  q.Params()[2].SetAsInteger(3);
  q.SQL().Add("");
  EXPECT_TRUE(q.Params()[0].IsNull());
  EXPECT_TRUE(q.Params()[1].IsNull());
  EXPECT_EQ(q.Params()[2].AsInteger(), 3);
}

TEST(TParamsTest, ParamCheckOffLeavesParamsAndMarksNothing) {
  TIBQuery q;
  q.SQL().Add("SELECT 1 FROM T WHERE A = :X");
  q.SetParamCheck(false);
  q.SQL().Add("AND B = :Y");
  EXPECT_EQ(q.Params().Count(), 1);
  EXPECT_EQ(q.MarkedText(), "SELECT 1 FROM T WHERE A = :X\r\nAND B = :Y\r\n");
}

// Names are Windows-1252 bytes; messages are UTF-8.
TEST(TParamsTest, MissingParameterMessageIsUtf8) {
  TIBQuery q("Q\xC4nderung");
  q.SQL().Add("SELECT 1 FROM T WHERE A = :A");
  try {
    q.ParamNamed("Gr\xF6\xDF" "e");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Q\xC3\x84nderung: Parameter 'Gr\xC3\xB6\xC3\x9F" "e' nicht gefunden");
  }
}

}  // namespace
