// memimg_transfer_test.cpp -- decoded images into software images: palettes, premultiplied copies, run tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/image/memimg_transfer.h"

namespace tervalo {
namespace {

// CreateGraphImageLike sizes an image with the model's layout. Each pixel then gets the first
// bytes_per_pixel bytes of its uint32_t as stored in memory, placed by row pitch.
GraphImage MakeImage(const ColorLayout& layout, int width, int height, const std::vector<uint32_t>& pixels) {
  GraphImage img{};
  GraphImage model{};
  model.layout = layout;
  EXPECT_EQ(CreateGraphImageLike(width, height, &model, &img), 0);
  for (int i = 0; i < width * height; ++i) {
    std::memcpy(img.pixels + (i / width) * img.pitch + (i % width) * layout.bytes_per_pixel, &pixels[i],
                layout.bytes_per_pixel);
  }
  return img;
}

ColorLayout Argb() { ColorLayout l{}; MakeArgb8ColorLayout(&l); return l; }
ColorLayout Xrgb() { ColorLayout l{}; MakeXrgb8ColorLayout(&l); return l; }

// Returns the first count bytes of the body's run table.
std::vector<uint8_t> RunBytes(const MEMIMG& view, int count) {
  return std::vector<uint8_t>(view.body->run_table_memory, view.body->run_table_memory + count);
}

TEST(MemImgTransfer, RunTableOfOpaqueRow) {
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img = MakeImage(Xrgb(), 130, 1, std::vector<uint32_t>(130, 0x123456));
  MEMIMG view{};
  // The body is made with the run-table flag and receives a full-size copy of 130 opaque pixels.
  ASSERT_EQ(CreateMemImg(&view, 130, 1, -1, 0xFF000000, MEMIMG_FORMAT_XRGB8888, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 130, 1, 0, 0, 0), 0);
  // Copying the whole image builds the run table and marks it valid. The expected bytes are its
  // contents for that row.
  EXPECT_EQ(view.body->run_table_valid, 1);
  EXPECT_EQ(RunBytes(view, 4), (std::vector<uint8_t>{0x7F, 0x7F, 0x41, 0xC0}));
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(MemImgTransfer, RunTableOfAlphaRowsAndPremultiplied) {
  GraphImage img = MakeImage(Argb(), 5, 2, {0x00000000, 0x00000000, 0x80FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                            0x00000000, 0x01000000, 0xFE000000, 0xFF000000, 0xFF000000});
  MEMIMG view{};
  // With the alpha and run-table flags, the copy builds both the run table for two rows of varying
  // alpha and the premultiplied pixels.
  ASSERT_EQ(CreateMemImg(&view, 5, 2, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 1, 1, nullptr), 0);
  ASSERT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 5, 2, 0, 0, 0), 0);
  EXPECT_EQ(RunBytes(view, 8), (std::vector<uint8_t>{0x01, 0x80, 0x41, 0xC0, 0x00, 0x81, 0x41, 0xC0}));
  EXPECT_EQ(view.body->premultiplied_valid, 1);
  uint32_t pre;
  // Offset 8 is pixel 2, white at alpha 0x80. Each colour channel is scaled to 0x7F and the alpha
  // byte is kept.
  std::memcpy(&pre, view.premultiplied_pixels + 8, 4);
  EXPECT_EQ(pre, 0x807F7F7Fu);
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
}

TEST(MemImgTransfer, Premultiplied565) {
  ColorLayout argb = Argb();
  GraphImage img = MakeImage(argb, 2, 1, {0x80FFFFFF, 0xFFFFFFFF});
  MEMIMG view{};
  // In a 5-6-5 body with alpha, each premultiplied pixel keeps its alpha in bits 16 to 23, above
  // the 5-6-5 code.
  ASSERT_EQ(CreateMemImg(&view, 2, 1, -1, 0, MEMIMG_FORMAT_RGB565, 0, 1, 1, nullptr), 0);
  ASSERT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 2, 1, 0, 0, 0), 0);
  uint32_t p[2];
  std::memcpy(p, view.premultiplied_pixels, 8);
  // Half-alpha white halves each channel: red and blue 31 become 15 and green 63 becomes 31,
  // giving 0x7BEF under alpha 0x80.
  EXPECT_EQ(p[0] & 0xFFFFFF, 0x807BEFu);
  EXPECT_EQ(p[1] & 0xFFFFFF, 0xFFF7DEu);
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
}

