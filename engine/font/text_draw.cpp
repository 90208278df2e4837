// text_draw.cpp -- DrawFontString and its two front ends: through the cache graphic, or through software images.
#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/font/clip_guard.h"
#include "engine/font/font.h"
#include "engine/font/font_system.h"
#include "engine/font/glyph_cache.h"
#include "engine/graphics/draw_functions.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/memimg.h"
#include "engine/softrender/softrender.h"

namespace tervalo {

// DrawFontString draws a string at (x, y) on the current target and picks one of two front ends
// for the font. It first returns 0 for empty text or a suppressed or empty draw area, and returns
// -1 after logging for a bad handle. It then runs the chosen front end through
// DrawThroughMaskScreen. Texture-cache fonts draw straight through RenderFontText with the current
// clip. Other fonts are measured first, then drawn either directly into the software target or,
// when blending or grayscale needs it, into a work image cleared to a colour key, which is then
// pasted with the current blend.
int DrawFontTextByTexture(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                          int vertical) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr || font->uses_texture_cache == 0) return 0;
  // A cache marked lost is rebuilt before any glyph is drawn from it.
  if (font->cache_lost == 1) CreateGlyphCacheGraph(handle);
  RECT clip{};
  GetDrawClipRect(&clip);
  // draw=1 with no destination image makes RenderFontText blit parts of the cache graphic; length
  // -1 takes the whole string.
  RenderFontText(1, x, y, 0, 1.0f, 1.0f, text, color, nullptr, &clip, 1, handle, outline_color, -1, vertical,
                 nullptr);
  return 0;
}

int DrawFontTextByMemImg(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                         int vertical) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return 0;
  int size[2] = {0, 0};
  // This first pass has draw=0, so it only measures. size gets width then height, for example 120
  // by 16 for a horizontal line; a negative result means the font or cache failed.
  if (RenderFontText(0, x, y, 0, 1.0f, 1.0f, text, color, nullptr, nullptr, 1, handle, outline_color, -1, vertical,
                     size) < 0)
    return 0;
  bool gray = (font->style & FONT_STYLE_GRAYSCALE) != 0;
  int parameter = 0;
  int mode = GetBlendMode(&parameter);
  MEMIMG* target = g_GraphicsState.software_target;
  RECT clip{};
  GetDrawClipRect(&clip);
  // Opaque drawing needs no work image: non-grayscale glyphs with no blending, or alpha blending
  // at 255, go straight into the target.
  if (!gray && (mode == BLEND_MODE_NONE || (mode == BLEND_MODE_ALPHA && parameter == 255))) {
    if (target != nullptr)
      RenderFontText(1, x, y, 0, 1.0f, 1.0f, text, color, target, &clip, 1, handle, outline_color, -1, vertical,
                     nullptr);
    return 0;
  }
  // Grayscale fonts write 4-byte pixels with alpha, so they use their own work image.
  MEMIMG* work = gray ? g_GraphicsState.gray_text_work_image : g_GraphicsState.text_work_image;
  // Without a work image, a target, or a text with an area, there is nothing to draw.
  if (work == nullptr || IsMemImgValid(work) == 0 || target == nullptr || size[0] <= 0 || size[1] <= 0) return 0;
  // Only the visible part goes through the work image, so text off the screen's left or wider than it keeps
  // its place.
  RECT visible{x, y, x + size[0], y + size[1]};
  // Example: x=-10, y=5, size 50×16 and a clip of 0..640 × 0..480 give visible {0, 5, 40, 21}.
  ClampRectToRect(&visible, &clip);
  if (visible.right <= visible.left || visible.bottom <= visible.top) return 0;
  RECT work_rect{0, 0, visible.right - visible.left, visible.bottom - visible.top};
  RECT work_bounds{0, 0, work->width, work->height};
  // The work area is further cut to the work image's own size, so a long text is truncated there.
  ClampRectToRect(&work_rect, &work_bounds);
  ClipGuard guard;
  uint32_t tint = GetDrawTint();
  uint32_t key = 0;
  if (!gray) {
    // The key starts at the work image's transparent colour and is stepped until it matches
    // neither text colour. For example, key 0 with text 0 and outline 1 becomes 2. It is stored
    // back so the paste skips it. Grayscale keeps key 0 and relies on alpha.
    key = work->body->transparent_color;
    while (key == color || key == outline_color) ++key;
    work->body->transparent_color = key;
  }
  // Every pixel no glyph covers keeps the key.
  WipeMemImg(work, &work_rect, key);
  // Shifting by the visible origin puts the visible top-left at work (0,0). For x=-10 the glyphs
  // start at -10 in the work image, and their first ten columns fall outside work_rect.
  RenderFontText(1, x - visible.left, y - visible.top, 0, 1.0f, 1.0f, text, color, work, &work_rect, 1, handle,
                 outline_color, -1, vertical, nullptr);
  // The glyph colours were already tinted by RenderFontText, so the paste uses white to avoid
  // tinting twice; the caller's tint is restored after.
  SetDrawTintPacked(DRAW_TINT_WHITE);
  // The paste is limited to the visible rectangle.
  guard.Narrow(visible);
  HandDrawSettingsToRenderer();
  PasteMemImg(target, work, visible.left, visible.top, 1, g_GraphicsState.software_blend_graph);
  SetDrawTintPacked(tint);
  return 0;
}

int DrawFontString(int x, int y, const char* text, uint32_t color, int handle, uint32_t outline_color,
                   int vertical) {
  // Empty text and suppressed or empty-area draws count as success and draw nothing.
  if (text == nullptr || text[0] == '\0' || g_DrawState.suppress != 0 || g_DrawState.empty_area != 0) return 0;
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) {
    WriteLogText("フォントハンドル値が異常です\n");
    return -1;
  }
  bool texture = font->uses_texture_cache != 0;
  WaitWhileInactive();
  int parameter = 0;
  bool subtract = GetBlendMode(&parameter) == BLEND_MODE_SUBTRACT;
  bool masked = IsMaskScreenEnabled();
  RECT rect{};
  // A mask rectangle is built only for a subtract draw through the texture cache, an enabled mask
  // screen, or the front screen; otherwise an empty RECT is passed.
  if ((subtract && texture) || masked || GetDrawTarget() == DRAW_TARGET_FRONT) {
    RECT clip{};
    GetDrawClipRect(&clip);
    int size = QueryFontSize(handle);
    // Text width is not measured here, so the rectangle runs to the clip edge. Example:
    // horizontal, x=100, y=20, font size 16 gives {100, 20, clip.right, 39}.
    rect = vertical == 0 ? RECT{x, y, clip.right, y + size + 3} : RECT{x, y, x + size + 3, clip.bottom};
    // Text starting at or past the clip's right edge cannot show.
    if (rect.left >= clip.right) return 0;
  }
  // Every device here has the subtract operation, so no draw needs the subtract emulation.
  return DrawThroughMaskScreen(rect, [&] {
    // Both front ends return 0, so that is what DrawFontString returns once it reaches them.
    return texture ? DrawFontTextByTexture(handle, text, x, y, color, outline_color, vertical)
                   : DrawFontTextByMemImg(handle, text, x, y, color, outline_color, vertical);
  });
}

}  // namespace tervalo
