// graph_formats.cpp -- the layouts behind the store formats and the device formats, and texture tiling.
#include "engine/graphics/graph_formats.h"

#include <mutex>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

using namespace platform;

namespace {

// Like a format mask set, plus the block compression level copied into the layout.
struct Masks {
  int bits;
  uint32_t red, green, blue, alpha;
  int block_compression;
};

// Indexed by GraphHardwareFormatIndex; entries 6 to 10 carry block compression 1 to 5, and all
// others carry 0.
constexpr Masks kStoreFormatMasks[14] = {
    {16, 0xF800, 0x07E0, 0x001F, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0},
    {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 1},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 2},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 3},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 5},
    {16, 0xF800, 0x07E0, 0x001F, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0},
};

struct DeviceFormatMasks {
  int d3d_format;
  Masks masks;
};

// Keyed by device format code; GetFormatDescriptorByD3DFormat scans it in order and returns the
// first match.
constexpr DeviceFormatMasks kDeviceFormatMasks[] = {
    {D3DFMT_R8G8B8, {24, 0xFF0000, 0xFF00, 0xFF, 0, 0}},
    {D3DFMT_A8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0}},
    {D3DFMT_X8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0, 0}},
    {D3DFMT_R5G6B5, {16, 0xF800, 0x07E0, 0x001F, 0, 0}},
    {D3DFMT_X1R5G5B5, {16, 0x7C00, 0x03E0, 0x001F, 0, 0}},
    {D3DFMT_A1R5G5B5, {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0}},
    {D3DFMT_A4R4G4B4, {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0}},
    {27, {8, 0xE0, 0x1C, 0x03, 0, 0}},
    {29, {16, 0xE0, 0x1C, 0x03, 0xFF00, 0}},
    {30, {16, 0x0F00, 0x00F0, 0x000F, 0, 0}},
    {31, {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0}},
    {32, {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0}},
    {33, {32, 0xFF, 0xFF00, 0xFF0000, 0, 0}},
    {35, {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0}},
};
// The device layout array and the lookup loop both take their size from here, so adding a table
// row needs no other change.
constexpr int kDeviceFormatCount = sizeof(kDeviceFormatMasks) / sizeof(kDeviceFormatMasks[0]);

ColorLayout g_store_layouts[14];
ColorLayout g_device_layouts[kDeviceFormatCount];
std::once_flag g_layouts_made;

// block_compression is written after MakeColorLayoutFromMasks, so the table's value wins over
// anything that call sets.
void MakeLayout(ColorLayout* layout, const Masks& m) {
  MakeColorLayoutFromMasks(layout, m.bits, m.red, m.green, m.blue, m.alpha);
  layout->block_compression = m.block_compression;
}

void MakeLayouts() {
  // Both layout arrays are built in one call_once, and every getter calls this first, so no getter
  // returns an unbuilt layout.
  std::call_once(g_layouts_made, [] {
    for (int i = 0; i < 14; ++i) MakeLayout(&g_store_layouts[i], kStoreFormatMasks[i]);
    for (int i = 0; i < kDeviceFormatCount; ++i) MakeLayout(&g_device_layouts[i], kDeviceFormatMasks[i].masks);
  });
}

}  // namespace

const ColorLayout* GetGraphFormatDescriptor(int index) {
  // The range is checked before building, so an index outside 0 to 13 returns null without
  // touching the tables.
  if (index < 0 || index > GRAPH_FORMAT_TARGET_ALPHA32) return nullptr;
  MakeLayouts();
  return &g_store_layouts[index];
}

// Returns null for a code not in the table; a found pointer stays valid for the process.
const ColorLayout* GetFormatDescriptorByD3DFormat(int d3d_format) {
  MakeLayouts();
  for (int i = 0; i < kDeviceFormatCount; ++i) {
    if (kDeviceFormatMasks[i].d3d_format == d3d_format) return &g_device_layouts[i];
  }
  return nullptr;
}

