// graph_file_test.cpp -- graphics loaded from PNG, BMP and JPEG files, drawn and presented, checked exactly.
#include <unistd.h>

#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/test_scene.h"

namespace tervalo::testing {
namespace {

class GraphFileTest : public GraphicsTest {
 protected:
  // Removes the three files the scene helpers write into folder_ before the base fixture tears
  // down; unlink on a file a test never wrote fails and is ignored, so every test can share this
  // teardown.
  void TearDown() override {
    for (const char* name : {"/sprite.png", "/sheet.bmp", "/photo.jpg"}) unlink((folder_ + name).c_str());
    GraphicsTest::TearDown();
  }
};

// Splits an 0xRRGGBB value into its three bytes and packs them with Rgb565, so a generator colour
// can be compared with a 16-bit screen pixel; for example, 0xFF0000 becomes Rgb565(255, 0, 0).
uint16_t As565(uint32_t c) { return Rgb565((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// DrawScene loads the sprite, sheet and photo from files and draws them at fixed places; each
// check rebuilds the expected pixel from the generator colour. Pixels equal to kSceneKey must show
// the background wherever transparency is used, and only the copy at x 2 keeps them.
TEST_F(GraphFileTest, SceneFromFilesDrawsExactly) {
  SceneHandles h;
  ASSERT_NO_FATAL_FAILURE(DrawScene(folder_, &h));
  // The colour expected wherever a keyed pixel lets the cleared screen through, kept in the same
  // 565 form as ScreenPixel.
  uint16_t background = As565(0x285078);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t c = SpriteColor(x, y);
      uint16_t keyed = c == kSceneKey ? background : As565(c);
      EXPECT_EQ(ScreenPixel(2 + x, 2 + y), As565(c)) << "opaque " << x << "," << y;
      EXPECT_EQ(ScreenPixel(12 + x, 2 + y), keyed) << "keyed " << x << "," << y;
      // The mirrored copy at x 48 reads source column 7 - x, so screen column 48 shows sprite
      // column 7.
      uint32_t mirrored = SpriteColor(7 - x, y);
      EXPECT_EQ(ScreenPixel(48 + x, 2 + y), mirrored == kSceneKey ? background : As565(mirrored)) << "mirrored";
      uint32_t s = SheetColor(x, y);
      EXPECT_EQ(ScreenPixel(2 + x, 20 + y), s == kSceneKey ? background : As565(s)) << "piece 0";
      uint32_t t = SheetColor(8 + x, y);
      EXPECT_EQ(ScreenPixel(12 + x, 20 + y), t == kSceneKey ? background : As565(t)) << "piece 1";
      EXPECT_EQ(ScreenPixel(22 + x, 20 + y), As565(PhotoColor(x, y))) << "photo " << x;
    }
    // The part at (22, 2) is only the sprite's right half, source columns 4 to 7, so it is 4 wide.
    // Columns 20 and 21, between the keyed sprite ending at 19 and the part, must still be
    // background.
    for (int x = 0; x < 4; ++x) {
      if (x < 2) {
        EXPECT_EQ(ScreenPixel(20 + x, 2 + y), background) << "left of the part";
      }
      uint32_t p = SpriteColor(4 + x, y);
      EXPECT_EQ(ScreenPixel(22 + x, 2 + y), p == kSceneKey ? background : As565(p)) << "the part";
    }
  }
  // The 16 x 16 block at (30, 2) is the sprite stretched x2: screen offset (x, y) samples source
  // (x / 2, y / 2), so offset (5, 3) reads sprite pixel (2, 1).
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t c = SpriteColor(x / 2, y / 2);
      EXPECT_EQ(ScreenPixel(30 + x, 2 + y), c == kSceneKey ? background : As565(c)) << "stretched";
    }
  // The 16 x 8 block at (40, 30) must be a pixel-for-pixel copy of the block at (2, 2).
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(ScreenPixel(40 + x, 30 + y), ScreenPixel(2 + x, 2 + y)) << "capture";
  // 0xFFE0 is full red and full green in 565, which is yellow. (1, 30) and (20, 39) are expected
  // yellow, while (2, 31), just inside them, must stay background.
  EXPECT_EQ(ScreenPixel(1, 30), 0xFFE0);
  EXPECT_EQ(ScreenPixel(20, 39), 0xFFE0);
  EXPECT_EQ(ScreenPixel(2, 31), background);

  // The present shows this frame.
  platform::WindowPicture picture = platform::GetLastPresentedPicture();
  ASSERT_EQ(picture.width, kScreenWidth);
  // Describes a top-down (height -1) 16-bit bitfields layout with the 565 masks, so
  // WidenToXrgb8888 widens each screen pixel the way the presented picture must hold it. ASSERT
  // stops at the first mismatch instead of reporting every pixel.
  platform::BITMAPINFO info = platform::MakeBitfieldsInfo(1, -1, 16, 0xF800, 0x07E0, 0x001F);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      ASSERT_EQ(picture.pixels[y * kScreenWidth + x], platform::WidenToXrgb8888(ScreenPixel(x, y), &info));

  // Every graphic made from a file knows its full path.
  GraphRecord* sprite = LookupGraphRecord(h.sprite);
  // Only a graphic made from a file has a source name, and it must hold folder_ joined with the
  // file name, not just the bare name.
  ASSERT_NE(sprite->source_name, nullptr);
  EXPECT_EQ(std::string(sprite->source_name->path), folder_ + "/sprite.png");
}

// Reads a whole file in 4096-byte chunks in binary mode, so CR LF pairs survive for the log
// checks. A file that cannot be opened gives an empty string, so a later find() fails its
// expectation instead of crashing.
std::string ReadText(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// BlitGraphFile loads, draws and releases in one call, so live_count must come back unchanged.
// Drawn at (3, 4), screen (10, 11) is sprite pixel (7, 7), where transparency flag 0 lets the key
// colour itself show.
TEST_F(GraphFileTest, FileDrawnOnceLeavesNoHandle) {
  std::string png = folder_ + "/sprite.png";
  ASSERT_TRUE(WritePngFile(png, 8, 8, SpriteColor));
  int live = g_GraphTable.live_count;
  ASSERT_EQ(BlitGraphFile(3, 4, png.c_str(), 0), 0);
  EXPECT_EQ(g_GraphTable.live_count, live);
  EXPECT_EQ(ScreenPixel(3, 4), As565(0xFF0000));
  EXPECT_EQ(ScreenPixel(10, 11), As565(kSceneKey)) << "drawn without transparency, the key colour shows";
}

// Black for columns 0 to 3 and white for 4 to 7; written as the sprite's alpha companion file,
// black marks a pixel clear.
uint32_t AlphaColor(int x, int) { return x < 4 ? 0x000000u : 0xFFFFFFu; }

TEST_F(GraphFileTest, AlphaFileCutsOutWhatItMarksClear) {
  std::string png = folder_ + "/sprite.png";
  std::string alpha = folder_ + "/sprite_a.png";
  ASSERT_TRUE(WritePngFile(png, 8, 8, SpriteColor));
  ASSERT_TRUE(WritePngFile(alpha, 8, 8, AlphaColor));
  // The load is expected to pick up sprite_a.png beside sprite.png and set request.alpha to 1. The
  // alpha file is unlinked at once because it is only read while loading.
  int graph = ReadGraphFile(png.c_str(), 0);
  unlink(alpha.c_str());
  ASSERT_GE(graph, 0);
  EXPECT_EQ(LookupGraphRecord(graph)->store->request.alpha, 1);
  uint16_t background = PackScreenColor(40, 80, 120);
  ASSERT_EQ(DrawFilledRect(0, 0, kScreenWidth, kScreenHeight, background), 0);
  ASSERT_EQ(BlitGraph(2, 2, graph, 1), 0);
  // (2, 2) is sprite column 0, where the alpha file is black, so the background shows. (6, 2) is
  // column 4, where it is white, so the sprite's own green shows.
  EXPECT_EQ(ScreenPixel(2, 2), background) << "alpha 0";
  EXPECT_EQ(ScreenPixel(6, 2), As565(0x00FF00)) << "alpha 255";
}

TEST_F(GraphFileTest, PixelsReplacedFromAFileHeldInMemory) {
  std::string png = folder_ + "/sprite.png";
  ASSERT_TRUE(WritePngFile(png, 8, 8, SpriteColor));
  std::string bytes = ReadText(png);
  int graph = CreateBlankGraph(8, 8, 0);
  // Decodes the PNG bytes held in memory into an existing 8 x 8 blank graphic, replacing its
  // pixels.
  ASSERT_EQ(ReplaceGraphPixelsFromMemory(bytes.data(), static_cast<int>(bytes.size()), graph, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
  EXPECT_EQ(ScreenPixel(0, 0), As565(0xFF0000));
  EXPECT_EQ(ScreenPixel(0, 7), As565(0x0000FF));
  int small = CreateBlankGraph(4, 4, 0);
  // A 4 x 4 target smaller than the decoded image is refused with -1, and so are four bytes that
  // are no image at all.
  EXPECT_EQ(ReplaceGraphPixelsFromMemory(bytes.data(), static_cast<int>(bytes.size()), small, nullptr, 0, 0, 0), -1);
  EXPECT_EQ(ReplaceGraphPixelsFromMemory("junk", 4, graph, nullptr, 0, 0, 0), -1);
}

TEST_F(GraphFileTest, MissingAndUnreadableFiles) {
  // A missing file returns -1 and must leave a log line naming its full path; the divided read of
  // the same path also fails.
  EXPECT_EQ(ReadGraphFile((folder_ + "/missing.png").c_str(), 0), -1);
  std::string expected = "グラフィックファイル " + folder_ + "/missing.png がありません";
  EXPECT_NE(ReadText(folder_ + "/Log.txt").find(expected), std::string::npos);
  int handles[2] = {-1, -1};
  EXPECT_EQ(ReadDividedGraphFile((folder_ + "/missing.png").c_str(), 2, 2, 1, 4, 4, handles, 0), -1);
  std::string junk = folder_ + "/sprite.png";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not an image at all", f);
  std::fclose(f);
  // A file that exists but holds text must fail to load without leaving an allocated handle
  // behind.
  int live = g_GraphTable.live_count;
  EXPECT_EQ(ReadGraphFile(junk.c_str(), 0), -1);
  EXPECT_EQ(g_GraphTable.live_count, live) << "no handle is left behind";
  EXPECT_EQ(BlitGraphFile(0, 0, junk.c_str(), 0), -1);
}

// A file that is neither an image nor a movie is reported by the movie layer or, without one, by graphics; the
// text ends in a line feed of its own, and the formatted writer adds one.
TEST_F(GraphFileTest, AFileNeitherImageNorMovieIsReportedByEitherLayer) {
  std::string junk = folder_ + "/sprite.png";
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not an image at all", f);
  std::fclose(f);
  EXPECT_EQ(ReadGraphFile(junk.c_str(), 0), -1);
  // The first failed load went through the installed movie layer. Clearing the hooks makes
  // graphics report the second one itself, and restoring them keeps later tests unaffected.
  const MovieGraphHooks movie_layer = GetMovieGraphHooks();
  SetMovieGraphHooks(MovieGraphHooks{});
  EXPECT_EQ(ReadGraphFile(junk.c_str(), 0), -1);
  SetMovieGraphHooks(movie_layer);

  const std::string log = ReadText(folder_ + "/Log.txt");
  // Each report is this line, with the text's own CR LF plus the one the formatted writer adds.
  // Searching again past the first match proves both layers wrote it.
  const std::string line = "右記のグラフィックファイルのロードに失敗しました：" + junk + " \r\n\r\n";
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + line.size()), std::string::npos) << "both reports";
}

// Block-compressed DDS graphics draw the pixels their blocks decode to (the blocks are expanded before
// they reach the software store), whatever the block kind.
TEST_F(GraphFileTest, DxtGraphicsDrawTheirDecodedPixels) {
  // Two 4 x 4 blocks side by side: colour endpoints and index patterns that differ in every block, and an
  // opaque alpha part (any alpha, drawn opaque, gives the colour alone).
  const test::Bytes dxt1_blocks = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xE4,   // red to blue
                                   0xE0, 0x07, 0xFF, 0xFF, 0x00, 0x55, 0xAA, 0xFF};  // green to white
  const test::Bytes explicit_alpha(8, 0xFF);
  const test::Bytes interpolated_alpha = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* kind;
    const test::Bytes* alpha;  // null: DXT1 has none
  };
  const Case cases[] = {{"DXT1", nullptr}, {"DXT3", &explicit_alpha}, {"DXT5", &interpolated_alpha}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    test::DdsSpec dds;
    dds.fourcc = test::FourCc(c.kind);
    dds.width = 8;
    dds.height = 4;
    // The picture is 8 x 4, so it is two 4 x 4 blocks side by side. Each block is its alpha part,
    // if the kind has one, followed by its 8 colour bytes.
    for (int block = 0; block < 2; ++block) {
      if (c.alpha != nullptr) dds.data.insert(dds.data.end(), c.alpha->begin(), c.alpha->end());
      dds.data.insert(dds.data.end(), dxt1_blocks.begin() + block * 8, dxt1_blocks.begin() + block * 8 + 8);
    }
    test::Bytes file = test::WriteDds(dds);
    std::string path = folder_ + "/blocks.dds";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    GraphImage decoded{};
    // The expected pixels come from decoding the same file with DecodeDdsImage and expanding the
    // blocks, so the draw is checked against the decoder rather than against hand-written values.
    ASSERT_EQ(test::DecodeBytes(DecodeDdsImage, file, &decoded), 0);
    ASSERT_EQ(DecompressGraphImageBlocks(&decoded), 0);
    int graph = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(graph, 0);
    // Clears to black so every block kind starts from the same screen.
    ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(0, 0, 0), 1), 0);
    ASSERT_EQ(BlitGraph(3, 5, graph, 0), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(ScreenPixel(3 + x, 5 + y), As565(test::PixelAt(decoded, x, y))) << x << "," << y;
    FreeGraphImage(&decoded);
    // Releases the graphic and deletes the file so the next kind writes blocks.dds afresh.
    ReleaseGraph(graph, 0);
    unlink(path.c_str());
  }
}

}  // namespace
}  // namespace tervalo::testing
