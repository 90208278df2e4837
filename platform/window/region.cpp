// region.cpp -- window regions as lists of rectangles; a window keeps a copy of its region and its backend
// shapes the window to it.
#include "platform/window/region.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window/live_records.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {

// The union is kept as a plain list: rectangles may overlap and are never merged, and an empty
// list is an empty region.
struct RegionRecord {
  std::vector<RECT> rects;
};

namespace {

std::mutex g_region_mutex;
LiveRecords<RegionRecord> g_regions;

RegionRecord* LiveRegion(HRGN region) { return FindLiveRecord(g_regions, region); }

// Judged by count alone: two overlapping rectangles give COMPLEXREGION even if they cover one
// rectangle.
int KindOf(const RegionRecord& region) {
  return region.rects.empty() ? NULLREGION : region.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto record = std::make_unique<RegionRecord>();
  // Corners are put in order, so (10, 20, 0, 5) becomes {0, 5, 10, 20}; a zero width or height
  // still returns a live but empty region.
  RECT rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (rect.right > rect.left && rect.bottom > rect.top) record->rects.push_back(rect);
  std::lock_guard<std::mutex> lock(g_region_mutex);
  return AddLiveRecord(g_regions, std::move(record));
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode) {
  std::lock_guard<std::mutex> lock(g_region_mutex);
  RegionRecord* to = LiveRegion(destination);
  RegionRecord* a = LiveRegion(first);
  RegionRecord* b = LiveRegion(second);
  // Any dead handle or any mode but RGN_OR leaves the destination untouched.
  if (to == nullptr || a == nullptr || b == nullptr || mode != RGN_OR) return REGION_ERROR;
  // Built in a local copy first, so the destination may also be a source: CombineRgn(a, a, a,
  // RGN_OR) doubles a's list.
  std::vector<RECT> rects = a->rects;
  rects.insert(rects.end(), b->rects.begin(), b->rects.end());
  to->rects = std::move(rects);
  return KindOf(*to);
}

int DeleteRgn(HRGN region) {
  std::lock_guard<std::mutex> lock(g_region_mutex);
  return DropLiveRecord(g_regions, region) ? 1 : 0;
}

int SetWindowRgn(HWND window, HRGN region, int redraw) {
  if (IsWindow(window) == 0) return 0;
  {
    std::lock_guard<std::mutex> lock(g_region_mutex);
    RegionRecord* record = LiveRegion(region);
    // A non-null dead handle fails without touching the window; null clears its region.
    if (region != nullptr && record == nullptr) return 0;
    window->has_region = record != nullptr;
    window->region = record != nullptr ? record->rects : std::vector<RECT>{};
  }
  ActiveWindowBackend().apply_region(window);
  if (redraw != 0) PostMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

int GetWindowRgnRects(HWND window, RECT* rects, int limit) {
  if (IsWindow(window) == 0 || !window->has_region) return -1;
  int count = static_cast<int>(window->region.size());
  // The full count is returned even when fewer fit: three rectangles with limit 2 writes two and
  // returns 3.
  for (int i = 0; i < count && i < limit && rects != nullptr; ++i) rects[i] = window->region[i];
  return count;
}

}  // namespace tervalo::platform
