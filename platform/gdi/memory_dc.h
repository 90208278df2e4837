// memory_dc.h -- a memory device context: what may be selected into it (a font, a DIB section).
#pragma once

namespace tervalo::platform {

struct FontObject;
struct DibSection;

struct MemoryDC {
  FontObject* font;
  DibSection* bitmap;
};

}  // namespace tervalo::platform
