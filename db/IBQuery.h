// TIBQuery: a dataset over one statement written as text lines, with parameters set by name.
// The caller fills SQL, sets Params values, then either runs the statement (Execute) or opens
// it (Open) and reads the current row's fields by name. The query keeps its server statement
// prepared across Close and Open until its text changes or its transaction ends.
#pragma once

#include "db/IBCustomDataSet.h"
#include "db/IBStrings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The query's reading of its text, the same as the statement's (ReadMarkers, IBMarkers): the
// marked text, and when names is given, the names in marker order (a name may repeat; a
// marker without a name gives ""). A text that ends inside a comment or a string is read up
// to there; the statement refuses it when it is prepared.
std::string ParseParams(std::string_view text, std::vector<std::string>* names);

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

// One parameter. A parameter whose name occurs earlier in its list forwards its value and type
// to that first entry, so a name written twice carries one value; parameters without a name
// each keep their own.
class TParam {
public:
  explicit TParam(std::string name);

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return Target().dataType_; }
  void SetDataType(TFieldType type) { Target().dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  bool IsNull() const { return Target().null_; }
  bool Bound() const { return Target().bound_; }
  void Clear();

  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value);
  // An empty text is a value, not null.
  std::string AsString() const;
  void SetAsString(const std::string& value);
  std::int16_t AsSmallInt() const { return static_cast<std::int16_t>(AsInteger()); }
  void SetAsSmallInt(std::int16_t value);
  double AsFloat() const;
  void SetAsFloat(double value);

private:
  friend class TParams;
  friend class TIBQuery;
  using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
  // Sets the first entry of the name: type, value, not null, bound.
  void Assign(TFieldType type, Value value);
  TParam& Target() { return first_ ? *first_ : *this; }
  const TParam& Target() const { return first_ ? *first_ : *this; }
  void CopyValue(const TParam& from);

  std::string name_;
  // The first entry of the same name, fixed when the entry joins its list; none for a first.
  TParam* first_ = nullptr;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  Value value_;
  bool null_ = true;
  bool bound_ = false;
};

class TParams {
public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  TParam& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TParam& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  TParam& Add(std::string name);
  void Clear() { items_.clear(); }
  // The first parameter of that name, compared without regard to case; none when absent.
  TParam* FindParam(std::string_view name) const;

  // Empties the list (when creating) and fills it from the text's markers; returns the
  // marked text.
  std::string ParseSQL(std::string_view text, bool doCreate);

private:
  friend class TIBQuery;
  std::vector<std::unique_ptr<TParam>> items_;
};

class TIBQuery : public TIBCustomDataSet {
public:
  // Requires the client library.
  explicit TIBQuery(std::string name = {});
  // Closes and unprepares.
  ~TIBQuery() override;

  // Every change rebuilds Params (values kept for names that stay) and unprepares.
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  TParams& Params() { return params_; }
  // Not found: EDatabaseError "Parameter '%s' nicht gefunden", preceded by the name.
  TParam* ParamNamed(std::string_view name);
  const std::string& MarkedText() const { return markedText_; }

  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check) { paramCheck_ = check; }
  bool AutoNameParams() const { return autoNameParams_; }
  void SetAutoNameParams(bool autoName) { autoNameParams_ = autoName; }

  bool Prepared() const { return prepared_; }
  void PrepareQuery();
  void UnprepareQuery();
  // Runs a statement that returns no rows; a select is client error 66.
  void Execute();
  // Rows touched by the statement, remembered at the last open or unprepare (-1 when none).
  int RowsAffected() const { return rowsAffected_; }

protected:
  void OpenCursor() override;
  bool SelectParamCheck() const override { return paramCheck_; }

private:
  void SqlChanged();
  void CopyParamsToStatement();

  TStringList sql_;
  TParams params_;
  std::string markedText_;
  bool paramCheck_ = true;
  bool autoNameParams_ = false;
  bool prepared_ = false;
  int rowsAffected_ = -1;
};
