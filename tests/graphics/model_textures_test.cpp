// model_textures_test.cpp -- model pictures: sizes fitted to the device, normal maps, the built-in textures.
#include <gtest/gtest.h>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/image/graph_image.h"
#include "engine/image/image_loader.h"
#include "tests/graphics/model_fixture.h"

namespace tervalo::testing {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Reads a pixel's red, green and blue; the last output is not asked for.
Rgb PixelOf(GraphImage* image, int x, int y) {
  Rgb c{};
  ReadGraphImagePixel(image, x, y, &c.r, &c.g, &c.b, nullptr);
  return c;
}

class ModelTextureTest : public ModelTest {
 protected:
  // Puts back the device limits SetMaxTexture changed, so later tests see the real device.
  void TearDown() override {
    g_DeviceRoom.device.max_texture_width = saved_width_;
    g_DeviceRoom.device.max_texture_height = saved_height_;
    ModelTest::TearDown();
  }
  void SetMaxTexture(int size) {
    g_DeviceRoom.device.max_texture_width = size;
    g_DeviceRoom.device.max_texture_height = size;
  }
  // Taken when the fixture object is built, before any test changes the limits.
  int saved_width_ = g_DeviceRoom.device.max_texture_width;
  int saved_height_ = g_DeviceRoom.device.max_texture_height;
};

TEST_F(ModelTextureTest, SidesGrowToAPowerOfTwoNoLargerThanHalfTheDevicesMaximum) {
  struct Case {
    int width, height, max_texture;
    int want_width, want_height;
  };
  // The limit is half the device maximum. Under 256, 100 × 60 grows to 128 × 64; under 128 the
  // limit of 64 caps the width. Under 64, a width of 5 grows to 8 while a height of 64 is cut to
  // the limit of 32.
  const Case cases[] = {
      {100, 60, 256, 128, 64}, {100, 60, 128, 64, 64}, {100, 60, 4096, 128, 64},
      {64, 32, 64, 64, 32},  // powers of two are left alone
      {5, 64, 64, 8, 32},
  };
  for (const Case& c : cases) {
    SetMaxTexture(c.max_texture);
    // Red is 2x and blue 3y, so the pixel at (3, 5) is (6, 0, 15) when the picture keeps its size.
    std::vector<uint8_t> file = MakeTgaFile(c.width, c.height, [](int x, int y) { return (x * 2) << 16 | y * 3; });
    GraphImage image{};
    GraphImage second{};
    ASSERT_EQ(LoadModelTextureImages(&image, &second, file.data(), static_cast<int>(file.size()), nullptr, 0, 0, 0.0f,
                                     0),
              0);
    EXPECT_EQ(image.width, c.want_width) << c.width << "x" << c.height << " max " << c.max_texture;
    EXPECT_EQ(image.height, c.want_height) << c.width << "x" << c.height << " max " << c.max_texture;
    // Without a second picture, its pixels stay null.
    EXPECT_EQ(second.pixels, nullptr);
    if (c.want_width == c.width && c.want_height == c.height) {
      EXPECT_EQ(PixelOf(&image, 3, 5), (Rgb{6, 0, 15}));
    }
    FreeGraphImage(&image);
  }

  // Only a second picture: the first is white of its size; both are turned with the rotate flag and fitted.
  SetMaxTexture(256);
  // The only white pixel is the top-left one, so where it lands shows the turn.
  std::vector<uint8_t> alpha = MakeTgaFile(64, 32, [](int x, int y) { return x == 0 && y == 0 ? 0xFFFFFFu : 0u; });
  GraphImage image{};
  GraphImage second{};
  ASSERT_EQ(LoadModelTextureImages(&image, &second, nullptr, 0, alpha.data(), static_cast<int>(alpha.size()), 0, 0.0f,
                                   1),
            0);
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(PixelOf(&image, x, y), (Rgb{255, 255, 255})) << x << "," << y;
  }
  EXPECT_EQ(PixelOf(&second, 63, 31), (Rgb{255, 255, 255}));  // the top-left corner, turned
  EXPECT_EQ(PixelOf(&second, 0, 0), (Rgb{0, 0, 0}));
  FreeGraphImage(&image);
  FreeGraphImage(&second);
  std::vector<uint8_t> wide = MakeTgaFile(100, 60, [](int, int) { return 0u; });
  // With the rotate flag 0, a lone second picture is fitted to 128 × 64 like any other, and the
  // white first picture takes that fitted size.
  ASSERT_EQ(LoadModelTextureImages(&image, &second, nullptr, 0, wide.data(), static_cast<int>(wide.size()), 0, 0.0f, 0),
            0);
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(second.width, 128);
  EXPECT_EQ(second.height, 64);
  FreeGraphImage(&image);
  FreeGraphImage(&second);
}

