// soft_image.cpp -- the soft-image handle table: nothing creates entries in this build, they are only deleted.
#include "engine/core/tracked_memory.h"
#include "engine/image/image_state.h"
#include "engine/image/memimg.h"

namespace tervalo {

int DeleteSoftImage(int handle) {
  SoftImageRecord* record = LookupHandle(g_ImageState.soft_images, handle);
  if (record == nullptr) return -1;
  FreeGraphImage(&record->image);
  RemoveHandleRecord(g_ImageState.soft_images, HandleIndexOf(handle));
  FreeTrackedMemory(record);
  return 0;
}

int DeleteAllSoftImages() {
  ForEachHandleRecord(g_ImageState.soft_images, [](int handle, SoftImageRecord*) { DeleteSoftImage(handle); });
  return 0;
}

int TerminateSoftImages() { return DeleteAllSoftImages(); }

}  // namespace tervalo
