// TSchema: the connection's cache of column facts (computed columns, columns with a default
// value), read from the system tables once per relation, in the connection's internal
// transaction, and kept until the database name changes or the connection is freed. Query
// datasets ask it when they define their fields; the answers only matter for editing.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TIBDatabase;
class TIBSQL;

struct TFieldNode {
  std::string ColumnName;
  bool Computed = false;
  bool HasDefault = false;
};

class TSchema {
public:
  explicit TSchema(TIBDatabase& database);
  ~TSchema();
  TSchema(const TSchema&) = delete;
  TSchema& operator=(const TSchema&) = delete;

  void FreeNodes();
  // Relation and column compared without regard to case; a column without a computed source
  // or default is not listed and answers false.
  bool IsComputedField(const std::string& relation, const std::string& column);
  bool HasDefaultValue(const std::string& relation, const std::string& column);
  int RelationCount() const { return static_cast<int>(relations_.size()); }

private:
  struct Relation {
    std::string name;
    std::vector<TFieldNode> columns;
  };
  const TFieldNode* Find(const std::string& relation, const std::string& column);
  Relation& LoadRelation(const std::string& relation);

  TIBDatabase& database_;
  std::vector<Relation> relations_;
  std::unique_ptr<TIBSQL> query_;
};