TEST_F(ModelTextureTest, HeightPicturesBecomeNormalMaps) {
  struct Case {
    const char* name;
    float scale;
    int heights[4];  // 2 x 2, row by row
    Rgb want[4];
  };
  const Case cases[] = {
      {"flat", 3.0f, {77, 77, 77, 77}, {{127, 127, 255}, {127, 127, 255}, {127, 127, 255}, {127, 127, 255}}},
      // Neighbours wrap at the edges: the slope at (1, 0) runs from 255 back to the 0 at (0, 0).
      {"sloped", 1.0f, {0, 255, 255, 0}, {{53, 53, 201}, {201, 201, 201}, {201, 201, 201}, {53, 53, 201}}},
      // A scale of 0 counts as 0.000001: the normal lies almost in the picture's plane.
      {"scale 0", 0.0f, {0, 255, 255, 0}, {{37, 37, 127}, {217, 217, 127}, {217, 217, 127}, {37, 37, 127}}},
  };
  for (const Case& c : cases) {
    // Height goes in the red byte; the green and blue bytes are the same in every pixel.
    std::vector<uint8_t> file = MakeTgaFile(2, 2, [&](int x, int y) { return c.heights[y * 2 + x] << 16 | 0x1234; });
    GraphImage image{};
    GraphImage second{};
    // The 1 asks for a normal map, built with the case's scale.
    ASSERT_EQ(LoadModelTextureImages(&image, &second, file.data(), static_cast<int>(file.size()), nullptr, 0, 1,
                                     c.scale, 0),
              0);
    // The expected 53 and 201 fit a unit normal with parts ∓1/√3 mapped by (n + 1) × 127.5 and
    // truncated: 0.423 × 127.5 ≈ 53.9 and 1.577 × 127.5 ≈ 201.1. With a near-zero scale the parts
    // are ∓1/√2, giving 37 and 217, with a depth of 127.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelOf(&image, i % 2, i / 2), c.want[i]) << c.name << " pixel " << i;
    FreeGraphImage(&image);
  }
  // A larger flat picture: (127, 127, 255) everywhere.
  std::vector<uint8_t> file = MakeTgaFile(64, 32, [](int, int) { return 0x808080u; });
  GraphImage image{};
  GraphImage second{};
  // Scale 2 on a flat picture still gives straight-up normals at every pixel, the wrapped edges
  // included.
  ASSERT_EQ(LoadModelTextureImages(&image, &second, file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 2.0f, 0),
            0);
  ASSERT_EQ(image.width, 64);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(PixelOf(&image, x, y), (Rgb{127, 127, 255})) << x << "," << y;
  }
  FreeGraphImage(&image);
}

TEST_F(ModelTextureTest, PicturesThatDoNotDecodeLeaveNothingBehind) {
  std::vector<uint8_t> good = MakeTgaFile(4, 4, [](int, int) { return 0x102030u; });
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 30);
  const uint8_t garbage[40] = {1, 2, 3};
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage image{};
  GraphImage second{};
  // No picture at all, garbage bytes, or a good first picture with a truncated second all fail.
  EXPECT_EQ(LoadModelTextureImages(&image, &second, nullptr, 0, nullptr, 0, 0, 0.0f, 0), -1);
  EXPECT_EQ(LoadModelTextureImages(&image, &second, garbage, sizeof garbage, nullptr, 0, 0, 0.0f, 0), -1);
  EXPECT_EQ(LoadModelTextureImages(&image, &second, good.data(), static_cast<int>(good.size()), truncated.data(),
                                   static_cast<int>(truncated.size()), 1, 1.0f, 0),
            -1);
  // A failure after the first picture decoded frees it too: neither output holds pixels and no
  // tracked block remains.
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(second.pixels, nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// The two built-in pictures are run-length TGAs with the 2.0 footer, decoded by the engine's own loader.
TEST_F(ModelTextureTest, BuiltInPicturesAreRunLengthTgasOfTheirPixels) {
  struct Case {
    const uint8_t* (*get)(int* size);
    int size, bits, descriptor, width, height;
    uint32_t (*argb)(int x);
  };
  // White is 32-bit, every byte 0xFF. The grey picture is 24-bit, with four bands 64 pixels wide
  // of 0, 0x555555, 0xAAAAAA and 0xFFFFFF.
  const Case cases[] = {
      {BuiltInWhiteTga, 84, 32, 0x08, 8, 8, [](int) { return 0xFFFFFFFFu; }},
      {BuiltInGreyStepsTga, 172, 24, 0x00, 256, 8, [](int x) { return (x / 64) * 0x555555u; }},
  };
  for (const Case& c : cases) {
    int size = 0;
    const uint8_t* tga = c.get(&size);
    ASSERT_EQ(size, c.size);
    EXPECT_EQ(tga[2], 10);  // run-length true colour
    EXPECT_EQ(tga[16], c.bits);
    EXPECT_EQ(tga[17], c.descriptor);
    // The last 18 bytes are the footer text, compared together with its terminating zero.
    EXPECT_EQ(std::memcmp(tga + size - 18, "TRUEVISION-XFILE.", 18), 0);
    GraphImage image{};
    // Each is decoded by the engine's loader and every pixel is compared as ARGB.
    ASSERT_EQ(LoadGraphImageFromMemory(nullptr, tga, size, 1, &image, 0), 0);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(ReadPixelAsArgb(&image, x, y), c.argb(x)) << x << "," << y;
    }
    FreeGraphImage(&image);
  }
}

