// font_first_use_test.cpp -- the engine's own fonts (the default font, the log's) get their face at their first
// use: until then nothing is matched or loaded, then they measure and draw as a font made whole at once, and
// a face that cannot be made then ends the handle as a failed creation does; the software and the device path
// alike.
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_record.h"
#include "tests/font/font_fixture.h"
#include "tests/graphics/both_paths.h"
#include "tests/platform/font_files.h"

namespace tervalo::testing {
namespace {

struct Attributes {
  int size, thickness, style, outline_width;
};

struct EngineFont {
  const char* name;
  std::function<int()> handle;
  Attributes attributes;  // what the engine makes it with
};

const EngineFont kEngineFonts[] = {
    {"default", [] { return FetchDefaultFont(); }, {16, 6, 0, 1}},
    {"log", [] { return g_ScreenLogState.font; }, {16, 4, FONT_STYLE_OUTLINE, -1}},
};

// A first use: its result, and the text's size where it measures.
struct Use {
  const char* name;
  bool draws;
  std::function<std::vector<int>(int handle)> run;
};

const char kText[] = "Ag あ漢";

const Use kUses[] = {
    {"draw", true,
     [](int handle) {
       return std::vector<int>{DrawFontString(3, 5, kText, 0xF81F, handle, 0x07E0, 0)};
     }},
    {"measure", false,
     [](int handle) {
       int size[2] = {-1, -1};
       int end = RenderFontText(0, 0, 0, 0, 1, 1, kText, 0, nullptr, nullptr, 1, handle, 0, -1, 0, size);
       return std::vector<int>{end, size[0], size[1]};
     }},
};

class FontFirstUseTest : public FontTest {
 protected:
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) pixels.push_back(ScreenPixel(x, y));
    return pixels;
  }
};

TEST_F(FontFirstUseTest, TheEngineFontsFaceWaitsForFirstUseThenDrawsAsAFontMadeAtOnce) {
  for (const EngineFont& f : kEngineFonts) {
    for (const Use& use : kUses) {
      SCOPED_TRACE(std::string(f.name) + " " + use.name);
      Start();
      int handle = f.handle();
      const FontRecord* lazy = PeekFontRecord(handle);
      ASSERT_NE(lazy, nullptr);
      EXPECT_EQ(lazy->face_pending, 1);
      EXPECT_EQ(lazy->gdi_font, nullptr);  // nothing matched, no file opened
      EXPECT_EQ(lazy->bitmap, nullptr);
      // A rebuild keeps it waiting, under its handle.
      RebuildAllFonts();
      lazy = PeekFontRecord(handle);
      ASSERT_NE(lazy, nullptr);
      EXPECT_EQ(lazy->face_pending, 1);
      EXPECT_EQ(lazy->gdi_font, nullptr);

      const Attributes& a = f.attributes;
      int eager = CreateFontToHandle(nullptr, a.size, a.thickness, a.style, -1, a.outline_width, 0, -1, -1);
      ASSERT_GE(eager, 0);
      ClearScreen();
      std::vector<int> eager_result = use.run(eager);
      std::vector<uint32_t> eager_screen = Screen();
      EXPECT_EQ(eager_screen != std::vector<uint32_t>(eager_screen.size(), 0), use.draws);
      ClearScreen();
      std::vector<int> lazy_result = use.run(handle);
      EXPECT_EQ(lazy_result, eager_result);
      EXPECT_EQ(Screen(), eager_screen);

      ASSERT_EQ(GetFontRecord(handle), lazy);
      const FontRecord* made = GetFontRecord(eager);
      EXPECT_EQ(lazy->face_pending, 0);
      ASSERT_NE(lazy->gdi_font, nullptr);
      EXPECT_STREQ(platform::GetFontFilePath(lazy->gdi_font), platform::GetFontFilePath(made->gdi_font));
      EXPECT_EQ(lazy->cell_size, made->cell_size);
      EXPECT_EQ(lazy->cell_height, made->cell_height);
      EXPECT_EQ(lazy->slot_count, made->slot_count);
      EXPECT_EQ(lazy->cache_height, made->cache_height);
      EXPECT_EQ(lazy->bitmap_bits, made->bitmap_bits);
      // Made once: later uses keep that face and draw the same.
      platform::HFONT face = lazy->gdi_font;
      ClearScreen();
      EXPECT_EQ(use.run(handle), eager_result);
      EXPECT_EQ(Screen(), eager_screen);
      EXPECT_EQ(lazy->gdi_font, face);
      EXPECT_FALSE(LogHas("フォントの作成に失敗しました"));
    }
  }
}