int MapGraphFormatRequestToIndex(const GraphFormatRequest* request) {
  if (request->block_compression >= 1 && request->block_compression <= 5) {
    // Compression levels 1 to 5 map to indices 6 to 10; any other value falls through to the plain
    // formats.
    return GRAPH_FORMAT_DXT1 + request->block_compression - 1;
  }
  int b = request->color_bits != 16 ? 1 : 0;
  if (request->drawable != 0) {
    // For example, drawable with alpha 0, alpha test 0 and 16 bits gives 11; setting either alpha
    // flag gives 13 at any depth.
    return (request->alpha != 0 || request->alpha_test != 0) ? GRAPH_FORMAT_TARGET_ALPHA32 : GRAPH_FORMAT_TARGET16 + b;
  }
  if (request->alpha != 0) return GRAPH_FORMAT_ALPHA16 + b;
  if (request->alpha_test != 0) return GRAPH_FORMAT_ALPHATEST16 + b;
  return GRAPH_FORMAT_RGB16 + b;
}

const ColorLayout* MapGraphFormatRequest(const GraphFormatRequest* request) {
  return GetGraphFormatDescriptor(MapGraphFormatRequestToIndex(request));
}

const ColorLayout* PickGraphFormat(int alpha, int alpha_test, int is_32bit, int drawable) {
  GraphFormatRequest request = {};
  request.alpha = static_cast<uint8_t>(alpha != 0);
  request.alpha_test = static_cast<uint8_t>(alpha_test != 0);
  request.drawable = static_cast<uint8_t>(drawable != 0);
  // Any nonzero is_32bit gives 32 bits; zero gives 16.
  request.color_bits = static_cast<uint8_t>(is_32bit != 0 ? 32 : 16);
  return MapGraphFormatRequest(&request);
}

int PlanTextureTilingWithLimit(int n, int* pieces, int single_texture, int max_texture, int screen_width) {
  int override_size = g_GraphicsState.texture_size_override;
  // A nonzero size override beats the device limit, and a device limit of 0 or less falls back to
  // 256.
  int max = override_size != 0 ? override_size : (max_texture > 0 ? max_texture : 256);
  // Up to 8 pixels always get a single piece of 8.
  if (n <= 8) {
    pieces[0] = 8;
    return 1;
  }
  int e = max;
  while (e > 8 && e > n) e /= 2;
  // With no override, any dimension narrower than the screen asks for one texture.
  bool one = g_GraphicsState.single_texture == 1 || single_texture == 1 || (override_size == 0 && n < screen_width);
  if (one && 2 * e <= max) {
    // For example, n = 200 and max = 512 give e = 128, and 2e = 256 fits, so one piece of 256
    // covers 200.
    pieces[0] = e < n ? 2 * e : e;
    return 1;
  }
  int count = 0;
  for (;;) {
    // The count is checked before each store, so pieces needs room for GRAPH_TILE_MAX entries.
    if (count == GRAPH_TILE_MAX) return -1;
    pieces[count++] = e;
    n -= e;
    if (n <= 0) break;
    // A remainder above three quarters of e doubles the last piece and stops: n = 240 and max =
    // 256 give 128, then 112 is left, which is above 96, so the plan becomes one piece of 256.
    if (n > 3 * e / 4 && e < max) {
      pieces[count - 1] = 2 * e;
      break;
    }
    while (n < e && e > 8) e /= 2;
  }
  // Two equal trailing pieces merge when the double fits: n = 300 and max = 256 plan 256, 32, 8,
  // 8, which becomes 256, 32, 16.
  if (count >= 2 && pieces[count - 1] == pieces[count - 2] && 2 * pieces[count - 1] <= max) {
    pieces[count - 2] *= 2;
    --count;
  }
  return count;
}

int PlanTextureTiling(int size, int* pieces, int single_texture) {
  int screen_width = 0;
  // Only the width is asked for, and the device limit comes from the device record.
  GetScreenSizeOrDefault(&screen_width, nullptr);
  return PlanTextureTilingWithLimit(size, pieces, single_texture, g_DeviceRoom.device.max_texture_size, screen_width);
}

}  // namespace tervalo