// Drawn to the screen: the grey ramp, the built-in textures, a material's picture; all come back after a loss.
TEST_F(ModelTextureTest, TexturesAreFilledAndRefilledAfterALostDevice) {
  // A blank 256 × 8 graphic, filled below with the grey ramp.
  int ramp = CreateBlankGraph(256, 8, 0);
  ASSERT_GE(ramp, 0);
  // Transparency is switched on so the check after the fill shows filling the ramp leaves the
  // setting unchanged.
  SetTransferTransparencyFlag(1);
  int transparency = g_DrawState.transfer_transparency;
  EXPECT_EQ(FillGreyRampGraph(ramp), ramp);
  EXPECT_EQ(g_DrawState.transfer_transparency, transparency);

  std::vector<uint8_t> picture = MakeTgaFile(16, 16, [](int x, int y) { return (x * 16) << 16 | (y * 16) << 8 | 0x40; });
  ModelMaterialSpec material = MaterialOf(picture);
  ModelMeshSpec mesh{0, 0, 0, 0, 3, 3, nullptr, nullptr};
  int base = CreateModelBase(&mesh, 1, &material, 1, 1);
  ASSERT_GE(base, 0);
  int instance = CreateModelInstance(base);
  std::vector<uint8_t> own = MakeTgaFile(16, 16, [](int x, int) { return x < 8 ? 0xFF0000u : 0x00FF00u; });
  ASSERT_EQ(SetModelInstanceTexture(instance, 0, own.data(), static_cast<int>(own.size())), 0);
  const int* builtin = g_ModelSystemState.builtin_graphs;
  // The six graphics are drawn 20 rows apart: the ramp at 0, the built-ins at 20, 40 and 60, the
  // material at 80 and the instance's own picture at 100.
  int graphs[] = {ramp, builtin[0], builtin[1], builtin[2], BaseRecord(base)->materials[0].graph,
                  InstanceRecord(instance)->textures[0].graph};
  for (int graph : graphs) ASSERT_GE(graph, 0);

  auto draw = [&]() {
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(BlitGraph(0, i * 20, graphs[i], 0), 0);
    EXPECT_EQ(PresentScreen(), 0);
    return LastFrame();
  };
  Frame before = draw();
  for (int x = 0; x < 256; ++x) {
    // Rows 3, 43 and 63 fall inside the graphics drawn at 0, 40 and 60.
    ASSERT_EQ(before.At(x, 3), x * 0x010101u) << x;                         // the smooth ramp
    ASSERT_EQ(before.At(x, 43), (x / 64) * 0x555555u) << x;                 // the four steps
    ASSERT_EQ(before.At(x, 63), x * 0x010101u) << x;                        // the built-in ramp
  }
  EXPECT_EQ(before.At(7, 27), 0xFFFFFFu);                                   // white
  // Pixel (5, 9) of the material, at screen row 89, keeps red 5 × 16 and green 9 × 16.
  EXPECT_EQ(before.At(5, 80 + 9), (5 * 16u) << 16 | (9 * 16u) << 8 | 0x40);  // the material
  // The instance's own picture splits at x = 8: red before, green from there on.
  EXPECT_EQ(before.At(7, 100), 0xFF0000u);                                  // the instance's own
  EXPECT_EQ(before.At(8, 100), 0x00FF00u);

  platform::LoseD3D9Devices();
  EXPECT_EQ(PresentScreen(), -1);
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  // Recovery brings back the built-in and model textures; only the test's own ramp has to be
  // filled again here.
  EXPECT_EQ(FillGreyRampGraph(ramp), ramp);  // our own graphic: nobody else refills it
  Frame after = draw();
  // Every pixel must match the frame drawn before the loss.
  FrameDifference d = Compare(before, after);
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y;

  // A rebuild for a new screen mode refills them too, without the reload callback.
  ASSERT_EQ(RebuildGraphicsDevice(1, -1, -1, -1, -1), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  EXPECT_EQ(FillGreyRampGraph(ramp), ramp);
  after = draw();
  d = Compare(before, after);
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y;
  // Restores the transparency flag switched on at the start.
  SetTransferTransparencyFlag(0);
}

}  // namespace
}  // namespace tervalo::testing
