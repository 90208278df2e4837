// mask_table.cpp -- the mask handle table: looking up and releasing mask handles.
#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/masks/mask_screen.h"

namespace tervalo {

MaskTable g_MaskTable;

namespace {

MaskRecord* Lookup(int mask) {
  if (mask < 0 || HandleKindOf(mask) != HANDLE_KIND_MASK) return nullptr;
  int slot = HandleIndexOf(mask);
  if (slot >= MASK_TABLE_SLOTS) return nullptr;
  MaskRecord& record = g_MaskTable.records[slot];
  if (record.in_use == 0 || static_cast<int>(record.check_id) != HandleCheckOf(mask)) return nullptr;
  return &record;
}

}  // namespace

int ReleaseMaskHandle(int mask) {
  MaskRecord* record = Lookup(mask);
  if (record == nullptr) return -1;
  if (record->data != nullptr) FreeTrackedMemory(record->data);
  *record = MaskRecord{};
  return 0;
}

int ReleaseAllMaskHandles() {
  for (int slot = 0; slot < MASK_TABLE_SLOTS; ++slot) {
    const MaskRecord& record = g_MaskTable.records[slot];
    if (record.in_use == 1) {
      ReleaseMaskHandle(MakeHandleValue(HANDLE_KIND_MASK, static_cast<int>(record.check_id), slot));
    }
  }
  return 0;
}

}  // namespace tervalo
