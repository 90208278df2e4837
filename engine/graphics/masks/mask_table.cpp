// mask_table.cpp -- the mask handle table: looking up and releasing mask handles.
#include "engine/core/tracked_memory.h"
#include "engine/graphics/masks/mask_screen.h"

namespace tervalo {

MaskTable g_MaskTable;

int ReleaseMaskHandle(int mask) {
  MaskRecord* record = LookupHandle(g_MaskTable, mask);
  if (record == nullptr) return -1;
  if (record->data != nullptr) FreeTrackedMemory(record->data);
  *record = MaskRecord{};
  RemoveHandleRecord(g_MaskTable, HandleIndexOf(mask));
  return 0;
}

int ReleaseAllMaskHandles() {
  ForEachHandleRecord(g_MaskTable, [](int mask, MaskRecord*) { ReleaseMaskHandle(mask); });
  return 0;
}

}  // namespace tervalo
