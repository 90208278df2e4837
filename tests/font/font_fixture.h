// font_fixture.h -- the graphics fixture with fonts made from the machine's, or a test folder's, and the
// log, the software screen and the font table read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/system_state.h"
#include "engine/font/font_state.h"
#include "engine/font/font_system.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/screen_log.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/font/gdi_font.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/headless_control.h"
#include "support/file_bytes.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {

class FontTest : public GraphicsTest {
 protected:
  void TearDown() override {
    GraphicsTest::TearDown();
    platform::UseFontFolderOnly(nullptr);
  }

  // (Re)starts the engine: by default at the game's 512 x 384 x 16.
  void Start(int width = 512, int height = 384, int bits = 16) { GraphicsTest::Start(width, height, bits); }

  std::string ReadLog() const { return test_support::ReadLogIn(folder_); }
  // Texts in this file are compiled to Shift-JIS, as the log's are.
  bool LogHas(const char* text) const { return test_support::LogInHas(folder_, text); }
  size_t LogCount(const char* text) const { return test_support::LogInCount(folder_, text); }

  // A pixel of the software screen (16 or 32 bits).
  static uint32_t ScreenPixel(int x, int y) {
    const MEMIMG* screen = g_GraphicsState.software_screen;
    int bytes = screen->body->layout->bytes_per_pixel;
    uint32_t value = 0;
    std::memcpy(&value, screen->pixels + y * screen->body->pitch + x * bytes, static_cast<size_t>(bytes));
    return value;
  }

  static void ClearScreen() { WipeMemImg(g_GraphicsState.software_screen, nullptr, 0); }

  static int LiveFonts() {
    int n = 0;
    for (FontRecord* f : g_FontState.fonts.slots) n += f != nullptr ? 1 : 0;
    return n;
  }
};

}  // namespace tervalo::testing
