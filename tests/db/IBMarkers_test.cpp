// Markers in statement texts, without a server: the one table of texts with their marked
// text, markers and unclosed endings, read by ReadMarkers and sent as read by the statement's
// rewrite (with generated names, or refused with client error 55), and the rewrite's numbering.
#include "db/IBMarkers.h"

#include "db/IBError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A marker: its name, or none for a marker without a name.
using Marker = std::optional<std::string>;
// An empty optional, which compares equal to any marker read without a name. The tables use it
// wherever a `?` or a bare colon stands in the text.
const Marker kNameless;

// One row of the shared table. It holds the text given to ReadMarkers, the text expected back with
// each marker turned into `?`, and the markers in text order. It also holds the message expected
// when the text ends inside a string, identifier or comment; this is null by default, so rows that
// end cleanly leave it out.
struct ReadCase {
  const char* label;
  std::string text;
  std::string marked;
  std::vector<Marker> markers;
  const char* unclosed = nullptr;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to print a parameter. Printing
// only the label keeps failure output readable.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

// The messages expected in Unclosed. The first is expected for strings and also for quoted
// identifiers and quoted names (see unclosed_identifier and unclosed_quoted_name); the second is
// for block comments. They are compared with EXPECT_STREQ, so only the text must match, not the
// pointer.
const char* const kEofInString = "EOF im String gefunden";
const char* const kEofInComment = "EOF im Kommentar gefunden";

// One table drives both tests below, so a new row checks the reader and the rewrite together. The
// rows fix these rules. A name takes letters, digits, `$` and `_`, and ends at anything else,
// including a byte above ASCII. A quoted name ends at its first double quote with no doubling:
// `:"a""b"` gives name `a` and leaves `"b"` in the text. `::` becomes one colon with no marker, so
// `:::a` yields `:` plus a marker. Back quotes quote nothing. In unclosed rows the rest of the
// text is kept unchanged.
const ReadCase kReadCases[] = {
    {"named_markers", "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId)\r\n",
     "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (?, ?)\r\n", {"Id", "WId"}},
    {"name_characters", "A=:P$1_a,:b", "A=?,?", {"P$1_a", "b"}},
    {"name_ends_at_tab", "A = :X\tAND B", "A = ?\tAND B", {"X"}},
    {"name_ends_at_equals", ":X=A", "?=A", {"X"}},
    {"name_ends_at_colon", ":a:b", "??", {"a", "b"}},
    {"delimiters_end_names", "VALUES (:a,:b);:c\r:d\n", "VALUES (?,?);?\r?\n", {"a", "b", "c", "d"}},
    {"name_at_end_of_text", "A = :last", "A = ?", {"last"}},
    {"name_used_twice", "A = :X OR B = :X", "A = ? OR B = ?", {"X", "X"}},
    {"name_ends_at_a_letter_outside_ascii", ":Gr\xF6\xDF" "e", "?\xF6\xDF" "e", {"Gr"}},
    {"quoted_name", "A = :\"my name\" AND B", "A = ? AND B", {"my name"}},
    {"quoted_name_then_identifier", ":\"a\"\"b\"", "?\"b\"", {"a"}},
    {"empty_quoted_name", ":\"\" ", "? ", {""}},
    {"question_marks", "VALUES (?, ?)", "VALUES (?, ?)", {kNameless, kNameless}},
    {"question_mark_takes_no_name", "A=?AND B", "A=?AND B", {kNameless}},
    {"colon_blank", "A = : AND B = :b", "A = ? AND B = ?", {kNameless, "b"}},
    {"colon_at_end", "A = :", "A = ?", {kNameless}},
    {"double_colon_is_one_colon", "SELECT A::B FROM T", "SELECT A:B FROM T", {}},
    {"triple_colon", ":::a", ":?", {"a"}},
    {"colon_in_string", "NAME='Uhr:zeit' AND :x", "NAME='Uhr:zeit' AND ?", {"x"}},
    {"doubled_quote_in_string", "N='it''s :x' AND M=:y", "N='it''s :x' AND M=?", {"y"}},
    {"colon_in_quoted_identifier", "SELECT \"A:B\", :c", "SELECT \"A:B\", ?", {"c"}},
    // Only the quote that opened a string closes it.
    {"double_quote_inside_single_quotes", "N='a\" :x' AND :y", "N='a\" :x' AND ?", {"y"}},
    {"word_with_quotes_and_colon", "SELECT ID FROM WOERTER WHERE NAME='Foto \"Berlin:Mitte\"'\r\n",
     "SELECT ID FROM WOERTER WHERE NAME='Foto \"Berlin:Mitte\"'\r\n", {}},
    {"single_quote_inside_double_quotes", "\"it's :x\" :y", "\"it's :x\" ?", {"y"}},
    {"back_quotes_are_no_quotes", "SELECT `a:b`", "SELECT `a?`", {"b"}},
    {"markers_in_comment", "SELECT /* :x ? */ ID WHERE A = :y", "SELECT /* :x ? */ ID WHERE A = ?", {"y"}},
    {"apostrophe_in_comment", "/* it's */ A = :y", "/* it's */ A = ?", {"y"}},
    {"comment_closed_before_star", "SELECT /* c */* FROM T WHERE A=:a", "SELECT /* c */* FROM T WHERE A=?", {"a"}},
    {"line_comment", "-- :x it's\r\nA = :y\r\n", "-- :x it's\r\nA = ?\r\n", {"y"}},
    {"line_comment_ends_at_cr", "-- c\r:a", "-- c\r?", {"a"}},
    {"line_comment_at_end", "A = :y -- :z", "A = ? -- :z", {"y"}},
    {"line_comment_hides_block_comment", "-- /*\n:a */", "-- /*\n? */", {"a"}},
    {"single_minus_and_slash", "A = 1 - :b / :c", "A = 1 - ? / ?", {"b", "c"}},
    {"several_lines", "SELECT ID\r\nFROM T\r\nWHERE A = :a\r\n", "SELECT ID\r\nFROM T\r\nWHERE A = ?\r\n", {"a"}},
    {"unclosed_string", "A = :a AND N = 'x :b\r\n", "A = ? AND N = 'x :b\r\n", {"a"}, kEofInString},
    {"unclosed_identifier", "SELECT \"x :b", "SELECT \"x :b", {}, kEofInString},
    {"unclosed_comment", ":a /* :b", "? /* :b", {"a"}, kEofInComment},
    {"unclosed_quoted_name", ":a :\"b c", "? :\"b c", {"a"}, kEofInString},
    {"empty_text", "", "", {}},
};

// Brings the read markers into the table's form: the name for a named marker, kNameless otherwise.
// This lets a single EXPECT_EQ compare the names and the namelessness at once; the Name of a
// nameless marker is never looked at.
std::vector<Marker> MarkersOf(const TMarkedSql& read) {
  std::vector<Marker> markers;
  for (const TSqlMarker& m : read.Markers) markers.push_back(m.Named ? Marker(m.Name) : kNameless);
  return markers;
}

class ReadMarkersTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMarkersTest, MarkedTextMarkersAndEnding) {
  const ReadCase& c = GetParam();
  // When both are null, EXPECT_STREQ treats them as equal, so rows that end cleanly pass with
  // Unclosed null.
  const TMarkedSql read = ReadMarkers(c.text);
  EXPECT_EQ(read.Text, c.marked);
  EXPECT_EQ(MarkersOf(read), c.markers);
  EXPECT_STREQ(read.Unclosed, c.unclosed);
}

