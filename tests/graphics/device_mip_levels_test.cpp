// device_mip_levels_test.cpp -- an image's own mip levels reach the device texture (also after a lost device),
// levels it lacks are made by halving, and a level that cannot be locked fails the transfer.
#include <string>
#include <vector>

#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_state.h"
#include "platform/d3d9/d3d9.h"
#include "support/file_bytes.h"
#include "tests/graphics/both_paths.h"
#include "tests/graphics/image_files.h"

namespace tervalo::testing {
namespace {

constexpr uint32_t kLevelColors[3] = {0xFF0000, 0x00FF00, 0x0000FF};  // red, green, blue

// An 8 x 8 X8R8G8B8 file (its format by number) with three levels, each one colour.
uint32_t FileLevelColor(unsigned level, int, int) { return kLevelColors[level]; }
bool WriteLevelsDds(const std::string& path) {
  test::DdsSpec dds;
  dds.flags |= 0x8 | 0x20000;  // pitch, mip count
  dds.caps = 0x401008;         // complex, mip map
  dds.width = dds.height = 8;
  dds.pitch = 32;
  dds.fourcc = 22;
  dds.mip_count = 3;
  for (int level = 0; level < 3; ++level) {
    for (int i = 0; i < (8 >> level) * (8 >> level); ++i) test::Put32(dds.data, kLevelColors[level]);
  }
  return WriteDdsFile(path, dds);
}

// An 8 x 8 DXT1 file with three levels: its blocks expand to level 0 only, so levels 1 and 2 come from halving.
// Each 4 x 4 block of level 0 holds its own pattern and the file's own further levels are white, so a level made
// from anything but level 0 halved shows.
struct Rgb5 {
  int red, green, blue;  // five bits a channel: 16 is about half
};
struct DxtBlock {
  Rgb5 color0, color1;
  uint32_t indices;  // two bits a pixel, row by row from the top left: 0 picks color0, 1 color1
};
constexpr Rgb5 kRed{16, 0, 0}, kGreen{0, 16, 0}, kBlue{0, 0, 16}, kBlack{0, 0, 0};
constexpr DxtBlock kBlocks[4] = {
    {kRed, kBlue, 0x44444444},     // top left: red and blue columns
    {kGreen, kBlack, 0x55005500},  // top right: green and black rows
    {kBlue, kBlue, 0},             // bottom left: blue
    {kRed, kGreen, 0x55005500},    // bottom right: red and green rows
};

uint16_t Code565(const Rgb5& c) { return static_cast<uint16_t>(c.red << 11 | c.green << 6 | c.blue); }

bool WriteDxtLevelsDds(const std::string& path) {
  test::DdsSpec dds;
  dds.flags |= 0x20000;
  dds.caps = 0x401008;
  dds.width = dds.height = 8;
  dds.fourcc = test::FourCc("DXT1");
  dds.mip_count = 3;
  for (const DxtBlock& block : kBlocks) {
    test::Put16(dds.data, Code565(block.color0));
    test::Put16(dds.data, Code565(block.color1));
    test::Put32(dds.data, block.indices);
  }
  for (int level = 1; level < 3; ++level) {  // a block each
    test::Put16(dds.data, 0xFFFF);
    test::Put16(dds.data, 0xFFFF);
    test::Put32(dds.data, 0);
  }
  return WriteDdsFile(path, dds);
}

// A colour as a texture of five bits a channel reads back.
uint32_t AsRead(const Rgb5& c) {
  auto widen = [](int v) { return static_cast<uint32_t>(v * 255 / 31); };
  return widen(c.red) << 16 | widen(c.green) << 8 | widen(c.blue);
}

// The file's level 0, and each further level halved from the one below: every 2 x 2 of a block holds two pixels
// of each of its colours, so each quadrant of a halved level is the block's two colours averaged.
uint32_t DxtLevelColor(unsigned level, int x, int y) {
  const int size = 8 >> level;
  const DxtBlock& b = kBlocks[(x >= size / 2 ? 1 : 0) + (y >= size / 2 ? 2 : 0)];
  if (level == 0) return AsRead((b.indices >> (2 * (4 * (y % 4) + x % 4)) & 3u) == 0 ? b.color0 : b.color1);
  return AsRead(Rgb5{(b.color0.red + b.color1.red) / 2, (b.color0.green + b.color1.green) / 2,
                     (b.color0.blue + b.color1.blue) / 2});
}

// The level's pixels as 0x00RRGGBB, from the texture's format: four bytes a pixel, R5G6B5 or A1R5G5B5.
std::vector<uint32_t> ReadLevel(platform::IDirect3DTexture9* texture, unsigned level) {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> colors;
  platform::D3DSURFACE_DESC desc{};
  if (!platform::ReadD3D9TextureLevel(texture, level, &bytes) || texture->GetLevelDesc(level, &desc) != 0) {
    return colors;
  }
  auto widen = [](uint32_t field, int bits) { return field * 255 / ((1u << bits) - 1); };
  bool wide = desc.Format == platform::D3DFMT_X8R8G8B8 || desc.Format == platform::D3DFMT_A8R8G8B8;
  int green_bits = desc.Format == platform::D3DFMT_R5G6B5 ? 6 : 5;
  for (size_t i = 0; i + (wide ? 4 : 2) <= bytes.size(); i += wide ? 4 : 2) {
    uint32_t p = bytes[i] | bytes[i + 1] << 8;
    if (wide) {
      colors.push_back(p | bytes[i + 2] << 16);
    } else {
      colors.push_back(widen((p >> (5 + green_bits)) & 0x1F, 5) << 16 |
                       widen((p >> 5) & ((1u << green_bits) - 1), green_bits) << 8 | widen(p & 0x1F, 5));
    }
  }
  return colors;
}

class DeviceMipLevelsTest : public BothPathsTest {
 protected:
  // Every pixel of every level holds the colour `color` gives for it.
  static void ExpectLevels(int graph, uint32_t (*color)(unsigned level, int x, int y), const char* when) {
    platform::IDirect3DTexture9* texture = GetGraphDeviceTexture(graph);
    ASSERT_NE(texture, nullptr) << when;
    ASSERT_EQ(texture->GetLevelCount(), 3u) << when;
    for (unsigned level = 0; level < 3; ++level) {
      std::vector<uint32_t> pixels = ReadLevel(texture, level);
      ASSERT_EQ(pixels.size(), static_cast<size_t>((8 >> level) * (8 >> level))) << when << ", level " << level;
      const int size = 8 >> level;
      for (size_t i = 0; i < pixels.size(); ++i) {
        const int x = static_cast<int>(i) % size, y = static_cast<int>(i) / size;
        ASSERT_EQ(pixels[i], color(level, x, y)) << when << ", level " << level << ", pixel " << x << "," << y;
      }
    }
  }

