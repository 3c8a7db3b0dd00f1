// Descriptor areas: the client library's XSQLDA, through which a statement hands its
// parameters to the server and receives the columns of a row. TIBXSQLDA owns one area in the
// published layout; TIBXSQLVAR is one entry of it with the data buffer and null indicator this
// side owns. Names are kept normalised by the statement's dialect, so a lookup by name follows
// the server's rules for identifiers.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIBSQL;
class TIBXSQLDA;

// Trims blanks; in dialect 1 upper-cases (Windows-1252); in later dialects a name in double
// quotes loses them (and "" inside becomes "), any other is upper-cased.
std::string NormalizeName(std::string_view name, int dialect);

// A 16-, 32- or 64-bit integer as the client library lays it out, unscaled.
std::int64_t ReadSqlInteger(const char* data, int sqlType);

// A value in the client library's layout, as a row keeps it: SQL type (nullable bit masked),
// scale, its data bytes and their length. Varying text keeps its 2-byte length word in front
// of the text; length is then the declared one.
struct TRawValue {
  int type;
  int scale;
  const char* data;
  int length;
};

// One parameter or column: an entry of its descriptor area, with the data buffer and null
// indicator this side owns. Setters act on every variable of the same descriptor that has the
// same name, so a name written twice in a text is set at both places.
class TIBXSQLVAR {
public:
  TIBXSQLVAR(TIBXSQLDA& parent, TIBSQL& sql, int index);
  TIBXSQLVAR(const TIBXSQLVAR&) = delete;
  TIBXSQLVAR& operator=(const TIBXSQLVAR&) = delete;

  int Index() const { return index_; }
  const std::string& Name() const { return name_; }
  const XSQLVAR& Entry() const { return *var_; }
  // Type code with the nullable bit masked off.
  int SqlType() const { return var_->sqltype & ~1; }
  int SqlScale() const { return var_->sqlscale; }
  int SqlSubtype() const { return var_->sqlsubtype; }
  int SqlLen() const { return var_->sqllen; }
  std::string_view SqlName() const { return {var_->sqlname, static_cast<size_t>(var_->sqlname_length)}; }
  std::string_view RelName() const { return {var_->relname, static_cast<size_t>(var_->relname_length)}; }
  std::string_view AliasName() const { return {var_->aliasname, static_cast<size_t>(var_->aliasname_length)}; }
  int DeclaredLength() const { return declaredLength_; }
  // The type the server described, nullable bit masked; setters change SqlType, not this.
  int DeclaredType() const { return declaredType_; }
  bool Modified() const { return modified_; }
  bool Nullable() const { return (var_->sqltype & 1) != 0; }
  bool IsNull() const { return Nullable() && var_->sqlind && *var_->sqlind == -1; }
  const char* Data() const { return var_->sqldata; }

  void SetInt32(std::int32_t value);
  void SetInt16(std::int16_t value);
  void SetInt64(std::int64_t value, int scale = 0);
  void SetDouble(double value);
  // Sent as fixed text of its own length; the server converts it to the declared type.
  // Longer than a declared text column: client error 119, nothing is set.
  void SetText(std::string_view text);
  void SetNull(bool isNull);
  void SetNullable(bool nullable);
  // The raw eight bytes of a quad value.
  void SetQuad(const ISC_QUAD& value);

  // Column readers, for callers that look at a fetched row directly.
  std::int64_t AsInt64() const;
  double AsDouble() const;
  std::string AsText() const;

private:
  friend class TIBXSQLDA;
  void Point(XSQLVAR* entry);
  void Initialize();
  char* AllocateData(size_t size);
  template <typename F>
  void ForEachSameNamed(F&& apply);
  void SetFixed(int sqlType, int sqlLen, int scale, const void* bytes);

  TIBXSQLDA& parent_;
  TIBSQL& sql_;
  int index_;
  XSQLVAR* var_ = nullptr;
  std::string name_;
  int declaredLength_ = 0;
  int declaredType_ = 0;
  bool modified_ = false;
  // 8-byte cells so 64-bit and double values are aligned.
  std::unique_ptr<std::int64_t[]> data_;
  size_t dataSize_ = 0;
  ISC_SHORT nullIndicator_ = 0;
};

// A descriptor area in the client library's published layout (version 1), with one
// TIBXSQLVAR per entry. The area only ever grows; Count says how many entries are in use.
class TIBXSQLDA {
public:
  explicit TIBXSQLDA(TIBSQL& sql);
  ~TIBXSQLDA();
  TIBXSQLDA(const TIBXSQLDA&) = delete;
  TIBXSQLDA& operator=(const TIBXSQLDA&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // None until the first Resize above 0.
  XSQLDA* Area() { return area_.get(); }
  void Resize(int count);
  // Index outside 0..Count-1: client error 26.
  TIBXSQLVAR& Var(int index);
  TIBXSQLVAR* VarByName(std::string_view name);
  // Not found: client error 46 with the name.
  TIBXSQLVAR& VarNamed(std::string_view name);
  // The index of the first variable of that name, or -1.
  int IndexOf(std::string_view name) const;
  const std::string& NameOf(int index) const { return names_.at(static_cast<size_t>(index)); }
  void NameVar(int index, std::string_view name);
  const std::string& SingleRelationName() const { return singleRelationName_; }
  // After a describe: names (when none were given), buffers, null indicators.
  void Initialize();
  // Whether another variable carries the same name as this one.
  bool HasTwin(int index);

private:
  struct FreeArea {
    void operator()(XSQLDA* area) const;
  };
  TIBSQL& sql_;
  std::unique_ptr<XSQLDA, FreeArea> area_;
  int capacity_ = 0;
  int count_ = 0;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<TIBXSQLVAR>> vars_;
  // Worked out on demand after the names change; most texts use each name once.
  std::vector<bool> twins_;
  bool twinsKnown_ = false;
  std::string singleRelationName_;
};