// The statement sends the text as read: the marked text and the names in marker order, a
// generated name for a marker without one when asked, or it refuses what it cannot send.
TEST_P(ReadMarkersTest, StatementRewriteSendsTheReading) {
  const ReadCase& c = GetParam();
  // Becomes true as soon as any marker of the row has no name.
  bool nameless = false;
  for (const Marker& m : c.markers) nameless = nameless || !m;
  // Each row is rewritten twice, without and with generated names.
  for (bool autoName : {false, true}) {
    SCOPED_TRACE(autoName);
    // The expected refusal. Without autoName, any nameless marker is refused with the missing-name
    // text; otherwise the refusal is the row's unclosed message, or null if there is none.
    const char* refusal = !autoName && nameless ? "Parametername erwartet" : c.unclosed;
    try {
      // RewriteMarkers throws instead of returning when it refuses, so reaching the next line
      // means the rewrite was accepted.
      const TRewrittenSql rewritten = RewriteMarkers(c.text, autoName);
      EXPECT_EQ(refusal, nullptr);
      EXPECT_EQ(rewritten.ServerText, c.marked);
      // This is an ASSERT so the loop below never indexes past the end of Names.
      ASSERT_EQ(rewritten.Names.size(), c.markers.size());
      // Numbering counts only nameless markers, from 0, in marker order. For example, colon_blank
      // ({nameless, "b"}) gives {"IBXParam0", "b"}, and question_marks gives IBXParam0 and
      // IBXParam1.
      int generated = 0;
      for (size_t i = 0; i < c.markers.size(); ++i) {
        const std::string expected = c.markers[i] ? *c.markers[i] : "IBXParam" + std::to_string(generated++);
        EXPECT_EQ(rewritten.Names[i], expected) << i;
      }
    } catch (const EIBClientError& e) {
      // An exception where none was expected stops the test here and prints the message.
      ASSERT_NE(refusal, nullptr) << e.Message();
      // Every refusal is client error 55 with engine code 0. The message is a fixed prefix, a
      // blank line made of two CRLFs, then the refusal text.
      EXPECT_EQ(e.SqlCode(), 55);
      EXPECT_EQ(e.EngineCode(), 0);
      EXPECT_EQ(e.Message(), std::string("Fehler bei der SQL-Auswertung:\r\n\r\n") + refusal);
    }
  }
}

// Test names come from the labels. gtest allows only letters, digits and underscores in them,
// which is why the labels are written with underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ReadMarkersTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

// Two identical rewrites in a row must both start at IBXParam0; a counter kept between calls would
// make the second one IBXParam1.
TEST(RewriteMarkersTest, GeneratedNamesCountPerText) {
  // Each rewrite starts its own numbering.
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
  EXPECT_EQ(RewriteMarkers("VALUES (?)\r\n", true).Names, std::vector<std::string>{"IBXParam0"});
}

}  // namespace
