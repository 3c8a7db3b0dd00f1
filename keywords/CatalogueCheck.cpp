// The catalogue's read-only queries and the comparisons over their results. Every query runs
// in a read-only transaction of its own that is rolled back on every way out; the system
// tables are readable by every user, so the schema and the rights read the same whoever is
// logged in.
#include "keywords/CatalogueCheck.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "keywords/Catalogue.h"
#include "keywords/SeedTree.h"

namespace {

// CHAR columns of the system tables come back padded with blanks. Stripping them lets a padded
// 'WOERTER' compare equal to 'WOERTER'.
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Runs one select and hands each row to `row`.
void ForEachRow(TIBDatabase& database, const std::string& sql, const std::function<void(TIBXSQLDA&)>& row) {
  // This is a read-only concurrency transaction: every row of the select comes from one snapshot,
  // and nothing can be written.
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.Params().Add("read");
  transaction.Params().Add("concurrency");
  TIBSQL query;
  query.SetGoToFirstRecordOnExecute(false);
  query.SetDatabase(&database);
  query.SetTransaction(&transaction);
  query.SQL().Add(sql);
  transaction.StartWork();
  // The guard is made only after StartWork succeeds and is destroyed before query and transaction.
  // So the rollback runs on every way out, including an exception from ExecuteStatement or from
  // the row callback, while both objects are still alive.
  struct RollBack {
    TIBTransaction& t;
    ~RollBack() {
      try {
        if (t.Active()) t.EndTransaction(TARollback, true);
      } catch (...) {
        // Nothing was written; a connection that is gone takes the transaction with it.
      }
    }
  } rollBack{transaction};
  query.ExecuteStatement();
  while (TIBXSQLDA* r = query.FetchNext()) row(*r);
  query.CloseStatement();
}

struct TSchemaPart {
  const char* table;
  std::vector<const char*> columns;
};
// These are the columns ReadCatalogue selects; each absent column is reported as its own gap.
const TSchemaPart kTables[] = {
    {"WOERTER", {"ID", "NAME", "CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"}},
    {"SCHLUESSEL", {"ID", "KEYRUBRIKID", "WORTID"}},
};
const char* const kGenerators[] = {"GEN_WOERTER", "GEN_SCHLUESSEL"};

// The path of a seed node, its ancestors first ("Aufnahmeort/Europa").
std::string SeedPath(std::size_t index) {
  // Climbs the parent indices (1-based, 0 at a root) and puts each ancestor's word in front.
  const auto& tree = SeedTree();
  std::string path = tree[index].word;
  for (int p = tree[index].parent; p > 0; p = tree[static_cast<std::size_t>(p - 1)].parent)
    path = std::string(tree[static_cast<std::size_t>(p - 1)].word) + "/" + path;
  return path;
}

}  // namespace

// One union select fetches both kinds of row in a single snapshot, tagged 'C' for a column and 'G'
// for a generator.
std::vector<TSchemaGap> ReadSchemaGaps(TIBDatabase& database) {
  std::set<std::pair<std::string, std::string>> columns;
  std::set<std::string> generators;
  ForEachRow(database,
             "SELECT 'C', RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
             "WHERE RDB$RELATION_NAME IN ('WOERTER', 'SCHLUESSEL') "
             "UNION ALL SELECT 'G', RDB$GENERATOR_NAME, '' FROM RDB$GENERATORS "
             "WHERE RDB$GENERATOR_NAME IN ('GEN_WOERTER', 'GEN_SCHLUESSEL')",
             [&](TIBXSQLDA& row) {
               const std::string name = TrimRight(row.Var(1).AsText());
               if (row.Var(0).AsText() == "G")
                 generators.insert(name);
               else
                 columns.emplace(name, TrimRight(row.Var(2).AsText()));
             });
  std::vector<TSchemaGap> gaps;
  for (const TSchemaPart& part : kTables) {
    // A table counts as present when any of its columns came back. A missing table therefore
    // yields one Table gap, not a gap per column, and a table lacking only CRC6 yields one Column
    // gap (WOERTER, CRC6).
    const bool tableThere = std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.first == part.table; });
    if (!tableThere) {
      gaps.push_back({TSchemaGap::Kind::Table, part.table, {}});
      continue;
    }
    for (const char* column : part.columns)
      if (!columns.count({part.table, column})) gaps.push_back({TSchemaGap::Kind::Column, part.table, column});
  }
  for (const char* generator : kGenerators)
    if (!generators.count(generator)) gaps.push_back({TSchemaGap::Kind::Generator, {}, generator});
  return gaps;
}

