// TSchema: the connection's cache of column facts (computed columns, columns with a default
// value), read from the system tables once per relation and kept until the database name
// changes or the connection is freed.
#pragma once

#include <string>

class TIBDatabase;

class TSchema {
public:
  explicit TSchema(TIBDatabase& database);
  ~TSchema();
  TSchema(const TSchema&) = delete;
  TSchema& operator=(const TSchema&) = delete;

  void FreeNodes();
  bool IsComputedField(const std::string& relation, const std::string& column);
  bool HasDefaultValue(const std::string& relation, const std::string& column);

private:
  TIBDatabase& database_;
};
