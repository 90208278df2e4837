// font_targets.cpp -- text drawn with a font: any bytes as the engine's Shift-JIS text, split into glyphs,
// rendered into the glyph cache and drawn (horizontal and vertical) on a small headless screen.
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_frame.h"
#include "engine/font/font.h"
#include "engine/font/glyph_cache.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/graphics_system.h"
#include "platform/backend.h"
#include "platform/window/headless_control.h"
#include "tests/fuzz/fuzz_target.h"

namespace tervalo::fuzz {

namespace {

int g_font = -1;

}  // namespace

// The engine, started once on a 64 x 48 screen, and its default font; a run that cannot draw text at all
// says so and stops, rather than fuzzing nothing.
void StartFontText() {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetHeadlessDesktop(640, 480, 32);
  if (RequestScreenMode(64, 48, 16, 60) != 0 || ChangeWindowMode(1) != 0 || StartUpEngine() != 0 ||
      SelectDrawTarget(DRAW_TARGET_BACK) != 0) {
    std::fprintf(stderr, "fuzz: the engine does not start headless\n");
    std::exit(1);
  }
  // The font's face, made at its first use, and the cache's first glyphs allocate what they keep; drawn once
  // here, they are not counted as an input's.
  int font = FetchDefaultFont();
  DrawFontString(0, 0, "A\x82\xa0", 0xFFFF, font, 0, 0);
  if (IsFontHandleValid(font) == 0) {
    std::fprintf(stderr, "fuzz: no font can be made on this machine\n");
    std::exit(1);
  }
  ResetGlyphCache(font);
  g_font = font;
}

void RunFontText(const uint8_t* data, size_t size) {
  const int font = g_font;
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* at = text.c_str();
  DrawFontString(-3, 5, at, 0xFFFF, font, 0x0000, static_cast<int>(size & 1));
  int extent[2] = {};
  RenderFontText(0, 0, 0, 0, 1.0f, 1.0f, at, 0xFFFF, nullptr, nullptr, 0, font, 0, -1, 0, extent);
  ResetGlyphCache(font);
}

std::vector<Bytes> FontSeeds() {
  const char* const texts[] = {"SCORE 012345", "\x82\xa0\x82\xa2\x82\xa4 ABC",  // Shift-JIS kana
                               "\x83\x5c\x83\x74\x83\x67",                          // trail bytes of 0x5C
                               "tab\there\nnew line", "\x81\x40 wide space", "\x88\x9f\x89\x40\xea\xa4 kanji",
                               "\x82", "\xfc\xfc\x80\xa0\xdf"};
  std::vector<Bytes> out;
  for (const char* t : texts) out.emplace_back(t, t + std::strlen(t));
  return out;
}

}  // namespace tervalo::fuzz