TEST_F(FontFirstUseTest, AFaceThatCannotBeMadeAtFirstUseEndsTheHandleAsAFailedCreation) {
  FontFolder none;
  platform::UseFontFolderOnly(none.path().c_str());
  for (const Use& use : kUses) {
    SCOPED_TRACE(use.name);
    Start();
    int fonts[] = {FetchDefaultFont(), g_ScreenLogState.font};
    for (int handle : fonts) EXPECT_EQ(IsFontHandleValid(handle), 1);
    EXPECT_FALSE(LogHas("フォントの作成に失敗しました"));
    // What a creation that fails, and a use of its -1, give.
    EXPECT_EQ(CreateFontToHandle(nullptr, 16, 6, 0, -1, 1, 0, -1, -1), -1);
    ASSERT_EQ(LogCount("フォントの作成に失敗しました"), 1u);
    size_t bad_handle_lines = LogCount("フォントハンドル値が異常です");
    ClearScreen();
    std::vector<int> failed = use.run(-1);
    size_t bad_handle_lines_per_use = LogCount("フォントハンドル値が異常です") - bad_handle_lines;

    for (int handle : fonts) {
      SCOPED_TRACE(handle);
      size_t failures = LogCount("フォントの作成に失敗しました");
      bad_handle_lines = LogCount("フォントハンドル値が異常です");
      EXPECT_EQ(use.run(handle), failed);
      EXPECT_EQ(LogCount("フォントの作成に失敗しました"), failures + 1);
      EXPECT_EQ(LogCount("フォントハンドル値が異常です"), bad_handle_lines + bad_handle_lines_per_use);
      EXPECT_EQ(IsFontHandleValid(handle), 0);
      // Gone for good: a second use tries nothing more.
      EXPECT_EQ(use.run(handle), failed);
      EXPECT_EQ(LogCount("フォントの作成に失敗しました"), failures + 1);
    }
    EXPECT_EQ(FetchDefaultFont(), -1);
    // The log was never told of a loss: it owned no font, as after a failed creation, and makes none again.
    EXPECT_EQ(g_ScreenLogState.font_lost, 0);
    EXPECT_EQ(LiveFonts(), 0);
    EXPECT_EQ(Screen(), std::vector<uint32_t>(Screen().size(), 0));
    std::snprintf(g_ScreenLogState.lines[0], SCREEN_LOG_LINE_BYTES, "line");
    g_ScreenLogState.shown = 1;
    EXPECT_EQ(PresentScreen(), 0);
    g_ScreenLogState.shown = 0;
    EXPECT_EQ(LiveFonts(), 0);
    ShutDownEngine();
    EXPECT_TRUE(LogHas("Alloc num:0"));
  }
}

struct DrawPath {
  const char* name;
  bool hardware;
};

const DrawPath kPaths[] = {{"software", false}, {"device", true}};

// The engine on either path, on a 64 x 48 x 32 window; frames read back from the present.
class FontFirstUseOnBothPathsTest : public BothPathsTest {
 protected:
  void TearDown() override {
    BothPathsTest::TearDown();
    platform::UseFontFolderOnly(nullptr);
  }
  void StartOn(const DrawPath& path) { ASSERT_NO_FATAL_FAILURE(Start(path.hardware, 64, 48, 32, 32)); }
  size_t LogCount(const char* text) const { return test_support::LogInCount(folder_, text); }
  // The frame one text presents with this font.
  static Frame Drawn(int handle, int* result) {
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    *result = DrawFontString(3, 5, kText, PackScreenColor(255, 255, 255), handle, PackScreenColor(0, 0, 160), 0);
    EXPECT_EQ(PresentScreen(), 0);
    return LastFrame();
  }
};

