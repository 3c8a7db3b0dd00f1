// Slot lists: the lists of transactions, connections and bindings that a connection and a
// transaction keep of each other. A removal empties its slot instead of closing the gap, so
// that every slot number handed out stays valid; a new entry fills the first empty slot,
// else goes at the end. The entries are links to objects owned elsewhere.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
class TSlotList {
public:
  // Every slot, the empty ones as nullptr.
  const std::vector<T*>& Items() const { return items_; }
  std::size_t Size() const { return items_.size(); }
  T* operator[](std::size_t slot) const { return items_[slot]; }

  // The slot that holds item; -1 when it is not listed (and always for nullptr).
  int Find(const T* item) const {
    if (!item) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return static_cast<int>(i);
    return -1;
  }

  // Puts item in the first empty slot, else at the end; returns the slot.
  int Add(T* item) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i]) {
        items_[i] = item;
        return static_cast<int>(i);
      }
    }
    items_.push_back(item);
    return static_cast<int>(items_.size()) - 1;
  }

  // Empties the slot and returns what it held: nullptr for an empty slot or one out of range.
  T* Take(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= items_.size()) return nullptr;
    T* item = items_[static_cast<std::size_t>(slot)];
    items_[static_cast<std::size_t>(slot)] = nullptr;
    return item;
  }

  // The number of non-empty slots.
  int Count() const {
    int n = 0;
    for (T* item : items_)
      if (item) ++n;
    return n;
  }

private:
  std::vector<T*> items_;
};

// Calls f for every listed entry in slot order. The list is read afresh at each step, as f
// may empty slots (an entry leaving) or add entries at the end. With force an exception from
// one entry is swallowed and the next entry is handled, so that a forced close or end always
// completes; without force the exception propagates and the walk stops there.
template <typename T, typename F>
void ForEachSlot(const TSlotList<T>& list, bool force, F&& f) {
  for (std::size_t i = 0; i < list.Size(); ++i) {
    T* item = list[i];
    if (!item) continue;
    try {
      f(item);
    } catch (...) {
      if (!force) throw;
    }
  }
}
