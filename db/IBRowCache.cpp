// The row slots: their layout from the descriptor, the copy of a fetched row, and the reading
// of one column.
#include "db/IBRowCache.h"

#include <algorithm>
#include <cstring>

namespace {

// Header of one column inside a row slot; the column's data bytes follow it.
struct ColumnHeader {
  // Four 16-bit and two 32-bit fields make 16 bytes with no padding, so the column's data that
  // follows starts 8-byte aligned like the header itself.
  std::int16_t type;
  std::int16_t scale;
  std::int16_t nullable;
  std::int16_t isNull;
  std::int32_t length;
  std::int32_t reserved;
};
// Header of a row slot.
struct RowHeader {
  std::int32_t state;
  std::int32_t position;
};

// Rounds up to a multiple of 8: 0 stays 0, 5 and 8 give 8, 13 gives 16.
std::size_t Align8(std::size_t n) { return (n + 7) / 8 * 8; }

}  // namespace

void TRowCache::Open(TIBXSQLDA& columns, int chunk) {
  layout_.clear();
  std::size_t offset = sizeof(RowHeader);
  for (int i = 0; i < columns.Count(); ++i) {
    TIBXSQLVAR& v = columns.Var(i);
    // A varying column gets two bytes more for the length prefix copied with it; any other column
    // gets at least one byte. VARCHAR(10) has capacity 12 and, with its 16-byte header, takes 16 +
    // 16 = 32 bytes of the slot.
    const int capacity = v.SqlType() == SQL_VARYING ? v.SqlLen() + 2 : std::max(v.SqlLen(), 1);
    layout_.push_back({offset, capacity});
    offset += sizeof(ColumnHeader) + Align8(static_cast<std::size_t>(capacity));
  }
  rowSize_ = Align8(offset);
  chunk_ = std::max(chunk, 1);
  capacity_ = chunk_;
  // Slots are carved from int64 storage and rowSize_ is a multiple of 8, so every slot starts
  // 8-byte aligned.
  rows_.reset(new std::int64_t[rowSize_ / 8 * static_cast<std::size_t>(capacity_)]);
  count_ = 0;
}

void TRowCache::Free() {
  rows_.reset();
  layout_.clear();
  rowSize_ = 0;
  chunk_ = capacity_ = count_ = 0;
}

char* TRowCache::Slot(int row) const {
  return reinterpret_cast<char*>(rows_.get()) + rowSize_ * static_cast<std::size_t>(row);
}

int TRowCache::Append(TIBXSQLDA& columns) {
  // Growing copies only the filled slots into a block one chunk larger (chunk 100: room 100, then
  // 200), so data pointers handed out by Value before this no longer point into the cache.
  if (count_ == capacity_) {
    const int grown = capacity_ + chunk_;
    std::unique_ptr<std::int64_t[]> rows(new std::int64_t[rowSize_ / 8 * static_cast<std::size_t>(grown)]);
    std::memcpy(rows.get(), rows_.get(), rowSize_ * static_cast<std::size_t>(count_));
    rows_ = std::move(rows);
    capacity_ = grown;
  }
  char* slot = Slot(count_);
  const RowHeader row{0, count_};
  std::memcpy(slot, &row, sizeof row);
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    TIBXSQLVAR& v = columns.Var(static_cast<int>(i));
    ColumnHeader h{};
    h.type = static_cast<std::int16_t>(v.SqlType());
    h.scale = static_cast<std::int16_t>(v.SqlScale());
    h.nullable = v.Nullable();
    h.isNull = v.IsNull();
    int length = v.SqlLen();
    if (v.SqlType() == SQL_VARYING) length += 2;
    // For VARCHAR(10): length 12, stored length 10, and 12 bytes, prefix included, are copied; the
    // clamp keeps every copy within the column's capacity.
    length = std::min(std::max(length, 0), layout_[i].capacity);
    h.length = v.SqlType() == SQL_VARYING ? length - 2 : length;
    std::memcpy(slot + layout_[i].offset, &h, sizeof h);
    if (!h.isNull && v.Data()) std::memcpy(slot + layout_[i].offset + sizeof h, v.Data(), static_cast<std::size_t>(length));
  }
  return count_++;
}

bool TRowCache::Value(int row, int column, TRawValue& raw) const {
  if (row < 0 || row >= count_ || column < 0 || static_cast<std::size_t>(column) >= layout_.size()) return false;
  const char* at = Slot(row) + layout_[static_cast<std::size_t>(column)].offset;
  ColumnHeader h;
  std::memcpy(&h, at, sizeof h);
  // A null value gives false just as a missing row or column does.
  if (h.isNull) return false;
  raw = {h.type, h.scale, at + sizeof h, h.length};
  return true;
}
