// Fields: one column of a dataset's current row, read as integer, float or text. The class of
// a field follows the column's type as the server describes it (TFieldDef), so a 32-bit, a
// 64-bit and a double column each read back through AsInteger their own way. Fields read the
// dataset's copy of the row, never the statement.
#pragma once

#include "db/IBDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
  ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
  ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint,
};

// What a field is built from: one output column of the select.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  int FieldNo = 0;  // 1-based column position
  bool Required = false;
  bool ReadOnly = false;
  bool FixedChar = false;
  // Schema facts for editing; nothing here edits.
  bool Computed = false;
  bool HasDefault = false;
};

class TDataSet;

// One column of the current row. Values are read from the dataset's current row; a field of
// an empty or closed dataset reads as null.
class TField {
public:
  TField(TDataSet& dataSet, const TFieldDef& def);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int FieldNo() const { return def_.FieldNo; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  bool ReadOnly() const { return def_.ReadOnly; }
  TDataSet& DataSet() const { return dataSet_; }

  bool IsNull() const;
  // Null reads as 0 / empty. A class that has no such reading raises client error 38; a text
  // that holds no number raises EConvertError.
  virtual std::int32_t AsInteger() const;
  virtual std::int64_t AsLargeInt() const;
  virtual double AsFloat() const;
  virtual std::string AsString() const;

protected:
  // The column of the current row; false when it is null or there is no current row.
  bool Read(TRawValue& raw) const;
  [[noreturn]] void ConversionError() const;

private:
  TDataSet& dataSet_;
  TFieldDef def_;
};

class TIntegerField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override { return AsInteger(); }
  double AsFloat() const override { return AsInteger(); }
  std::string AsString() const override;
};
class TSmallintField : public TIntegerField {
public:
  using TIntegerField::TIntegerField;
};
// AsInteger gives the low 32 bits.
class TLargeintField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override { return static_cast<std::int32_t>(AsLargeInt()); }
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  std::string AsString() const override;
};
// AsInteger rounds to the nearest integer, halves to the even neighbour.
class TFloatField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  std::string AsString() const override;
};
class TIBBCDField : public TFloatField {
public:
  using TFloatField::TFloatField;
};
class TIBStringField : public TField {
public:
  using TField::TField;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  std::string AsString() const override;
};
// Columns this system never reads; their values are kept as raw bytes.
class TDateTimeField : public TField {
public:
  using TField::TField;
};
class TDateField : public TDateTimeField {
public:
  using TDateTimeField::TDateTimeField;
};
class TTimeField : public TDateTimeField {
public:
  using TDateTimeField::TDateTimeField;
};
class TBlobField : public TField {
public:
  using TField::TField;
};
class TMemoField : public TBlobField {
public:
  using TBlobField::TBlobField;
};

// The field of the class the definition's type asks for; none for a type without a class.
std::unique_ptr<TField> CreateField(TDataSet& dataSet, const TFieldDef& def);
