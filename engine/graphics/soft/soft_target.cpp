// soft_target.cpp -- the draw target on the software screen: selection, clear, reading it and copying from it.
#include "engine/graphics/soft/soft_target.h"

#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg_transfer.h"

namespace tervalo {

// A null record selects the software screen, and any other record selects its own view image.
// ClearSoftDrawTarget, LockSoftDrawTarget and CopySoftDrawTargetToGraph all act on whichever image
// was selected last.
void SelectSoftDrawTarget(GraphRecord* record) {
  g_GraphicsState.software_target = record != nullptr ? &record->view : g_GraphicsState.software_screen;
}

int ClearSoftDrawTarget(const RECT* rect) {
  MEMIMG* target = g_GraphicsState.software_target;
  // Returns -1 when nothing is selected or the selected image fails IsMemImgValid.
  if (target == nullptr || IsMemImgValid(target) == 0) return -1;
  int red = 0;
  int green = 0;
  int blue = 0;
  GetBackgroundColor(&red, &green, &blue);
  // Builds the background colour as a code of the target's own layout with alpha 0. For a one-byte
  // target this is the nearest palette index.
  uint32_t code = ComposePixelCode(target->body->layout, red, green, blue, 0);
  if (rect != nullptr) {
    RECT clipped = *rect;
    RECT bounds{0, 0, target->width, target->height};
    // The rectangle is clipped to the target first. If nothing is left after clipping, the call
    // returns 0 without wiping. A null rect wipes the whole target.
    ClampRectToRect(&clipped, &bounds);
    if (clipped.left == clipped.right || clipped.top == clipped.bottom) return 0;
    WipeMemImg(target, &clipped, code);
  } else {
    WipeMemImg(target, nullptr, code);
  }
  return 0;
}

int LockSoftDrawTarget(const RECT* rect, GraphImage* image) {
  MEMIMG* target = g_GraphicsState.software_target;
  if (target == nullptr) return -1;
  *image = GraphImage{};
  image->layout = *target->body->layout;
  image->pitch = target->body->pitch;
  // The image points into the target's own memory at the rect's top-left pixel. The offsets are
  // widened to 64 bits before multiplying.
  image->pixels = target->pixels + static_cast<int64_t>(rect->top) * target->body->pitch +
                  static_cast<int64_t>(rect->left) * target->body->layout->bytes_per_pixel;
  image->width = rect->right - rect->left;
  image->height = rect->bottom - rect->top;
  image->mip_count = 0;
  return 0;
}

int CopySoftDrawTargetToGraph(const RECT& rect, GraphRecord* record) {
  MEMIMG* target = g_GraphicsState.software_target;
  if (target == nullptr) return -1;
  // The rect of the target is copied to the top-left (0, 0) of the record's view.
  CopyMemImg(&record->view, target, &rect, 0, 0);
  return 0;
}

}  // namespace tervalo
