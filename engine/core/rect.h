// rect.h -- the four-int rectangle and clipping one rectangle to another.
#pragma once

namespace tervalo {

struct RECT {
  int left, top, right, bottom;
};

int ClampRectToRect(RECT* rect, const RECT* bounds);

}  // namespace tervalo
