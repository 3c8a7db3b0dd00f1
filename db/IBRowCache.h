// RowCache: the rows a dataset has fetched. Each row is copied out of the select statement's
// output descriptor as it arrives, so fields read the copy and never the statement, whose
// buffers the next fetch overwrites. A row slot is a header and one entry per column (type,
// scale, nullable and null flags, length, data bytes); the slot size is fixed from the
// descriptor when the cache is laid out. The cache makes room for a chunk of rows at a time.
#pragma once

#include "db/IBDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRowCache {
public:
  // Lays the slots out for the descriptor's columns and makes room for chunk rows (at least
  // one); rows held before are dropped.
  void Open(TIBXSQLDA& columns, int chunk);
  // Back to empty, with no room.
  void Free();
  // Copies the descriptor's current values in as the next row (growing by a chunk when full)
  // and returns the row's number. The descriptor must be the one the cache was laid out for.
  int Append(TIBXSQLDA& columns);

  int Count() const { return count_; }
  // Rows there is room for.
  int Capacity() const { return capacity_; }
  // The value of a column of a row; false when it is null or there is no such row or column.
  bool Value(int row, int column, TRawValue& raw) const;

private:
  struct ColumnLayout {
    std::size_t offset;  // of the column header within a row slot
    int capacity;        // data bytes
  };
  char* Slot(int row) const;

  // capacity_ slots of rowSize_ bytes. Left uninitialised: every slot is written in full
  // before it is read.
  std::unique_ptr<std::int64_t[]> rows_;
  std::size_t rowSize_ = 0;
  std::vector<ColumnLayout> layout_;
  int chunk_ = 0;
  int capacity_ = 0;
  int count_ = 0;
};
