// rect.cpp -- clipping one rectangle into another.
#include "engine/core/rect.h"

namespace tervalo {

namespace {
// When the edge is above high it becomes high; otherwise, when it is below low, it becomes low.
void ClampEdge(int* edge, int low, int high) {
  if (*edge > high) {
    *edge = high;
  } else if (*edge < low) {
    *edge = low;
  }
}
}  // namespace

// Negative sizes are first collapsed, then each edge is clamped. A rectangle wholly outside the
// bounds ends up zero wide or tall on the bounds' edge.
int ClampRectToRect(RECT* rect, const RECT* bounds) {
  if (rect->right < rect->left) rect->right = rect->left;
  if (rect->bottom < rect->top) rect->bottom = rect->top;
  ClampEdge(&rect->bottom, bounds->top, bounds->bottom);
  ClampEdge(&rect->top, bounds->top, bounds->bottom);
  ClampEdge(&rect->right, bounds->left, bounds->right);
  ClampEdge(&rect->left, bounds->left, bounds->right);
  return 0;
}

}  // namespace tervalo