TDatabaseFormat ReadDatabaseFormat(TIBDatabase& database) {
  TDatabaseFormat format;
  // The fields keep their defaults when MON$DATABASE returns no row.
  ForEachRow(database, "SELECT MON$ODS_MAJOR, MON$ODS_MINOR, MON$PAGE_SIZE FROM MON$DATABASE", [&](TIBXSQLDA& row) {
    format.odsMajor = static_cast<int>(row.Var(0).AsInt64());
    format.odsMinor = static_cast<int>(row.Var(1).AsInt64());
    format.pageSize = static_cast<int>(row.Var(2).AsInt64());
  });
  return format;
}

std::vector<TGrant> ReadMissingGrants(TIBDatabase& database, const std::string& user) {
  std::set<std::pair<std::string, std::string>> held;  // (privilege letter, object)
  // Rights granted to PUBLIC count as held by the user as well.
  ForEachRow(database,
             "SELECT RDB$PRIVILEGE, RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES WHERE RDB$USER_TYPE = 8 AND "
             "(RDB$USER = '" + SqlQuoted(user) + "' OR RDB$USER = 'PUBLIC') AND RDB$RELATION_NAME IN "
             "('WOERTER', 'SCHLUESSEL', 'GEN_WOERTER', 'GEN_SCHLUESSEL')",
             [&](TIBXSQLDA& row) { held.emplace(TrimRight(row.Var(0).AsText()), TrimRight(row.Var(1).AsText())); });
  const TGrant needed[] = {{"SELECT", "WOERTER"},         {"INSERT", "WOERTER"},       {"SELECT", "SCHLUESSEL"},
                           {"INSERT", "SCHLUESSEL"},      {"USAGE", "GEN_WOERTER"},    {"USAGE", "GEN_SCHLUESSEL"}};
  std::vector<TGrant> missing;
  // Each needed right is checked as a pair of first letter and object. A user holding only SELECT
  // on both tables gets back the two INSERT and the two USAGE entries.
  for (const TGrant& g : needed) {
    // The system tables keep each right as one letter; USAGE is "G".
    const std::string letter = g.right == "USAGE" ? "G" : g.right.substr(0, 1);
    if (!held.count({letter, g.object})) missing.push_back(g);
  }
  return missing;
}

bool ReadUserExists(TIBDatabase& database, const std::string& user) {
  bool found = false;
  // Any returned row means the user exists.
  ForEachRow(database, "SELECT SEC$USER_NAME FROM SEC$USERS WHERE SEC$USER_NAME = '" + SqlQuoted(user) + "'",
             [&](TIBXSQLDA&) { found = true; });
  return found;
}

// Words, nodes and generator values are read by three selects, each in its own transaction. Rows
// inserted between them can therefore show up in one part and not in another.
TCatalogueContent ReadCatalogue(TIBDatabase& database) {
  TCatalogueContent content;
  ForEachRow(database, "SELECT ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6 FROM WOERTER ORDER BY ID",
             [&](TIBXSQLDA& row) {
               TStoredWord word;
               word.id = static_cast<std::int32_t>(row.Var(0).AsInt64());
               word.name = row.Var(1).AsText();
               WordKeys keys{};
               bool complete = true;
               for (int i = 0; i < 6; ++i) {
                 complete = complete && !row.Var(2 + i).IsNull();
                 keys[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(row.Var(2 + i).AsInt64());
               }
               // The keys stay unset unless all six CRC columns are non-null, so
               // WordsWithWrongKeys counts a partly filled row as wrong.
               if (complete) word.keys = keys;
               content.words.push_back(std::move(word));
             });
  ForEachRow(database, "SELECT ID, KEYRUBRIKID, WORTID FROM SCHLUESSEL ORDER BY ID", [&](TIBXSQLDA& row) {
    TStoredNode node;
    node.id = static_cast<std::int32_t>(row.Var(0).AsInt64());
    // A null KEYRUBRIKID leaves parent empty, which marks a root node.
    if (!row.Var(1).IsNull()) node.parent = static_cast<std::int32_t>(row.Var(1).AsInt64());
    node.wordId = static_cast<std::int32_t>(row.Var(2).AsInt64());
    content.nodes.push_back(node);
  });
  // GEN_ID with step 0 reads each generator's current value without advancing it.
  ForEachRow(database, "SELECT GEN_ID(GEN_WOERTER, 0), GEN_ID(GEN_SCHLUESSEL, 0) FROM RDB$DATABASE",
             [&](TIBXSQLDA& row) {
               content.wordGenerator = row.Var(0).AsInt64();
               content.nodeGenerator = row.Var(1).AsInt64();
             });
  return content;
}

// Walks the seed tree in order and relies on each parent index pointing to an earlier entry. Each
// node is looked up by its word text under the database id found for its parent.
std::vector<std::string> MissingSeedNodes(const TCatalogueContent& content) {
  std::map<std::int32_t, std::string> wordOf;
  for (const TStoredWord& w : content.words) wordOf.emplace(w.id, w.name);
  const auto& tree = SeedTree();
  // The id each seed node has in the database; empty when it is missing, and then its
  // children are missing too (they cannot stand under it).
  std::vector<std::optional<std::int32_t>> found(tree.size());
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const SeedNode& seed = tree[i];
    // For a root, parent stays empty and matches only stored nodes whose parent is empty.
    std::optional<std::int32_t> parent;
    bool parentFound = true;
    if (seed.parent > 0) {
      parent = found[static_cast<std::size_t>(seed.parent - 1)];
      parentFound = parent.has_value();
    }
    // When the parent was not found the search is skipped, so if 'Aufnahmeort' is missing,
    // 'Aufnahmeort/Europa' is reported as well.
    if (parentFound) {
      // Nodes arrive in ID order, so among duplicates the lowest matching id wins.
      for (const TStoredNode& n : content.nodes) {
        const auto word = wordOf.find(n.wordId);
        if (n.parent == parent && word != wordOf.end() && word->second == seed.word) {
          found[i] = n.id;
          break;
        }
      }
    }
    if (!found[i]) missing.push_back(SeedPath(i));
  }
  return missing;
}

