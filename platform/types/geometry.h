// geometry.h -- the Windows-shaped rectangle, point and size that the stand-ins and the engine share.
#pragma once

namespace tervalo::platform {

struct RECT {
  int left, top, right, bottom;
};

struct POINT {
  int x, y;
};

struct SIZE {
  int cx, cy;
};

}  // namespace tervalo::platform
