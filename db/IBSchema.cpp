// The schema cache. Each relation is read once with one statement of its own, bound to the
// connection's internal transaction so that it never touches the transactions of the queries
// that ask; the transaction is started for the read and committed after it when it was idle.
#include "db/IBSchema.h"

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "platform/Win1252.h"

namespace {

const char* const SchemaSql =
    "Select F.RDB$COMPUTED_BLR, F.RDB$DEFAULT_VALUE, R.RDB$FIELD_NAME from RDB$RELATION_FIELDS R, RDB$FIELDS F "
    "where R.RDB$RELATION_NAME = :RELATION and R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME and ((not F.RDB$COMPUTED_BLR "
    "is NULL) or      (not F.RDB$DEFAULT_VALUE is NULL)) ";

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TSchema::TSchema(TIBDatabase& database) : database_(database) {}
TSchema::~TSchema() = default;

void TSchema::FreeNodes() { relations_.clear(); }

bool TSchema::IsComputedField(const std::string& relation, const std::string& column) {
  const TFieldNode* node = Find(relation, column);
  return node && node->Computed;
}

bool TSchema::HasDefaultValue(const std::string& relation, const std::string& column) {
  const TFieldNode* node = Find(relation, column);
  return node && node->HasDefault;
}

const TFieldNode* TSchema::Find(const std::string& relation, const std::string& column) {
  Relation* found = nullptr;
  for (Relation& r : relations_) {
    if (platform::Win1252SameText(r.name, relation)) {
      found = &r;
      break;
    }
  }
  if (!found) found = &LoadRelation(relation);
  for (const TFieldNode& node : found->columns) {
    if (platform::Win1252SameText(node.ColumnName, column)) return &node;
  }
  return nullptr;
}

TSchema::Relation& TSchema::LoadRelation(const std::string& relation) {
  std::vector<TFieldNode> columns;
  TIBTransaction& transaction = database_.InternalTransaction();
  if (!query_) {
    query_ = std::make_unique<TIBSQL>();
    query_->SetGoToFirstRecordOnExecute(false);
    query_->SetTransaction(&transaction);
    query_->SetDatabase(&database_);
    query_->SQL().Add(SchemaSql);
  }
  const bool started = !transaction.Active();
  if (started) transaction.StartWork();
  try {
    query_->InputDescriptor().VarNamed("RELATION").SetText(relation);
    query_->ExecuteStatement();
    while (TIBXSQLDA* row = query_->FetchNext()) {
      TFieldNode node;
      node.ColumnName = TrimRight(row->Var(2).AsText());
      node.HasDefault = !row->Var(1).IsNull();
      node.Computed = !row->Var(0).IsNull();
      columns.push_back(std::move(node));
    }
    query_->CloseStatement();
  } catch (...) {
    // Nothing is cached for a relation whose read failed, so the next question reads again.
    if (started && transaction.Active()) {
      try {
        transaction.RollbackWork();
      } catch (...) {
      }
    }
    throw;
  }
  if (started) transaction.CommitWork();
  relations_.push_back({relation, std::move(columns)});
  return relations_.back();
}
