// mask_creators.cpp -- makers of the mask screen, mask handles and mask bytes, for tests of the machinery.
#include "engine/graphics/masks/mask_creators.h"

#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"

namespace tervalo {

using namespace platform;

int CreateMaskScreen() {
  // A mask screen can be made only while graphics are started.
  if (g_GraphicsState.started == 0) return -1;
  g_MaskScreenState.made = 1;
  return MakeMaskScreen(1);
}

int CreateMaskHandle(int width, int height) {
  // Each side runs from 1 to 0x4000, and the product is taken in 64 bits for the allocation.
  if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) return -1;
  MaskTable& t = g_MaskTable;
  int slot = FirstFreeSlot(t);
  if (slot < 0) return -1;
  auto* data = static_cast<uint8_t*>(
      AllocTrackedMemoryZeroed(static_cast<int64_t>(width) * height, __FILE__, __LINE__));
  if (data == nullptr) return -1;
  // The record comes from the table's own storage at that slot; only the byte buffer is allocated.
  MaskRecord* record = &t.storage[slot];
  record->check = TakeHandleCheck(t);
  record->data = data;
  record->creator_words[0] = width;
  record->creator_words[1] = height;
  PlaceHandleRecord(t, slot, record);
  return HandleOfSlot(t, slot);
}

int FillMaskBytes(const RECT& rect, uint8_t value) {
  MaskScreenState& m = g_MaskScreenState;
  if (m.mask_bytes == nullptr) return -1;
  RECT area = rect;
  RECT screen{0, 0, m.width, m.height};
  ClampRectToRect(&area, &screen);
  // A rectangle that is empty or wholly off the screen writes nothing and still returns 0.
  if (area.left >= area.right || area.top >= area.bottom) return 0;
  int width = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y) {
    // Row y of the mask bytes starts at y times pitch; width bytes are written from area.left.
    std::memset(m.mask_bytes + static_cast<intptr_t>(y) * m.pitch + area.left, value, static_cast<size_t>(width));
  }
  // The device samples the mask from its own copy.
  D3DLOCKED_RECT locked{};
  // Only the clipped area is locked, so the locked rows start at area.top while y counts from 0.
  // If the lock fails, the bytes already written stay as they are.
  if (m.mask_texture != nullptr && SUCCEEDED(m.mask_texture->LockRect(0, &locked, &area, 0))) {
    for (int y = 0; y < area.bottom - area.top; ++y) {
      std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<intptr_t>(y) * locked.Pitch, value,
                  static_cast<size_t>(width));
    }
    m.mask_texture->UnlockRect(0);
  }
  return 0;
}

int SetMaskReversal(int word) {
  // Any word is stored, but the masked draw treats only 1 as reversed.
  g_MaskScreenState.reversal = word;
  return 0;
}

}  // namespace tervalo
