// soft_image.cpp -- the soft-image handle table: nothing creates entries in this build, they are only deleted.
#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_state.h"
#include "engine/image/memimg.h"

namespace tervalo {

int DeleteSoftImage(int handle) {
  ImageState& s = g_ImageState;
  if (handle < 0 || HandleKindOf(handle) != HANDLE_KIND_SOFT_IMAGE) return -1;
  int index = HandleIndexOf(handle);
  if (index >= SOFT_IMAGE_LIMIT) return -1;
  SoftImageRecord* record = s.soft_images[index];
  if (record == nullptr) return -1;
  if ((static_cast<uint32_t>(record->check_id) << 16) != (static_cast<uint32_t>(handle) & HANDLE_CHECK_BITS)) {
    return -1;
  }
  FreeGraphImage(&record->image);
  s.soft_image_count -= 1;
  if (index == s.soft_image_end - 1) {
    if (s.soft_image_count == 0) {
      s.soft_image_end = 0;
    } else {
      int end = index;
      while (end > 0 && s.soft_images[end - 1] == nullptr) --end;
      s.soft_image_end = end;
    }
  }
  FreeTrackedMemory(record);
  s.soft_images[index] = nullptr;
  return 0;
}

int DeleteAllSoftImages() {
  ImageState& s = g_ImageState;
  for (int i = 0; i < s.soft_image_end; ++i) {
    SoftImageRecord* record = s.soft_images[i];
    if (record != nullptr) DeleteSoftImage(MakeHandleValue(HANDLE_KIND_SOFT_IMAGE, record->check_id, i));
  }
  return 0;
}

int TerminateSoftImages() { return DeleteAllSoftImages(); }

}  // namespace tervalo
