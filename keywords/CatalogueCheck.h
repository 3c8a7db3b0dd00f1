// What a database holds of the archive's catalogue, read for a check and never changed: its
// schema (tables, columns, generators, from the system tables in one query), the rights of a
// user on it, the database's on-disk format, and the catalogue's rows. The comparisons with
// what the setup writes (the seed tree, the word keys of uhilf) are plain computation over
// what was read, so a caller can tell the operator exactly what differs.
//
// The readers need a connected TIBDatabase; each runs in a transaction of its own that only
// reads and is rolled back. Errors of the client layer pass through unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keywords/uhilf.h"

class TIBDatabase;

// One object of the archive's schema that a database lacks.
struct TSchemaGap {
  enum class Kind { Table, Column, Generator };
  Kind kind;
  std::string table;  // Table, Column: the table
  std::string name;   // Column: the column; Generator: the generator
};

// What the archive's schema lacks in the connected database; empty when it is complete.
std::vector<TSchemaGap> ReadSchemaGaps(TIBDatabase& database);

// The database's on-disk format and page size.
struct TDatabaseFormat {
  int odsMajor = 0;
  int odsMinor = 0;
  int pageSize = 0;
};
TDatabaseFormat ReadDatabaseFormat(TIBDatabase& database);

// A right the application user needs: "SELECT"/"INSERT" on a table, "USAGE" of a generator.
struct TGrant {
  std::string right;
  std::string object;
  bool operator==(const TGrant&) const = default;
};
// The rights of `user` (granted to it or to PUBLIC) that the catalogue needs and it lacks.
std::vector<TGrant> ReadMissingGrants(TIBDatabase& database, const std::string& user);

// Whether the server knows the user (through the security tables: complete for the
// administrator only).
bool ReadUserExists(TIBDatabase& database, const std::string& user);

struct TStoredWord {
  std::int32_t id = 0;
  std::string name;
  std::optional<WordKeys> keys;  // empty when a key is NULL
};
struct TStoredNode {
  std::int32_t id = 0;
  std::optional<std::int32_t> parent;  // empty: a root
  std::int32_t wordId = 0;
};
struct TCatalogueContent {
  std::vector<TStoredWord> words;
  std::vector<TStoredNode> nodes;
  std::int64_t wordGenerator = 0;
  std::int64_t nodeGenerator = 0;
};
TCatalogueContent ReadCatalogue(TIBDatabase& database);

// The comparisons. Each lists what is wrong, as words or paths ("Aufnahmeort/Europa"), in the
// order of the catalogue; empty when all is right.
// Seed nodes that are not under their parents.
std::vector<std::string> MissingSeedNodes(const TCatalogueContent& content);
// Words whose stored keys differ from the keys computed for their names (or are NULL).
std::vector<std::string> WordsWithWrongKeys(const TCatalogueContent& content);
// Names stored in more than one word, and nodes stored more than once (the same word under
// the same parent), as paths.
std::vector<std::string> DuplicateWords(const TCatalogueContent& content);
std::vector<std::string> DuplicateNodes(const TCatalogueContent& content);
// Generators whose value is below the highest id of their table, as "GEN_WOERTER 3 < 61".
std::vector<std::string> GeneratorsBehind(const TCatalogueContent& content);
