// clip_guard.h -- narrows the draw clip rectangle for a while and puts it back exactly as it was.
#pragma once

#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_state.h"

namespace tervalo {

class ClipGuard {
 public:
  ClipGuard() : requested_(g_GraphicsState.requested_draw_area) { GetDrawClipRect(&saved_); }
  ~ClipGuard() {
    SetDrawClipRect(saved_.left, saved_.top, saved_.right, saved_.bottom);
    // The area as asked for (perhaps beyond the screen) is what a window move applies again.
    g_GraphicsState.requested_draw_area = requested_;
  }
  const RECT& saved() const { return saved_; }
  void Narrow(const RECT& r) { SetDrawClipRect(r.left, r.top, r.right, r.bottom); }

 private:
  RECT saved_{};
  RECT requested_;
};

}  // namespace tervalo
