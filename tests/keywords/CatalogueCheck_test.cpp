// The comparisons of a catalogue check over contents built in memory: what the server cannot
// easily be made to hold (NULL keys, a loop of parents, a missing parent that hides its whole
// subtree) and the plain faults, in one table. The server fixtures of the check mode cover the
// same faults through real databases.
#include "keywords/CatalogueCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keywords/SeedTree.h"

namespace {

// The seed as the setup stores it: word i+1 and node i+1 for seed entry i. The keys come from
// the keys' own tests' reference (uhilf), which the check recomputes the same way.
TCatalogueContent Seeded() {
  TCatalogueContent c;
  const auto& tree = SeedTree();
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto id = static_cast<std::int32_t>(i + 1);
    c.words.push_back({id, tree[i].word, ComputeWordKeys(NormaliseWord(tree[i].word))});
    TStoredNode node{id, std::nullopt, id};
    if (tree[i].parent > 0) node.parent = tree[i].parent;
    c.nodes.push_back(node);
  }
  c.wordGenerator = c.nodeGenerator = static_cast<std::int64_t>(tree.size());
  return c;
}

std::int32_t WordId(const TCatalogueContent& c, const std::string& name) {
  for (const TStoredWord& w : c.words)
    if (w.name == name) return w.id;
  ADD_FAILURE() << name;
  return 0;
}

struct Case {
  const char* name;
  std::function<void(TCatalogueContent&)> breakIt;
  std::vector<std::string> missing = {}, wrongKeys = {}, duplicateWords = {}, duplicateNodes = {}, behind = {};
};

TEST(CatalogueCheck, EachComparisonNamesItsFaultAndOnlyIts) {
  const Case cases[] = {
      {"Seeded", [](TCatalogueContent&) {}},
      {"NullKey",
       [](TCatalogueContent& c) { c.words[WordId(c, "Molch") - 1].keys.reset(); },
       {}, {"Molch"}},
      // Tiergarten gone: its two children cannot stand under it either.
      {"ParentMissing",
       [](TCatalogueContent& c) { c.nodes.erase(c.nodes.begin() + WordId(c, "Tiergarten") - 1); },
       {"Aufnahmeort/Europa/Deutschland/Berlin/Tiergarten", "Aufnahmeort/Europa/Deutschland/Berlin/Tiergarten/Potsdamer Platz",
        "Aufnahmeort/Europa/Deutschland/Berlin/Tiergarten/Brandenburger Tor"}},
      {"NodeUnderAnotherParent",
       [](TCatalogueContent& c) { c.nodes[WordId(c, "Frosch") - 1].parent = WordId(c, "Vogel"); },
       {"Bildinhalt/Tier/Lurch/Frosch"}},
      {"WordRenamed",
       [](TCatalogueContent& c) { c.words[WordId(c, "Schloss") - 1].name = "Schloß"; },
       {"Bildinhalt/Architektur/Schloss"}, {"Schloß"}},
      {"WordTwice",
       [](TCatalogueContent& c) {
         c.words.push_back({69, "Bach", ComputeWordKeys(NormaliseWord("Bach"))});
         c.wordGenerator = 69;
       },
       {}, {}, {"Bach"}},
      // A loop of parents ends the path instead of the check.
      {"NodeTwiceInALoop",
       [](TCatalogueContent& c) {
         c.nodes.push_back({69, 70, 1});
         c.nodes.push_back({70, 69, 1});
         c.nodes.push_back({71, 70, 1});
         c.nodeGenerator = 71;
       },
       {}, {}, {}, {"Aufnahmetechnik/Aufnahmetechnik/Aufnahmetechnik"}},
      {"GeneratorsBehind",
       [](TCatalogueContent& c) {
         c.wordGenerator = 67;
         c.nodeGenerator = -1;
       },
       {}, {}, {}, {}, {"GEN_WOERTER 67 < 68", "GEN_SCHLUESSEL -1 < 68"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCatalogueContent content = Seeded();
    c.breakIt(content);
    EXPECT_EQ(MissingSeedNodes(content), c.missing);
    EXPECT_EQ(WordsWithWrongKeys(content), c.wrongKeys);
    EXPECT_EQ(DuplicateWords(content), c.duplicateWords);
    EXPECT_EQ(DuplicateNodes(content), c.duplicateNodes);
    EXPECT_EQ(GeneratorsBehind(content), c.behind);
  }
}

}  // namespace
