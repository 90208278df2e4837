// memimg_test.cpp -- software images: creation, pitch rule, views, copies, wipes, release and soft handles.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_state.h"
#include "engine/image/memimg.h"

namespace tervalo {
namespace {

struct PitchCase {
  int width, format, pitch, expected_pitch, expected_shift;
};

// With -1, the pitch is 2 bytes per 5-6-5 pixel, rounded up to a multiple of 16 bytes (20 becomes
// 32, 40 becomes 48, 8 becomes 16). A given pitch, even 0, is kept. pitch_shift holds a power of
// two where the table expects one and -1 elsewhere.
TEST(MemImg, PitchAndShift) {
  const PitchCase cases[] = {
      {10, MEMIMG_FORMAT_RGB565, -1, 32, 5}, {20, MEMIMG_FORMAT_RGB565, -1, 48, -1},
      {8, MEMIMG_FORMAT_RGB565, -1, 16, 4},  {4, MEMIMG_FORMAT_RGB565, -1, 16, -1},
      {5, MEMIMG_FORMAT_RGB565, -1, 16, 4},  {4, MEMIMG_FORMAT_RGB565, 64, 64, 6},
      {4, MEMIMG_FORMAT_RGB565, 48, 48, -1}, {4, MEMIMG_FORMAT_RGB565, 0, 0, -1},
  };
  for (const PitchCase& c : cases) {
    MEMIMG view{};
    ASSERT_EQ(CreateMemImg(&view, c.width, 2, c.pitch, 0, c.format, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(view.body->pitch, c.expected_pitch) << c.width << " " << c.pitch;
    EXPECT_EQ(view.body->pitch_shift, c.expected_shift) << c.width << " " << c.pitch;
    ReleaseMemImg(&view);
  }
}

TEST(MemImg, StandardLayouts) {
  // With these flags a 5-6-5 layout takes 4 bytes: the colour in the low 16 bits and an 8-bit
  // alpha in bits 16 to 23.
  const ColorLayout* l = GetMemImgColorLayout(MEMIMG_FORMAT_RGB565, 1, 0);
  EXPECT_EQ(l->bytes_per_pixel, 4);
  EXPECT_EQ(l->red_mask, 0xF800u);
  EXPECT_EQ(l->green_mask, 0x7E0u);
  EXPECT_EQ(l->blue_mask, 0x1Fu);
  EXPECT_EQ(l->alpha_mask, 0xFF0000u);
  // Asking again returns the same pointer, so layouts are shared tables rather than per-call
  // copies.
  EXPECT_EQ(GetMemImgColorLayout(MEMIMG_FORMAT_RGB565, 1, 0), l);
  // The palette flag wins over alpha at creation.
  MEMIMG view{};
  // Both the palette and alpha flags are set here. The body becomes 1 byte per pixel with no
  // alpha.
  ASSERT_EQ(CreateMemImg(&view, 4, 4, -1, 0, MEMIMG_FORMAT_RGB565, 1, 1, 0, nullptr), 0);
  EXPECT_EQ(view.body->layout->bytes_per_pixel, 1);
  EXPECT_EQ(view.body->alpha_flag, 0);
  EXPECT_EQ(view.body->layout->alpha_mask, 0u);
  ASSERT_NE(view.body->palette, nullptr);
  // palette_copy lies 1024 bytes past palette.
  EXPECT_EQ(static_cast<uint8_t*>(view.body->palette_copy) - static_cast<uint8_t*>(view.body->palette), 1024);
  ReleaseMemImg(&view);
  const ColorLayout* mono16 = GetMemImgColorLayout(MEMIMG_FORMAT_MONO16, 1, 1);
  EXPECT_EQ(mono16->bits_per_pixel, 16);
  EXPECT_EQ(mono16->alpha_mask, 0xFFFFu);
  EXPECT_EQ(mono16->spare_mask, 0u);
  // A format value with no layout yields nullptr.
  EXPECT_EQ(GetMemImgColorLayout(4, 0, 0), nullptr);
}

TEST(MemImg, CreateRefusesValidViewAndBadFormat) {
  int blocks = GetTrackedMemoryBlockCount();
  MEMIMG view{};
  ASSERT_EQ(CreateMemImg(&view, 4, 4, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 0, nullptr), 0);
  // A view that is already valid is not overwritten, so the second call fails.
  EXPECT_EQ(CreateMemImg(&view, 4, 4, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 0, nullptr), -1);
  ReleaseMemImg(&view);
  MEMIMG bad{};
  EXPECT_EQ(CreateMemImg(&bad, 4, 4, -1, 0, 7, 0, 0, 0, nullptr), -1);
  // 2^30 by 2^30 pixels cannot be made. The call fails and leaves bad invalid, with a null body
  // and no block behind.
  EXPECT_EQ(CreateMemImg(&bad, 1 << 30, 1 << 30, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 1, nullptr), -1);
  EXPECT_EQ(IsMemImgValid(&bad), 0);
  EXPECT_EQ(bad.body, nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(MemImg, ViewsShareTheBody) {
  int blocks = GetTrackedMemoryBlockCount();
  MEMIMG base{}, outer{}, inner{};
  ASSERT_EQ(CreateMemImg(&base, 40, 40, -1, 0, MEMIMG_FORMAT_RGB565, 0, 0, 0, nullptr), 0);
  // Views are windows: outer starts at (10, 20) of base, and inner at (2, 3) of outer.
  MakeMemImgView(&outer, &base, 10, 20, 20, 20);
  MakeMemImgView(&inner, &outer, 2, 3, 5, 5);
  ASSERT_TRUE(IsMemImgValid(&inner));
  // So inner starts at (12, 23) of base: 23 rows of pitch plus 12 pixels of 2 bytes.
  EXPECT_EQ(inner.pixels, base.pixels + 23 * base.body->pitch + 12 * 2);
  // Base and both views share one body, which is counted three times.
  EXPECT_EQ(base.body->reference_count, 3);
  // Exactly to the edge is accepted, one more is ignored.
  MEMIMG edge{}, beyond{};
  // 15 + 5 reaches exactly outer's width of 20. 15 + 6 = 21 passes it, so beyond stays invalid.
  MakeMemImgView(&edge, &outer, 15, 15, 5, 5);
  EXPECT_TRUE(IsMemImgValid(&edge));
  MakeMemImgView(&beyond, &outer, 15, 15, 6, 5);
  EXPECT_FALSE(IsMemImgValid(&beyond));
  ReleaseMemImg(&edge);
  // The base is released before its views. The body lives while any view still counts on it.
  ReleaseMemImg(&base);
  ReleaseMemImg(&outer);
  EXPECT_EQ(inner.body->reference_count, 1);
  inner.pixels[0] = 1;  // still alive
  ReleaseMemImg(&inner);
  // Release zeroes magic, which is what makes the second release below do nothing.
  EXPECT_EQ(inner.magic, 0);
  ReleaseMemImg(&inner);  // a released view is left alone
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(MemImg, CallerPixelsAreNotFreed) {
  int blocks = GetTrackedMemoryBlockCount();
  std::vector<uint32_t> pixels(16, 0);
  MEMIMG view{};
  // The pixels are caller-owned, with pitch 16 for four 4-byte pixels per row. The alpha and
  // run-table flags make the body allocate its own premultiplied copy and run table.
  ASSERT_EQ(CreateMemImg(&view, 4, 4, 16, 0, MEMIMG_FORMAT_XRGB8888, 0, 1, 1, pixels.data()), 0);
  EXPECT_NE(view.premultiplied_pixels, nullptr);
  EXPECT_NE(view.body->run_table_memory, nullptr);
  ReleaseMemImg(&view);
  // The count returns to its start, so release freed those two blocks while the vector stays the
  // caller's.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(MemImg, WipeAndCopy) {
  MEMIMG a{}, b{};
  ASSERT_EQ(CreateMemImg(&a, 4, 3, -1, 0, MEMIMG_FORMAT_RGB565, 0, 0, 0, nullptr), 0);
  ASSERT_EQ(CreateMemImg(&b, 4, 3, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 0, nullptr), 0);
  // In a 5-6-5 body only the low 16 bits of the colour are written, giving 0xFFFF.
  WipeMemImg(&a, nullptr, 0x1234FFFF);
  auto px16 = [&](int x, int y) { return reinterpret_cast<uint16_t*>(a.pixels + y * a.body->pitch)[x]; };
  EXPECT_EQ(px16(3, 2), 0xFFFF);
  RECT outside = {10, 10, 20, 20};
  // A rectangle wholly outside the image changes nothing.
  WipeMemImg(&a, &outside, 0);
  EXPECT_EQ(px16(3, 2), 0xFFFF);
  // Clipped to the image, this covers columns 0 and 1 of row 1. Right and bottom are exclusive, so
  // column 2 keeps 0xFFFF.
  RECT part = {-5, 1, 2, 2};
  WipeMemImg(&a, &part, 0x0000);
  EXPECT_EQ(px16(0, 1), 0);
  EXPECT_EQ(px16(1, 1), 0);
  EXPECT_EQ(px16(2, 1), 0xFFFF);
  WipeMemImg(&b, nullptr, 0);
  RECT one = {2, 0, 3, 1};
  // Copies a's pixel (2, 0), 5-6-5 white, to b at (1, 2).
  EXPECT_EQ(CopyMemImg(&b, &a, &one, 1, 2), 0);
  auto px32 = [&](int x, int y) { return reinterpret_cast<uint32_t*>(b.pixels + y * b.body->pitch)[x]; };
  // 5-bit 31 shifted left by 3 gives 0xF8, and 6-bit 63 shifted left by 2 gives 0xFC. The top byte
  // stays 0.
  EXPECT_EQ(px32(1, 2), 0x00F8FCF8u);  // the dedicated 5-6-5 to XRGB loop
  // The neighbouring pixel keeps the 0 from the wipe.
  EXPECT_EQ(px32(0, 2), 0u);
  ReleaseMemImg(&a);
  ReleaseMemImg(&b);
}

// A format is taken as given; -1 takes the screen's, as graphics reports its depth (16 before any is set).
TEST(MemImg, ScreenImageTakesAFormatOrTheScreens) {
  struct Case {
    int (*screen_bits)();
    int format;
    int result;
    int expected_format;
    int pitch;  // 8 pixels
  };
  // Captureless lambdas convert to the plain function pointers that SetScreenColorBitsSource
  // takes.
  int (*const screen32)() = [] { return 32; };
  int (*const screen16)() = [] { return 16; };
  const Case cases[] = {
      {screen32, MEMIMG_FORMAT_RGB565, 0, MEMIMG_FORMAT_RGB565, 16},
      {screen32, MEMIMG_FORMAT_XRGB8888, 0, MEMIMG_FORMAT_XRGB8888, 32},
      {screen32, -1, 0, MEMIMG_FORMAT_XRGB8888, 32},
      {screen16, -1, 0, MEMIMG_FORMAT_RGB565, 16},
      {screen16, MEMIMG_FORMAT_XRGB8888, 0, MEMIMG_FORMAT_XRGB8888, 32},
      {screen16, MEMIMG_FORMAT_MONO8, 0, MEMIMG_FORMAT_MONO8, 16},
      {nullptr, -1, 0, MEMIMG_FORMAT_RGB565, 16},
      {screen32, 16, -1, 0, 0},  // a depth is no format
      {screen32, -2, -1, 0, 0},
  };
  const int blocks = GetTrackedMemoryBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.screen_bits == screen32 ? ", 32-bit screen" : ""));
    SetScreenColorBitsSource(c.screen_bits);
    MEMIMG view{};
    // Any negative result counts as failure, so the table only needs -1 or 0.
    ASSERT_EQ(CreateScreenMemImg(&view, 8, 8, c.format) < 0 ? -1 : 0, c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(view.body->format, c.expected_format);
    EXPECT_EQ(view.body->pitch, c.pitch);
    ReleaseMemImg(&view);
  }
  // Restores the default source, so later tests see the 16-bit depth again.
  SetScreenColorBitsSource(nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(SoftImage, DeletionChecksTheHandle) {
  // A non-handle, a graph handle, and soft-image handles at indexes 8192 and 3 name no live
  // record. All are refused with -1.
  EXPECT_EQ(DeleteSoftImage(-1), -1);
  EXPECT_EQ(DeleteSoftImage(MakeHandleValue(HANDLE_KIND_GRAPH, 0, 0)), -1);
  EXPECT_EQ(DeleteSoftImage(MakeHandleValue(HANDLE_KIND_SOFT_IMAGE, 0, 8192)), -1);
  EXPECT_EQ(DeleteSoftImage(MakeHandleValue(HANDLE_KIND_SOFT_IMAGE, 0, 3)), -1);
  // With nothing stored, deleting all and terminating both succeed.
  EXPECT_EQ(DeleteAllSoftImages(), 0);
  EXPECT_EQ(TerminateSoftImages(), 0);
}

}  // namespace
}  // namespace tervalo

namespace tervalo {
namespace {

// A record is put into the global table by hand: check 7 at slot 5, one live image, and end_index
// one past that slot.
TEST(SoftImage, StaleCheckBitsAreRefused) {
  int blocks = GetTrackedMemoryBlockCount();
  ImageState& s = g_ImageState;
  auto* record = static_cast<SoftImageRecord*>(AllocTrackedMemoryZeroed(sizeof(SoftImageRecord), "", 0));
  record->check = 7;
  record->image.pixels = static_cast<uint8_t*>(AllocTrackedMemory(16, "", 0));
  s.soft_images.slots[5] = record;
  s.soft_images.live_count = 1;
  s.soft_images.end_index = 6;
  // Check 6 does not match the record's 7. The handle is refused and the slot keeps its record.
  EXPECT_EQ(DeleteSoftImage(MakeHandleValue(HANDLE_KIND_SOFT_IMAGE, 6, 5)), -1);
  EXPECT_EQ(s.soft_images.slots[5], record);
  // The matching check deletes the record. The slot empties, end_index falls to 0 because no lower
  // slot is used, and the block count confirms the record and its pixels were freed.
  EXPECT_EQ(DeleteSoftImage(MakeHandleValue(HANDLE_KIND_SOFT_IMAGE, 7, 5)), 0);
  EXPECT_EQ(s.soft_images.slots[5], nullptr);
  EXPECT_EQ(s.soft_images.end_index, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo
