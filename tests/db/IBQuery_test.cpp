// The query's reading of parameter markers (ParseParams) and the parameter list built from
// it; values go to the statement by position, so the query hands on the statement's reading.
#include "db/IBQuery.h"

#include "db/IBMarkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ParseParams hands on the one reading of the markers (IBMarkers_test holds its table): the
// marked text, and the names in marker order, "" for a marker without one.
TEST(ParseParamsTest, GivesTheMarkedTextAndTheNamesInOrder) {
  std::vector<std::string> names;
  EXPECT_EQ(ParseParams("VALUES (?, :a, :\"b c\") WHERE :a = 'x:y'\r\n", &names),
            "VALUES (?, ?, ?) WHERE ? = 'x:y'\r\n");
  EXPECT_EQ(names, (std::vector<std::string>{"", "a", "b c", "a"}));
  EXPECT_EQ(ParseParams("A = :x", nullptr), "A = ?");
}

// A tab or "=" after a name ends it, so the parameter is found under its plain name.
TEST(ParseParamsTest, TabAndEqualsEndAName) {
  TIBQuery q;
  q.SQL().Add("SELECT 1 FROM T WHERE :X=A AND B = :Y\tAND C = 1");
  EXPECT_EQ(q.ParamNamed("x")->Name(), "X");
  EXPECT_EQ(q.ParamNamed("y")->Name(), "Y");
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