// Recomputes the keys from the stored name with the same normalisation RegisterWord applies. A row
// with missing keys is listed as wrong too.
std::vector<std::string> WordsWithWrongKeys(const TCatalogueContent& content) {
  std::vector<std::string> wrong;
  for (const TStoredWord& w : content.words)
    if (!w.keys || *w.keys != ComputeWordKeys(NormaliseWord(w.name))) wrong.push_back(w.name);
  return wrong;
}

// A name is listed once, at its second occurrence: three rows named 'Europa' give one entry. Names
// compare byte for byte.
std::vector<std::string> DuplicateWords(const TCatalogueContent& content) {
  std::map<std::string, int> count;
  std::vector<std::string> twice;
  for (const TStoredWord& w : content.words)
    if (++count[w.name] == 2) twice.push_back(w.name);
  return twice;
}

std::vector<std::string> DuplicateNodes(const TCatalogueContent& content) {
  std::map<std::int32_t, const TStoredNode*> byId;
  std::map<std::int32_t, std::string> wordOf;
  for (const TStoredNode& n : content.nodes) byId.emplace(n.id, &n);
  for (const TStoredWord& w : content.words) wordOf.emplace(w.id, w.name);
  // Builds the path upward from the node, putting each ancestor's word in front. A word id without
  // a WOERTER row shows as '#17' for id 17, and a parent id with no node ends the walk.
  auto path = [&](const TStoredNode& node) {
    std::string p;
    std::set<std::int32_t> seen;  // a loop of parents ends the path rather than the check
    for (const TStoredNode* n = &node; n && seen.insert(n->id).second;) {
      const auto w = wordOf.find(n->wordId);
      const std::string word = w == wordOf.end() ? "#" + std::to_string(n->wordId) : w->second;
      p = p.empty() ? word : word + "/" + p;
      const auto up = n->parent ? byId.find(*n->parent) : byId.end();
      n = up == byId.end() ? nullptr : up->second;
    }
    return p;
  };
  // Nodes count as duplicates when they share both parent and word id, and all roots share the
  // empty parent. Each pair is reported once, by the path of its second node.
  std::map<std::pair<std::optional<std::int32_t>, std::int32_t>, int> count;
  std::vector<std::string> twice;
  for (const TStoredNode& n : content.nodes)
    if (++count[{n.parent, n.wordId}] == 2) twice.push_back(path(n));
  return twice;
}

std::vector<std::string> GeneratorsBehind(const TCatalogueContent& content) {
  // Both maxima start at 0, so empty tables report nothing unless a generator is negative.
  std::int64_t maxWord = 0, maxNode = 0;
  for (const TStoredWord& w : content.words) maxWord = std::max<std::int64_t>(maxWord, w.id);
  for (const TStoredNode& n : content.nodes) maxNode = std::max<std::int64_t>(maxNode, n.id);
  std::vector<std::string> behind;
  // A generator below the highest id can next hand out an id already in the table: GEN_WOERTER at
  // 40 with a word id of 42 gives 'GEN_WOERTER 40 < 42'.
  if (content.wordGenerator < maxWord)
    behind.push_back("GEN_WOERTER " + std::to_string(content.wordGenerator) + " < " + std::to_string(maxWord));
  if (content.nodeGenerator < maxNode)
    behind.push_back("GEN_SCHLUESSEL " + std::to_string(content.nodeGenerator) + " < " + std::to_string(maxNode));
  return behind;
}