TEST(MemImgTransfer, PaletteImageIntoPaletteBody) {
  ColorLayout pal{};
  MakePaletteColorLayout(&pal);
  // Index 17 is magenta.
  pal.palette[17] = PaletteEntry{0xFF, 0x00, 0xFF, 0};
  GraphImage img = MakeImage(pal, 3, 1, {0, 17, 2});
  MEMIMG view{};
  // A palette body, whose entries are 2-byte 5-6-5 codes.
  ASSERT_EQ(CreateMemImg(&view, 3, 1, -1, 0xFFFF, MEMIMG_FORMAT_RGB565, 1, 0, 0, nullptr), 0);
  ASSERT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 3, 1, 0, 0, 0), 0);
  // Entries count up to the highest index used, 17, so 18 are used.
  EXPECT_EQ(view.body->palette_entries_used, 18);
  // Pixels are copied as palette indexes.
  EXPECT_EQ(view.pixels[1], 17);
  uint16_t entry;
  // Entry 17 sits at byte 17 * 2 = 34 in both the palette and its copy, holding magenta's 5-6-5
  // code 0xF81F.
  std::memcpy(&entry, static_cast<uint8_t*>(view.body->palette) + 34, 2);
  EXPECT_EQ(entry, 0xF81F);
  std::memcpy(&entry, static_cast<uint8_t*>(view.body->palette_copy) + 34, 2);
  EXPECT_EQ(entry, 0xF81F);
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
}

TEST(MemImgTransfer, PartialTransferBuildsNothingAndEmptyFails) {
  GraphImage img = MakeImage(Xrgb(), 4, 4, std::vector<uint32_t>(16, 0));
  MEMIMG view{};
  ASSERT_EQ(CreateMemImg(&view, 4, 4, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 1, nullptr), 0);
  view.body->run_table_valid = 1;
  // Copying only 2 by 2 of the 4 by 4 image clears run_table_valid instead of building a table.
  EXPECT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 2, 2, 0, 0, 0), 0);
  EXPECT_EQ(view.body->run_table_valid, 0);
  view.body->run_table_valid = 1;
  // A zero-width copy fails with -1 and leaves the flag as it was.
  EXPECT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 0, 2, 0, 0, 0), -1);
  EXPECT_EQ(view.body->run_table_valid, 1);
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
}

TEST(MemImgTransfer, AlphaImageAndTransparentKey) {
  ColorLayout rgb{};
  MakeRgb24ColorLayout(&rgb);
  GraphImage img = MakeImage(rgb, 2, 1, {0xFF00FF, 0x123456});
  GraphImage alpha = MakeImage(rgb, 2, 1, {0x400000, 0xFF0000});
  MEMIMG view{};
  ASSERT_EQ(CreateMemImg(&view, 2, 1, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 1, 0, nullptr), 0);
  // The alpha image's red channel becomes each pixel's alpha byte, 0x40 and 0xFF, above the
  // colours.
  ASSERT_EQ(CopyGraphImageToMemImg(&img, &alpha, &view, 0, 0, 2, 1, 0, 0, 0), 0);
  uint32_t p[2];
  std::memcpy(p, view.pixels, 8);
  EXPECT_EQ(p[0], 0x40FF00FFu);
  EXPECT_EQ(p[1], 0xFF123456u);
  ReleaseMemImg(&view);
  // The 5-6-5 body with alpha keeps its key as a 5-6-5 code; the key still matches magenta.
  ASSERT_EQ(CreateMemImg(&view, 2, 1, -1, 0xFFF81F, MEMIMG_FORMAT_RGB565, 0, 1, 0, nullptr), 0);
  // The last argument turns the key on. The magenta pixel gets alpha 0 in bits 16 to 23 and the
  // other pixel gets 0xFF.
  ASSERT_EQ(CopyGraphImageToMemImg(&img, nullptr, &view, 0, 0, 2, 1, 0, 0, 1), 0);
  std::memcpy(p, view.pixels, 8);
  EXPECT_EQ(p[0] & 0xFF0000, 0u);
  EXPECT_EQ(p[1] & 0xFF0000, 0xFF0000u);
  ReleaseMemImg(&view);
  // Single-channel bodies take the red value as stored.
  ASSERT_EQ(CreateMemImg(&view, 2, 1, -1, 0, MEMIMG_FORMAT_MONO8, 0, 0, 0, nullptr), 0);
  // The alpha image's red bytes, 0x40 and 0xFF, land unchanged.
  ASSERT_EQ(CopyGraphImageToMemImg(&alpha, nullptr, &view, 0, 0, 2, 1, 0, 0, 0), 0);
  EXPECT_EQ(view.pixels[0], 0x40);
  EXPECT_EQ(view.pixels[1], 0xFF);
  ReleaseMemImg(&view);
  FreeGraphImage(&img);
  FreeGraphImage(&alpha);
}

}  // namespace
}  // namespace tervalo
