// graph_image_test.cpp -- single pixels and whole-image operations of GraphImage records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/image/graph_image.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

// A GraphImage of the given layout whose pixels are the given integers, row by row, pitch rounded to 4.
struct TestImage {
  // Zero-initialised before CreateGraphImageLike fills it; the destructor hands it back through
  // FreeGraphImage, so each TestImage must be the only owner of its pixels.
  GraphImage image{};
  // Only the layout of the model matters here; width and height come from the arguments. Pixels
  // are placed row-major, so index i goes to (i % width, i / width): for width 3, index 4 lands at
  // (1, 1).
  TestImage(const ColorLayout& layout, int width, int height, const std::vector<uint32_t>& pixels = {}) {
    GraphImage model{};
    model.layout = layout;
    EXPECT_EQ(CreateGraphImageLike(width, height, &model, &image), 0);
    // Clearing pitch * height bytes makes row padding and any pixel not given in the list read
    // back as 0, which the All() comparisons rely on.
    std::memset(image.pixels, 0, static_cast<size_t>(image.pitch) * height);
    for (size_t i = 0; i < pixels.size(); ++i) Set(static_cast<int>(i) % width, static_cast<int>(i) / width, pixels[i]);
  }
  ~TestImage() { FreeGraphImage(&image); }
  // Address from pitch and bytes per pixel, with no bounds check: for a 3 x 2 Rgb24 image (pitch
  // 12), At(2, 1) is 12 + 2 * 3 = 18 bytes in.
  uint8_t* At(int x, int y) const { return image.pixels + y * image.pitch + x * image.layout.bytes_per_pixel; }
  // Copies the first bytes_per_pixel bytes of v's storage, which are its low bytes on a
  // little-endian host, so Set(x, y, 0x112233) stores one 24-bit pixel.
  void Set(int x, int y, uint32_t v) const { std::memcpy(At(x, y), &v, image.layout.bytes_per_pixel); }
  // Starting from 0 keeps the bytes above bytes_per_pixel clear, so a 24-bit pixel comes back as a
  // value below 0x1000000.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), image.layout.bytes_per_pixel);
    return v;
  }
  // Visits pixels row-major and skips the pitch padding, matching the order of the constructor's
  // pixel list.
  std::vector<uint32_t> All() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) out.push_back(Get(x, y));
    return out;
  }
};

using test::LayoutFromMasks;
// Each helper fills a zeroed ColorLayout through the engine's maker and returns it by value, so
// tests can change a copy freely.
ColorLayout Argb() { ColorLayout l{}; MakeArgb8ColorLayout(&l); return l; }
ColorLayout Xrgb() { ColorLayout l{}; MakeXrgb8ColorLayout(&l); return l; }
ColorLayout Rgb24() { ColorLayout l{}; MakeRgb24ColorLayout(&l); return l; }
ColorLayout Palette() { ColorLayout l{}; MakePaletteColorLayout(&l); return l; }

TEST(GraphImagePixel, ReadAsArgb) {
  // All-ones RGB565 expands by shifting alone: red and blue 31 << 3 = 0xF8, green 63 << 2 = 0xFC,
  // and alpha stays 0 because the layout has no alpha mask.
  TestImage rgb565(LayoutFromMasks(16, 0xF800, 0x7E0, 0x1F, 0), 1, 1, {0xFFFF});
  EXPECT_EQ(ReadPixelAsArgb(&rgb565.image, 0, 0), 0x00F8FCF8u);
  ColorLayout pal = Palette();
  // The entry's first three fields come out as blue, green and red, so this entry reads back as
  // red 0x10, green 0x20, blue 0x30.
  pal.palette[4] = PaletteEntry{0x30, 0x20, 0x10, 0};
  TestImage indexed(pal, 1, 1, {4});
  EXPECT_EQ(ReadPixelAsArgb(&indexed.image, 0, 0), 0x00102030u);
  TestImage argb(Argb(), 1, 1, {0x80102030});
  EXPECT_EQ(ReadPixelAsArgb(&argb.image, 0, 0), 0x80102030u);
  GraphImage empty{};
  // A record with no pixels reads as 0 instead of failing.
  EXPECT_EQ(ReadPixelAsArgb(&empty, 0, 0), 0u);
}

