// graph_format.cpp -- the descriptor table of device texture formats and the request-to-format rule.
#include "engine/graphics/graph_format.h"

#include <mutex>

namespace tervalo {

namespace {

// One store format's bit count and its red, green, blue and alpha masks, as handed to
// MakeColorLayoutFromMasks.
struct FormatMasks {
  int bits;
  uint32_t red, green, blue, alpha;
};

// Indexed by GraphHardwareFormatIndex, so entry i is the layout for store format i; entries 6 to
// 10 are the block-compressed formats.
constexpr FormatMasks kFormats[14] = {
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
};

// Filled by BuildDescriptors; callers get pointers into this array, which stay valid for the
// process.
ColorLayout g_descriptors[14];

// Built once, on first use, and kept for the process.
void BuildDescriptors() {
  static std::once_flag once;
  // call_once lets concurrent first callers wait for one build instead of filling the array twice.
  std::call_once(once, [] {
    for (int i = 0; i < 14; ++i) {
      const FormatMasks& f = kFormats[i];
      MakeColorLayoutFromMasks(&g_descriptors[i], f.bits, f.red, f.green, f.blue, f.alpha);
      // Entries 6 to 10 get block compression i - 5, that is 1 to 5; every other entry keeps
      // whatever MakeColorLayoutFromMasks left.
      if (i >= GRAPH_FORMAT_DXT1 && i <= GRAPH_FORMAT_DXT5) g_descriptors[i].block_compression = i - 5;
    }
  });
}

}  // namespace

const ColorLayout* GetGraphFormatDescriptor(int index) {
  // The range is checked before the build, so a bad index returns null without building the table.
  if (index < 0 || index > 13) return nullptr;
  BuildDescriptors();
  return &g_descriptors[index];
}

int MapGraphFormatRequestToIndex(const GraphFormatRequest* request) {
  if (request->block_compression >= 1 && request->block_compression <= 5) return 5 + request->block_compression;
  // Any colour depth other than 16, including 0 or 24, picks the 32-bit variant.
  int b = request->color_bits != 16 ? 1 : 0;
  // A drawable request with alpha or alpha test always maps to 13, whatever the depth; otherwise
  // 16 bits gives 11 and 32 gives 12.
  if (request->drawable != 0) return request->alpha != 0 || request->alpha_test != 0 ? 13 : 11 + b;
  if (request->alpha != 0) return 2 + b;
  if (request->alpha_test != 0) return 4 + b;
  return b;
}

const ColorLayout* MapGraphFormatRequest(const GraphFormatRequest* request) {
  return GetGraphFormatDescriptor(MapGraphFormatRequestToIndex(request));
}

// Only the flags go through; the hardware byte set here is not read by
// MapGraphFormatRequestToIndex.
const ColorLayout* PickGraphFormat(int alpha, int alpha_test, int bits32, int drawable) {
  GraphFormatRequest request{};
  request.hardware = 1;
  request.alpha = static_cast<uint8_t>(alpha != 0);
  request.alpha_test = static_cast<uint8_t>(alpha_test != 0);
  request.drawable = static_cast<uint8_t>(drawable != 0);
  request.color_bits = bits32 != 0 ? 32 : 16;
  return MapGraphFormatRequest(&request);
}

}  // namespace tervalo