TEST_F(FontFirstUseOnBothPathsTest, TheEngineFontsWaitForFirstUseOnEitherPathThenDrawAsAFontMadeAtOnce) {
  for (const DrawPath& path : kPaths) {
    for (const EngineFont& f : kEngineFonts) {
      SCOPED_TRACE(std::string(path.name) + " " + f.name);
      ASSERT_NO_FATAL_FAILURE(StartOn(path));
      int handle = f.handle();
      const FontRecord* lazy = PeekFontRecord(handle);
      ASSERT_NE(lazy, nullptr);
      // Nothing matched, loaded or allocated, and no graph taken for a cache.
      EXPECT_EQ(lazy->face_pending, 1);
      EXPECT_EQ(lazy->gdi_font, nullptr);
      EXPECT_EQ(lazy->bitmap, nullptr);
      EXPECT_EQ(lazy->cache_graph, -1);
      EXPECT_EQ(lazy->cache_image.pixels, nullptr);

      const Attributes& a = f.attributes;
      int eager = CreateFontToHandle(nullptr, a.size, a.thickness, a.style, -1, a.outline_width, 0, -1, -1);
      ASSERT_GE(eager, 0);
      int eager_result = 0;
      Frame eager_frame = Drawn(eager, &eager_result);
      int lazy_result = -2;
      Frame lazy_frame = Drawn(handle, &lazy_result);
      EXPECT_EQ(lazy_result, eager_result);
      EXPECT_EQ(Compare(lazy_frame, eager_frame).most, 0);

      const FontRecord* made = PeekFontRecord(eager);
      EXPECT_EQ(lazy->face_pending, 0);
      EXPECT_NE(lazy->gdi_font, nullptr);
      EXPECT_EQ(lazy->uses_texture_cache, path.hardware ? 1 : 0);
      EXPECT_EQ(lazy->uses_texture_cache, made->uses_texture_cache);
      EXPECT_EQ(IsGraphHandleValid(lazy->cache_graph), path.hardware ? 1 : 0);
      EXPECT_EQ(lazy->cell_size, made->cell_size);
      EXPECT_EQ(lazy->slot_count, made->slot_count);
      EXPECT_EQ(lazy->cache_width, made->cache_width);
      EXPECT_EQ(lazy->cache_height, made->cache_height);
    }
  }
}

TEST_F(FontFirstUseOnBothPathsTest, TheLogsFontFirstUsedInsideAPresentDrawsAlikeOnBothPaths) {
  Frame frames[std::size(kPaths)];
  for (size_t i = 0; i < std::size(kPaths); ++i) {
    SCOPED_TRACE(kPaths[i].name);
    ASSERT_NO_FATAL_FAILURE(StartOn(kPaths[i]));
    ASSERT_EQ(PeekFontRecord(g_ScreenLogState.font)->face_pending, 1);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    std::snprintf(g_ScreenLogState.lines[0], SCREEN_LOG_LINE_BYTES, "Log 1");
    std::snprintf(g_ScreenLogState.lines[1], SCREEN_LOG_LINE_BYTES, "%s", kText);
    g_ScreenLogState.shown = 1;
    EXPECT_EQ(PresentScreen(), 0);
    g_ScreenLogState.shown = 0;
    frames[i] = LastFrame();
    const FontRecord* log = PeekFontRecord(g_ScreenLogState.font);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->face_pending, 0);
    EXPECT_EQ(log->uses_texture_cache, kPaths[i].hardware ? 1 : 0);
    int inked = 0;
    for (uint32_t pixel : frames[i].pixels) inked += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(inked, 50);
  }
  // The device rounds an outline's tint by at most one step.
  FrameDifference d = Compare(frames[0], frames[1]);
  EXPECT_LE(d.most, 1) << "at " << d.x << "," << d.y;
}

TEST_F(FontFirstUseOnBothPathsTest, AMachineWithoutFontsShowsItAtTheFirstUseOnEitherPath) {
  FontFolder none;
  platform::UseFontFolderOnly(none.path().c_str());
  for (const DrawPath& path : kPaths) {
    SCOPED_TRACE(path.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(path));  // each start begins a new log
    // The start makes the engine's fonts without their faces: nothing fails yet.
    EXPECT_EQ(LogCount("フォントの作成に失敗しました"), 0u);
    int fonts[] = {FetchDefaultFont(), g_ScreenLogState.font};
    for (int handle : fonts) EXPECT_EQ(IsFontHandleValid(handle), 1);
    for (size_t i = 0; i < std::size(fonts); ++i) {
      int result = 0;
      Drawn(fonts[i], &result);
      EXPECT_EQ(result, -1);
      EXPECT_EQ(LogCount("フォントの作成に失敗しました"), i + 1);
      EXPECT_EQ(IsFontHandleValid(fonts[i]), 0);
    }
    EXPECT_EQ(FetchDefaultFont(), -1);
    EXPECT_EQ(g_ScreenLogState.font_lost, 0);
  }
}

}  // namespace
}  // namespace tervalo::testing
