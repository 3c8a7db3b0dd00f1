// The schema cache. For now it holds nothing and answers false; reading relations needs
// statements.
#include "db/IBSchema.h"

#include "db/IBDatabase.h"

TSchema::TSchema(TIBDatabase& database) : database_(database) {}
TSchema::~TSchema() = default;
void TSchema::FreeNodes() {}
bool TSchema::IsComputedField(const std::string&, const std::string&) { return false; }
bool TSchema::HasDefaultValue(const std::string&, const std::string&) { return false; }
