// handle_table.h -- the fixed handle table every kind of handle shares: slots, count, end index, check counter.
#pragma once

#include "engine/core/handle.h"

namespace tervalo {

// The slot a handle of `kind` names, or -1: a negative value, another kind, or an index past `capacity`.
inline int HandleSlotOf(int handle, int kind, int capacity) {
  if (handle < 0 || HandleKindOf(handle) != kind) return -1;
  int slot = HandleIndexOf(handle);
  return slot < capacity ? slot : -1;
}

// A slot points at its record (null: free): a tracked block, or a record in storage kept beside the table.
// A Record carries `int check`, the check value its handle was given, so a handle kept after its record
// went (and the slot was reused) is refused.
template <typename Record, int Kind, int Capacity>
struct HandleTable {
  static_assert(Capacity > 0 && Capacity <= static_cast<int>(HANDLE_INDEX_BITS) + 1);
  static constexpr int kind = Kind;
  static constexpr int capacity = Capacity;

  Record* slots[Capacity];
  int live_count;
  int end_index;   // highest used slot + 1
  int next_check;  // the check value the next record gets
};

// The record behind a live handle of this table; null for any other value.
template <typename Record, int Kind, int Capacity>
Record* LookupHandle(const HandleTable<Record, Kind, Capacity>& table, int handle) {
  int slot = HandleSlotOf(handle, Kind, Capacity);
  if (slot < 0) return nullptr;
  Record* record = table.slots[slot];
  return record != nullptr && record->check == HandleCheckOf(handle) ? record : nullptr;
}

// The handle of the record in `slot` (which must hold one).
template <typename Record, int Kind, int Capacity>
int HandleOfSlot(const HandleTable<Record, Kind, Capacity>& table, int slot) {
  return MakeHandleValue(Kind, table.slots[slot]->check, slot);
}

// The lowest free slot below `limit`, or -1.
template <typename Record, int Kind, int Capacity>
int FirstFreeSlot(const HandleTable<Record, Kind, Capacity>& table, int limit = Capacity) {
  for (int slot = 0; slot < limit && slot < Capacity; ++slot)
    if (table.slots[slot] == nullptr) return slot;
  return -1;
}

// For tables that fill upwards: the end index while there is room past it, then the lowest free slot; -1 when full.
template <typename Record, int Kind, int Capacity>
int NextFreeSlot(const HandleTable<Record, Kind, Capacity>& table) {
  return table.end_index < Capacity ? table.end_index : FirstFreeSlot(table);
}

// The check value for a new record; the counter moves on, wrapping at the check bits' limit.
template <typename Record, int Kind, int Capacity>
int TakeHandleCheck(HandleTable<Record, Kind, Capacity>& table) {
  int check = table.next_check;
  table.next_check = (check + 1) % HANDLE_CHECK_LIMIT;
  return check;
}

// Puts a record into a free slot, counted and below the end index.
template <typename Record, int Kind, int Capacity>
void PlaceHandleRecord(HandleTable<Record, Kind, Capacity>& table, int slot, Record* record) {
  table.slots[slot] = record;
  ++table.live_count;
  if (table.end_index < slot + 1) table.end_index = slot + 1;
}

// Empties a slot; the end index drops past the free slots below it. The caller frees the record.
template <typename Record, int Kind, int Capacity>
void RemoveHandleRecord(HandleTable<Record, Kind, Capacity>& table, int slot) {
  table.slots[slot] = nullptr;
  --table.live_count;
  if (slot + 1 != table.end_index) return;
  while (table.end_index > 0 && table.slots[table.end_index - 1] == nullptr) --table.end_index;
}

// Calls visit(handle, record) for each live record in slot order; a visit may remove records.
template <typename Record, int Kind, int Capacity, typename Visit>
void ForEachHandleRecord(HandleTable<Record, Kind, Capacity>& table, Visit visit) {
  for (int slot = 0; slot < table.end_index; ++slot)
    if (Record* record = table.slots[slot]) visit(MakeHandleValue(Kind, record->check, slot), record);
}

}  // namespace tervalo