  // Drawn whole, at half and at quarter size with a filter that goes between levels.
  static void ExpectSampledLevels(int graph, const char* when) {
    ASSERT_EQ(SetTextureFilterMode(FILTER_MODE_ANISOTROPIC), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    ASSERT_EQ(BlitGraphStretched(10, 0, 14, 4, graph, 0), 0);
    ASSERT_EQ(BlitGraphStretched(20, 0, 22, 2, graph, 0), 0);
    ASSERT_EQ(PresentScreen(), 0);
    Frame f = LastFrame();
    const int xs[3] = {3, 11, 20};
    for (int level = 0; level < 3; ++level) {
      // The top bits of each channel: a 16-bit screen widens its channels in its own way.
      EXPECT_EQ(f.At(xs[level], 1) & 0xC0C0C0u, kLevelColors[level] & 0xC0C0C0u) << when << ", level " << level;
    }
    ASSERT_EQ(SetTextureFilterMode(FILTER_MODE_NEAREST), 0);
  }
};

TEST_F(DeviceMipLevelsTest, AFilesOwnLevelsReachTheTextureAndComeBackAfterALoss) {
  struct Case {
    const char* name;
    int bits;
    bool plain_device;  // no 9Ex device: managed textures, locked directly
  };
  const Case cases[] = {{"32-bit, staged", 32, false}, {"32-bit, managed", 32, true}, {"16-bit, staged", 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::D3D9TestSwitches switches;
    switches.no_ex = c.plain_device;
    platform::SetD3D9TestSwitches(switches);
    ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, c.bits, 32));
    std::string path = folder_ + "/levels.dds";
    ASSERT_TRUE(WriteLevelsDds(path));
    int graph = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(graph, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectLevels(graph, FileLevelColor, "loaded"));
    ASSERT_NO_FATAL_FAILURE(ExpectSampledLevels(graph, "loaded"));

    platform::LoseD3D9Devices();
    ASSERT_EQ(RecoverGraphicsDevice(), 0);
    ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectLevels(graph, FileLevelColor, "after the loss"));
    ASSERT_NO_FATAL_FAILURE(ExpectSampledLevels(graph, "after the loss"));
    platform::ResetD3D9TestSwitches();
  }
}

// Blocks expand to level 0 alone; the texture's further levels are level 0 halved, not copied from it nor taken
// from the file.
TEST_F(DeviceMipLevelsTest, LevelsAnImageLacksAreMadeByHalving) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  std::string path = folder_ + "/blocks.dds";
  ASSERT_TRUE(WriteDxtLevelsDds(path));
  int graph = ReadGraphFile(path.c_str(), 0);
  ASSERT_GE(graph, 0);
  ASSERT_NO_FATAL_FAILURE(ExpectLevels(graph, DxtLevelColor, "loaded"));
}

TEST_F(DeviceMipLevelsTest, ALevelThatCannotBeLockedFailsTheTransfer) {
  struct Case {
    const char* file;
    bool (*write)(const std::string& path);
  };
  const Case cases[] = {{"levels.dds", WriteLevelsDds}, {"blocks.dds", WriteDxtLevelsDds}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
    std::string path = folder_ + "/" + c.file;
    ASSERT_TRUE(c.write(path));
    const char* line = "ミップマップテクスチャのロックに失敗しました";
    ASSERT_FALSE(test_support::LogInHas(folder_, line));
    platform::D3D9TestSwitches switches;
    switches.lock_fails_from_level = 1;
    platform::SetD3D9TestSwitches(switches);
    EXPECT_EQ(ReadGraphFile(path.c_str(), 0), -1);
    platform::ResetD3D9TestSwitches();
    EXPECT_TRUE(test_support::LogInHas(folder_, line));
    EXPECT_GE(ReadGraphFile(path.c_str(), 0), 0) << "the same file with levels that lock";
  }
}

}  // namespace
}  // namespace tervalo::testing
