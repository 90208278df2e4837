// graph_formats_test.cpp -- store format choice, the layouts behind formats, and texture tiling plans.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/graph_formats.h"

namespace tervalo {
namespace {

using namespace platform;

// Input to PlanTextureTilingWithLimit (length, largest texture, screen width, one-texture flag)
// and the piece sizes it must plan, in order.
struct TilingCase {
  int size;
  int max_texture;
  int screen_width;
  int single;
  std::vector<int> pieces;
};

TEST(TextureTiling, PlansPowerOfTwoPieces) {
  const TilingCase cases[] = {
      {640, 2048, 512, 0, {512, 128}},   // not below the screen width: cut, remainder 128 stays small
      {480, 2048, 512, 0, {512}},        // below the screen width: one texture
      {600, 2048, 640, 0, {1024}},
      {3000, 2048, 640, 0, {2048, 1024}},  // remainder 440 of a 512 piece exceeds 384: doubled
      {4000, 2048, 640, 0, {2048, 2048}},  // no merge past the maximum
      {5, 2048, 640, 0, {8}},
      {8, 2048, 640, 0, {8}},
      {640, 2048, 512, 1, {1024}},       // drawable stores ask for one texture
      {300, 0, 100, 0, {256, 32, 16}},   // no maximum reported: 256; two trailing 8s merge
  };
  for (const TilingCase& c : cases) {
    // Sized by GRAPH_TILE_MAX, the most pieces a plan may return.
    int pieces[GRAPH_TILE_MAX];
    int count = PlanTextureTilingWithLimit(c.size, pieces, c.single, c.max_texture, c.screen_width);
    ASSERT_EQ(count, static_cast<int>(c.pieces.size())) << c.size;
    EXPECT_EQ(std::vector<int>(pieces, pieces + count), c.pieces) << c.size;
  }
}

TEST(TextureTiling, RefusesMoreThanTheTileBound) {
  int pieces[GRAPH_TILE_MAX];
  // With a largest texture of 64, exactly 256 pieces of 64 are accepted. A length 100 beyond that
  // would need more pieces than the bound allows, so it is refused with -1.
  EXPECT_EQ(PlanTextureTilingWithLimit(256 * 64 + 100, pieces, 0, 64, 640), -1);
  EXPECT_EQ(PlanTextureTilingWithLimit(256 * 64, pieces, 0, 64, 640), 256);
}

// Each combination of request flags, colour depth and block kind must map to one format index.
// Alpha together with drawable maps to TARGET_ALPHA32 even when 16 bits are asked for.
TEST(GraphFormats, RequestsMapToTheirIndex) {
  struct Case {
    uint8_t alpha, drawable, alpha_test, color_bits, block;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0, 16, 0, GRAPH_FORMAT_RGB16},         {0, 0, 0, 32, 0, GRAPH_FORMAT_RGB32},
      {1, 0, 0, 16, 0, GRAPH_FORMAT_ALPHA16},       {1, 0, 0, 32, 0, GRAPH_FORMAT_ALPHA32},
      {0, 0, 1, 16, 0, GRAPH_FORMAT_ALPHATEST16},   {0, 0, 1, 32, 0, GRAPH_FORMAT_ALPHATEST32},
      {0, 1, 0, 16, 0, GRAPH_FORMAT_TARGET16},      {0, 1, 0, 32, 0, GRAPH_FORMAT_TARGET32},
      {1, 1, 0, 16, 0, GRAPH_FORMAT_TARGET_ALPHA32}, {0, 0, 0, 32, 3, GRAPH_FORMAT_DXT3},
  };
  for (const Case& c : cases) {
    GraphFormatRequest r = {};
    r.alpha = c.alpha;
    r.drawable = c.drawable;
    r.alpha_test = c.alpha_test;
    r.color_bits = c.color_bits;
    r.block_compression = c.block;
    EXPECT_EQ(MapGraphFormatRequestToIndex(&r), c.index);
  }
}

TEST(GraphFormats, PickedLayoutsCarryTheFormatsMasks) {
  // The three picks must yield a 16-bit layout with one alpha bit, a 32-bit layout with 8 alpha
  // bits, and a 16-bit layout with 4 alpha bits. Index 14 has no descriptor.
  const ColorLayout* a1 = PickGraphFormat(0, 1, 0, 0);
  EXPECT_EQ(a1->bits_per_pixel, 16);
  EXPECT_EQ(a1->alpha_mask, 0x8000u);
  EXPECT_EQ(a1->red_mask, 0x7C00u);
  const ColorLayout* argb = PickGraphFormat(1, 0, 1, 0);
  EXPECT_EQ(argb->alpha_mask, 0xFF000000u);
  EXPECT_EQ(argb->bits_per_pixel, 32);
  const ColorLayout* a4 = PickGraphFormat(1, 0, 0, 0);
  EXPECT_EQ(a4->alpha_mask, 0xF000u);
  EXPECT_EQ(a4->green_mask, 0x00F0u);
  EXPECT_EQ(GetGraphFormatDescriptor(14), nullptr);
}

TEST(GraphFormats, DeviceFormatLayouts) {
  // Lookups by device format code return the layout's masks; codes 28 and 0 have none and give
  // null.
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(D3DFMT_R5G6B5)->green_mask, 0x07E0u);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(D3DFMT_X8R8G8B8)->alpha_mask, 0u);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(D3DFMT_A1R5G5B5)->alpha_mask, 0x8000u);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(32)->red_mask, 0xFFu);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(35)->blue_mask, 0x3FFu);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(28), nullptr);
  EXPECT_EQ(GetFormatDescriptorByD3DFormat(0), nullptr);
}

}  // namespace
}  // namespace tervalo