TEST(GraphImagePixel, WriteAndReadWithBounds) {
  TestImage img(Rgb24(), 3, 2);
  EXPECT_EQ(WriteGraphImagePixel(&img.image, 2, 1, 0x11, 0x22, 0x33, 0), 0);
  // The 24-bit value has red in its top byte, so in memory the bytes run blue, green, red.
  EXPECT_EQ(img.Get(2, 1), 0x112233u);
  // x equal to the width, a negative x and y equal to the height are all refused with -1.
  EXPECT_EQ(WriteGraphImagePixel(&img.image, 3, 0, 1, 1, 1, 1), -1);
  EXPECT_EQ(WriteGraphImagePixel(&img.image, -1, 0, 1, 1, 1, 1), -1);
  EXPECT_EQ(WriteGraphImagePixel(&img.image, 0, 2, 1, 1, 1, 1), -1);
  // Alpha starts at 5 to show that reading a layout without alpha overwrites it with 0.
  int r = 0, g = 0, b = 0, a = 5;
  EXPECT_EQ(ReadGraphImagePixel(&img.image, 2, 1, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);
  EXPECT_EQ(a, 0);
  ColorLayout pal = Palette();
  pal.palette[9] = PaletteEntry{3, 2, 1, 77};
  TestImage indexed(pal, 1, 1, {9});
  EXPECT_EQ(ReadGraphImagePixel(&indexed.image, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(a, 77);
  // Writing a colour into a palette image still reports success but leaves the stored index as it
  // was.
  EXPECT_EQ(WriteGraphImagePixel(&indexed.image, 0, 0, 1, 2, 3, 0), 0);
  EXPECT_EQ(indexed.Get(0, 0), 9u);
}

TEST(GraphImage, CreateFreeAndZero) {
  // The tracked block count taken here must be the same after every create and free below.
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img{};
  ASSERT_EQ(CreateXrgb8GraphImage(3, 2, &img), 0);
  EXPECT_EQ(img.pitch, 12);
  EXPECT_EQ(img.layout.spare_mask, 0xFF000000u);
  FreeGraphImage(&img);
  // After FreeGraphImage the record is all zeros, and freeing that zeroed record again is
  // accepted.
  GraphImage zero{};
  EXPECT_EQ(std::memcmp(&img, &zero, sizeof img), 0);
  FreeGraphImage(&img);
  GraphImage model{};
  model.layout = Rgb24();
  ASSERT_EQ(CreateGraphImageLike(3, 2, &model, &img), 0);
  EXPECT_EQ(img.pitch, 12);
  FreeGraphImage(&img);
  // Writing into the freed record's palette shows that CreateArgb8GraphImage sets the layout
  // without clearing the palette.
  img.layout.palette[3].red = 9;
  ASSERT_EQ(CreateArgb8GraphImage(3, 2, &img), 0);
  EXPECT_EQ(img.pitch, 12);
  EXPECT_EQ(img.layout.palette[3].red, 9);  // the palette is left as it was
  FreeGraphImage(&img);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);

  TestImage t(Argb(), 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The 5 x 5 rectangle is clipped to the 2 x 2 part inside the image, so only indices 4, 5, 7 and
  // 8 are cleared.
  ZeroGraphImageRect(&t.image, 1, 1, 5, 5);
  EXPECT_EQ(t.All(), (std::vector<uint32_t>{1, 2, 3, 4, 0, 0, 7, 0, 0}));
}

TEST(GraphImage, MirrorAndRotate) {
  TestImage row(Rgb24(), 3, 1, {0xA, 0xB, 0xC});
  EXPECT_EQ(MirrorGraphImage(&row.image), 0);
  EXPECT_EQ(row.All(), (std::vector<uint32_t>{0xC, 0xB, 0xA}));
  TestImage sq(Argb(), 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // A half-turn reverses the whole pixel order; on the odd 3 x 3 image the centre pixel 5 stays in
  // place.
  EXPECT_EQ(RotateGraphImage180(&sq.image), 0);
  EXPECT_EQ(sq.All(), (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  TestImage even(Palette(), 2, 2, {1, 2, 3, 4});
  RotateGraphImage180(&even.image);
  EXPECT_EQ(even.All(), (std::vector<uint32_t>{4, 3, 2, 1}));
  GraphImage empty{};
  // A height without pixels is refused rather than walked.
  empty.height = 5;
  EXPECT_EQ(MirrorGraphImage(&empty), -1);
  sq.image.layout.block_compression = BLOCK_COMPRESSION_DXT1;
  EXPECT_EQ(RotateGraphImage180(&sq.image), -1);
  sq.image.layout.block_compression = 0;
}

TEST(GraphImage, ShrinkByHalf) {
  ColorLayout argb = Argb();
  TestImage src(argb, 2, 2, {0xFF000000, 0x00000000, 0xFF0000FF, 0x000000FF});
  TestImage dst(argb, 1, 1);
  // The arguments after the two pitches are positions, and the last two are the source region's
  // size. Each output channel is the floor of its 2 x 2 average, so alpha (255 + 0 + 255 + 0) / 4
  // = 127.
  EXPECT_EQ(ShrinkPixelsByHalf(&argb, dst.image.pixels, dst.image.pitch, src.image.pixels, src.image.pitch, 0, 0, 0,
                               0, 2, 2),
            0);
  EXPECT_EQ(dst.Get(0, 0), 0x7F00007Fu);  // (255 + 0 + 255 + 0) / 4 = 127; blue (0 + 0 + 255 + 255) / 4
  ColorLayout xrgb = Xrgb();
  // The averages are (0x10 + 0x30) / 2 = 0x20, 0x30 and 0x40, and the spare byte is not averaged.
  TestImage xs(xrgb, 2, 1, {0xFF102030, 0xFF304050});
  EXPECT_EQ(ShrinkPixelsByHalf(&xrgb, dst.image.pixels, dst.image.pitch, xs.image.pixels, xs.image.pitch, 0, 0, 0, 0,
                               2, 1),
            0);
  EXPECT_EQ(dst.Get(0, 0), 0x00203040u);  // spare bits come out 0
  EXPECT_EQ(ShrinkPixelsByHalf(&xrgb, dst.image.pixels, dst.image.pitch, xs.image.pixels, xs.image.pitch, 0, 0, 0, 0,
                               3, 2),
            -1);
  // A 1 x 1 region starting at source x 1 is not averaged, so even its spare 0xFF byte survives.
  EXPECT_EQ(ShrinkPixelsByHalf(&xrgb, dst.image.pixels, dst.image.pitch, xs.image.pixels, xs.image.pitch, 0, 0, 1, 0,
                               1, 1),
            0);
  EXPECT_EQ(dst.Get(0, 0), 0xFF304050u);  // one pixel is copied unchanged
}

TEST(GraphImage, DibFromImage) {
  int blocks = GetTrackedMemoryBlockCount();
  BITMAPINFO info;
  uint8_t* bits = nullptr;
  GraphImage img{};
  img.layout = Palette();
  img.width = 6;
  img.height = 2;
  // A pitch of 8 already meets the DIB's 4-byte row alignment, so the DIB points at the image's
  // own pixels and the call returns 0.
  img.pitch = 8;
  std::vector<uint8_t> pixels(16, 3);
  img.pixels = pixels.data();
  EXPECT_EQ(MakeDibFromGraphImage(&img, &info, &bits, 0, 0), 0);
  EXPECT_EQ(bits, pixels.data());
  // A negative height marks the DIB as top-down, matching the image's row order.
  EXPECT_EQ(info.bmiHeader.biHeight, -2);
  EXPECT_EQ(info.bmiHeader.biBitCount, 8);
  img.width = 5;
  img.pitch = 5;
  // Rows of 5 bytes need padding to 8, so a new buffer is made (return 1) and the caller frees it.
  // bits[8] is the first pixel of row 1.
  EXPECT_EQ(MakeDibFromGraphImage(&img, &info, &bits, 0, 0), 1);
  EXPECT_EQ(bits[8], 3);
  FreeTrackedMemory(bits);
  // Any other layout becomes 24-bit through the conversion.
  img.layout = LayoutFromMasks(16, 0xF800, 0x7E0, 0x1F, 0);
  img.width = 1;
  img.height = 1;
  img.pitch = 2;
  uint16_t white = 0xFFFF;
  img.pixels = reinterpret_cast<uint8_t*>(&white);
  EXPECT_EQ(MakeDibFromGraphImage(&img, &info, &bits, 0, 0), 1);
  EXPECT_EQ(info.bmiHeader.biBitCount, 24);
  // The 24-bit DIB stores blue, green, red, so bits[0] is blue 0xF8, bits[1] green 0xFC and
  // bits[2] red 0xF8.
  EXPECT_EQ(bits[0] | bits[1] << 8 | bits[2] << 16, 0xF8FCF8);  // the dedicated loop shifts
  FreeTrackedMemory(bits);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(GraphImage, CopyRectClips) {
  std::vector<uint32_t> values(20);
  for (int i = 0; i < 20; ++i) values[i] = 100 + i;
  TestImage src(Argb(), 20, 1, values);
  TestImage dst(Argb(), 20, 1);
  // The source run from x -2 to 7 is clipped to 0..7, and the destination start moves by the same
  // 2 to x 7, so 100..107 land in 7..14.
  EXPECT_EQ(CopyGraphImageRect(-2, 0, 10, 1, 5, 0, &src.image, &dst.image), 0);
  std::vector<uint32_t> got = dst.All();
  EXPECT_EQ(got[6], 0u);
  EXPECT_EQ(got[7], 100u);
  EXPECT_EQ(got[14], 107u);
  EXPECT_EQ(got[15], 0u);
  // A source rectangle wholly outside the image copies nothing and still returns 0.
  EXPECT_EQ(CopyGraphImageRect(30, 0, 5, 1, 0, 0, &src.image, &dst.image), 0);
  EXPECT_EQ(dst.All(), got);
}

TEST(GraphImage, ScaleRect) {
  TestImage src(Argb(), 2, 1, {0xFF000010, 0xFF000020});
  TestImage dst(Argb(), 4, 1);
  // With the last argument 0, each source pixel is repeated: destination x 0 and 1 take source 0,
  // and x 2 and 3 take source 1.
  EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 1, &src.image, 0, 0, 4, 1, &dst.image, 0), 0);
  EXPECT_EQ(dst.All(), (std::vector<uint32_t>{0xFF000010, 0xFF000010, 0xFF000020, 0xFF000020}));
  // A zero source width and a destination width beyond the 4-pixel destination are both refused.
  EXPECT_EQ(ScaleGraphImageRect(0, 0, 0, 1, &src.image, 0, 0, 4, 1, &dst.image, 0), -1);
  EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 1, &src.image, 0, 0, 5, 1, &dst.image, 0), -1);
  TestImage white(Argb(), 2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  TestImage big(Argb(), 4, 4);
  // With the last argument 1, filtered white comes out 0xFE in every channel.
  EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 2, &white.image, 0, 0, 4, 4, &big.image, 1), 0);
  EXPECT_EQ(big.Get(0, 0), 0xFEFEFEFEu);  // the weights sum to a little under one
  EXPECT_EQ(big.Get(2, 2), 0xFEFEFEFEu);
  // Equal sizes copy exactly.
  TestImage same(Argb(), 2, 1);
  EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 1, &src.image, 0, 0, 2, 1, &same.image, 1), 0);
  EXPECT_EQ(same.All(), src.All());
}

}  // namespace
}  // namespace tervalo
