// text_render.cpp -- measures a text and draws its glyphs from the cache: as pixels into an image, or as
// parts of the cache graphic through the drawing functions.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/font/clip_guard.h"
#include "engine/font/font.h"
#include "engine/font/glyph_cache.h"
#include "engine/graphics/draw_functions.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/memimg.h"

namespace tervalo {

namespace {

// RenderFontText splits a text into character records, gets each one's glyph slot from the font's
// cache, and advances a pen by each slot's advance plus the font's spacing. With draw=1 it draws
// each glyph either as tinted parts of the cache graphic (texture fonts) or as pixels written into
// a MEMIMG (software fonts). Colours are tinted once per call by TintColors. CachePixel maps each
// cache value, by font style, to a packed pixel that carries alpha in its high byte. The result is
// the pen's end position, with an optional width-height pair. Up to 256 records fit this static
// array, which every call shares; longer texts use tracked heap memory.
constexpr int kStaticRecords = 257;
TextCharRecord g_render_records[kStaticRecords];

struct TextColors {
  // soft_* are written as pixels by the software path; tint_* are used as draw tints by the
  // texture path.
  uint32_t soft_text, soft_outline;    // packed in the screen's format
  uint32_t tint_text, tint_outline;    // 0xFFRRGGBB
};

// Each channel is scaled by the tint's matching byte over 255. Example: red 200 with a tint red of
// 128 gives 200*128/255 = 100. tint_value gets the result with full alpha.
uint32_t TintOne(uint32_t color, uint32_t tint, uint32_t* tint_value) {
  int r = 0;
  int g = 0;
  int b = 0;
  UnpackScreenColor(color, &r, &g, &b);
  r = r * static_cast<int>((tint >> 16) & 0xFF) / 255;
  g = g * static_cast<int>((tint >> 8) & 0xFF) / 255;
  b = b * static_cast<int>(tint & 0xFF) / 255;
  *tint_value = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  // Any bits that black itself packs to are cleared from the returned colour, so only channel bits
  // remain.
  return PackScreenColor(r, g, b) & ~PackScreenColor(0, 0, 0);
}

TextColors TintColors(uint32_t color, uint32_t outline) {
  TextColors c{};
  uint32_t tint = GetDrawTint();
  c.soft_text = TintOne(color, tint, &c.tint_text);
  c.soft_outline = TintOne(outline, tint, &c.tint_outline);
  return c;
}

// Splits a packed screen colour into channels of `bits` depth (5-6-5 or 8-8-8).
void Channels(uint32_t color, int bits, int out[3]) {
  if (bits == 16) {
    out[0] = (color >> 11) & 31;
    out[1] = (color >> 5) & 63;
    out[2] = color & 31;
  } else {
    out[0] = (color >> 16) & 255;
    out[1] = (color >> 8) & 255;
    out[2] = color & 255;
  }
}

// Inverse of Channels for the same depth. Channels are not range-checked, so callers must keep
// them within 5-6-5 or 8-8-8.
uint32_t JoinChannels(const int c[3], int bits) {
  if (bits == 16) return static_cast<uint32_t>(c[0] << 11 | c[1] << 5 | c[2]);
  return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

// Rounds toward minus infinity, unlike plain division. FloorDiv(-5, 256) is -1, where -5/256 is 0.
// This keeps the colour mix exact when the text channel is below the outline's.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The pixel a cache value stands for; false when it writes nothing.
bool CachePixel(int style, int value, int bits, const TextColors& c, uint32_t* out) {
  switch (style) {
    // Plain style: any nonzero value writes the full text colour, with no alpha.
    case 0:
      *out = c.soft_text;
      return value != 0;
    // Outline style: value 1 is body, any other nonzero value is outline. In 32 bits the outline's
    // high byte is cleared.
    case FONT_STYLE_OUTLINE:
      if (value == 0) return false;
      *out = value == 1 ? c.soft_text : (bits == 32 ? c.soft_outline & 0xFFFFFF : c.soft_outline);
      return true;
    case FONT_STYLE_GRAYSCALE:
      if (value == 0) return false;
      *out = (bits == 16 ? c.soft_text & 0xFFFF : c.soft_text & 0xFFFFFF) | static_cast<uint32_t>(value * 16) << (bits == 16 ? 16 : 24);
      return true;
    default: {
      // Combined styles pack body coverage in the low nibble and outline coverage in the high
      // nibble.
      int b = value & 15;
      int o = value >> 4;
      int shift = bits == 16 ? 16 : 24;
      uint32_t mask = bits == 16 ? 0xFFFF : 0xFFFFFF;
      if (b == 15) {
        *out = (c.soft_text & mask) | 255u << shift;
      } else if (b > 0) {
        // a is the combined alpha, and t is the body's share of it in 1/4096 steps; b>0 keeps a
        // non-zero. Example: b=5, o=15 give a=10*15+80=230 and t=4096*5/230=89. Each channel then
        // moves 89/256 of the way from the outline to the text colour.
        int a = (15 - b) * o + 16 * b;
        int t = 4096 * b / a;
        int tc[3];
        int oc[3];
        Channels(c.soft_text, bits, tc);
        Channels(c.soft_outline, bits, oc);
        int mixed[3];
        for (int k = 0; k < 3; ++k) mixed[k] = oc[k] + FloorDiv((tc[k] - oc[k]) * t, 256);
        *out = JoinChannels(mixed, bits) | static_cast<uint32_t>(a) << shift;
      } else if (o > 0) {
        *out = (c.soft_outline & mask) | static_cast<uint32_t>(o * 16) << shift;
      } else {
        return false;
      }
      return true;
    }
  }
}

// 1-bit cells are packed most significant bit first: x=10 reads byte 1, bit 5. Other depths use
// one byte per pixel.
int CacheValue(const FontRecord* font, int x, int y) {
  const uint8_t* row = font->bitmap + static_cast<int64_t>(y) * font->bitmap_pitch;
  if (font->bitmap_bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return row[x];
}

void WriteDestination(MEMIMG* image, int x, int y, int bytes, uint32_t value) {
  uint8_t* p = image->pixels + static_cast<int64_t>(y) * image->body->pitch + static_cast<int64_t>(x) * bytes;
  if (bytes == 1) *p = static_cast<uint8_t>(value);
  else if (bytes == 2) std::memcpy(p, &value, 2);  // little-endian: the low half
  else std::memcpy(p, &value, 4);
}

// One glyph as pixels: the box is cut to the clip (itself kept in the image), each pixel read from the cell.
void DrawGlyphSoftware(const FontRecord* font, const GlyphSlot* slot, int x, int y, int pen, MEMIMG* image,
                       const RECT* clip, int write, int vertical, const TextColors& colors) {
  // Only 8, 16 and 32-bit screens are drawn. Grayscale fonts still need a 4-byte image, because
  // their alpha is written above the colour.
  int bits = GetScreenColorBits();
  if (bits != 8 && bits != 16 && bits != 32) return;
  bool gray = (font->style & FONT_STYLE_GRAYSCALE) != 0;
  int bytes = gray ? 4 : bits / 8;
  if (image == nullptr || image->body == nullptr || image->body->layout == nullptr ||
      image->body->layout->bytes_per_pixel != bytes)
    return;
  int cell_x = 0;
  int cell_y = 0;
  GetGlyphAreaOrigin(font, slot->cell_index, &cell_x, &cell_y);
  int w = slot->width;
  int h = slot->height;
  int H = font->cell_height;
  // Horizontal glyphs sit at the pen plus the slot offsets. Vertical glyphs are turned so that the
  // pen runs down. Example: cell height 16, y offset 2, height 12 put the vertical box between x+2
  // and x+14.
  RECT box = vertical == 0 ? RECT{x + pen + slot->x_offset, y + slot->y_offset, x + pen + slot->x_offset + w,
                                  y + slot->y_offset + h}
                           : RECT{x + H - slot->y_offset - h, y + pen + slot->x_offset, x + H - slot->y_offset,
                                  y + pen + slot->x_offset + w};
  RECT bounds{0, 0, image->width, image->height};
  // The box is cut to the image and then to the clip, which keeps every write inside the image.
  if (clip != nullptr) ClampRectToRect(&bounds, clip);
  ClampRectToRect(&box, &bounds);
  for (int dy = box.top; dy < box.bottom; ++dy) {
    for (int dx = box.left; dx < box.right; ++dx) {
      // Glyph pixel (i, j) of this destination pixel.
      int i = vertical == 0 ? dx - (x + pen + slot->x_offset) : dy - (y + pen + slot->x_offset);
      // For vertical text the rightmost column of the box reads glyph row 0, so the glyph's top
      // faces right.
      int j = vertical == 0 ? dy - (y + slot->y_offset) : x + H - slot->y_offset - 1 - dx;
      if (i < 0 || j < 0 || i >= w || j >= h) continue;
      uint32_t pixel = 0;
      if (CachePixel(font->style, CacheValue(font, cell_x + i, cell_y + j), bits, colors, &pixel)) {
        WriteDestination(image, dx, dy, bytes, pixel);
      } else if (write == 0) {
        WriteDestination(image, dx, dy, bytes, 0);
      }
    }
  }
}

// One glyph as parts of the cache graphic, tinted: the outline half first, then the body.
void DrawGlyphTexture(const FontRecord* font, const GlyphSlot* slot, int x, int y, double pen, int vertical,
                      float sx, float sy, const TextColors& colors) {
  int blend_graph = g_DrawState.blend_graph;
  int transition_param = g_DrawState.transition_param;
  int transition_range = g_DrawState.transition_range;
  uint32_t tint = GetDrawTint();
  // The blend graph is detached while glyphs are blitted and reattached with its saved parameters
  // at the end.
  AttachBlendGraph(-1, 0, 0);
  int gx = 0;
  int gy = 0;
  GetGlyphAreaOrigin(font, slot->cell_index, &gx, &gy);
  int w = slot->width;
  int h = slot->height;
  int xo = slot->x_offset;
  int yo = slot->y_offset;
  int H = font->cell_height;
  bool outline = (font->style & FONT_STYLE_OUTLINE) != 0;
  bool scaled = sx != 1.0f || sy != 1.0f;
  int p = static_cast<int>(pen);
  struct Pass {
    int graph;
    uint32_t tint;
    bool half;
  };
  // The outline half is drawn first so the body covers it. That pass is skipped for fonts without
  // the outline style.
  Pass passes[2] = {{font->outline_half_graph, colors.tint_outline, true}, {font->cache_graph, colors.tint_text, false}};
  ClipGuard clip;
  if (vertical != 0) {
    RECT narrowed = scaled ? RECT{static_cast<int>(x + (H - yo - h) * sx) - 1, static_cast<int>(y + pen + xo * sy),
                                  static_cast<int>(x + (H - yo) * sx) + 1, static_cast<int>(y + pen + (xo + w) * sy) + 1}
                           : RECT{x + H - yo - h - 1, y + p + xo, x + H - yo + 1, y + p + xo + w};
    ClampRectToRect(&narrowed, &clip.saved());
    clip.Narrow(narrowed);
  }
  for (const Pass& pass : passes) {
    if (pass.half && !outline) continue;
    // Only the colour bytes go into the tint; the alpha byte is cleared.
    SetDrawTintPacked(pass.tint & 0xFFFFFF);
    if (vertical == 0 && !scaled) {
      BlitGraphPart(x + p + xo, y + yo, gx, gy, w, h, pass.graph, 1, 0);
    } else if (vertical == 0) {
      float x1 = static_cast<float>(x + pen + xo * sx);
      float y1 = static_cast<float>(y + yo * sy);
      BlitGraphPartStretchedF(x1, y1, x1 + w * sx, y1 + h * sy, gx, gy, w, h, pass.graph, 1);
    } else if (!scaled) {
      int width = 0;
      int height = 0;
      GetGraphOrScreenSize(font->cache_graph, &width, &height);
      float wg = static_cast<float>(pass.half ? width / 2 : width);
      float x0 = static_cast<float>(x + H - yo + gy) - 0.5f;
      float y0 = static_cast<float>(y + p + xo - gx) - 0.5f;
      // The whole cache graphic (half its width for the outline pass) is drawn turned. It is
      // placed so the cell at (gx, gy) lands on the glyph's box, and the narrowed clip hides every
      // other cell.
      BlitGraphQuadF(x0, y0, x0, y0 + wg, x0 - height, y0 + wg, x0 - height, y0, pass.graph, 1);
    } else {
      // Scaled vertical glyphs use a sub-graphic of just the cell, released right after. Bilinear
      // filtering is set only for the body pass.
      int part = CreateSubGraph(gx, gy, w, h, pass.graph);
      if (!pass.half) SetTextureFilterMode(FILTER_MODE_BILINEAR);
      float x1 = static_cast<float>(x + (H - yo) * sx) - 0.5f;
      float y1 = static_cast<float>(y + pen + xo * sy) - 0.5f;
      BlitGraphQuadF(x1, y1, x1, y1 + w * sy, x1 - h * sx, y1 + w * sy, x1 - h * sx, y1, part, 1);
      ReleaseGraph(part, 0);
    }
  }
  AttachBlendGraph(blend_graph, transition_param, transition_range);
  SetDrawTintPacked(tint);
}

// The slot of a record, rasterising the character alone when it is not cached (null on failure).
GlyphSlot* SlotOf(FontRecord* font, int handle, const TextCharRecord& r) {
  // A cached entry with a slot is reused; otherwise only this one record is rasterised into the
  // cache.
  CharCacheEntry& entry = font->table[CharCodeOf(r)];
  if (entry.cached != 0 && entry.slot != nullptr) return entry.slot;
  return RenderGlyphsToCache(handle, 1, &r);
}

}  // namespace

int RenderFontText(int draw, int x, int y, int extended, float x_scale, float y_scale, const char* text,
                   uint32_t color, MEMIMG* destination, const RECT* clip, int write, int handle,
                   uint32_t outline_color, int length, int vertical, int* size_out) {
  FontRecord* font = GetFontRecord(handle);
  // A suppressed draw or bad handle gives -1 and leaves size_out untouched.
  if (g_DrawState.suppress != 0 || font == nullptr) return -1;
  bool texture = font->uses_texture_cache != 0;
  // Scales apply only to texture fonts, and not to a plain draw with extended=0. A measuring call
  // (draw=0) keeps its scales.
  if (!texture || (extended == 0 && draw == 1)) {
    x_scale = 1.0f;
    y_scale = 1.0f;
  }
  TextColors colors = TintColors(color, outline_color);
  // Empty text returns 0 without writing size_out.
  if (text == nullptr || text[0] == '\0') return 0;
  int64_t n = static_cast<int64_t>(std::strlen(text));
  // A negative length takes the whole string; otherwise at most length bytes are used.
  if (length >= 0 && length < n) n = length;
  TextCharRecord* records = g_render_records;
  void* allocation = nullptr;
  // The array holds 256 records; longer texts get heap memory, which is freed on every later
  // return.
  if (n > kStaticRecords - 1) {
    allocation = AllocTrackedMemory(3 * n, __FILE__, __LINE__);
    if (allocation == nullptr) return -1;
    records = static_cast<TextCharRecord*>(allocation);
  }
  int count = 0;
  SplitTextForGlyphs(static_cast<int>(n), text, handle, records, &count);
  double scale = vertical != 0 ? y_scale : x_scale;
  double pen = 0.0;
  for (int k = 0; k < count; ++k) {
    const TextCharRecord& r = records[k];
    GlyphSlot* slot = SlotOf(font, handle, r);
    // A glyph that cannot be cached ends the call with -1; anything drawn before it stays.
    if (slot == nullptr) {
      WriteLogText("テキストキャッシュの作成に失敗しました");
      if (allocation != nullptr) FreeTrackedMemory(allocation);
      return -1;
    }
    // Spaces and empty slots still advance the pen but draw nothing.
    if (draw == 1 && !IsSpaceChar(r) && (slot->width != 0 || slot->height != 0)) {
      if (texture) {
        DrawGlyphTexture(font, slot, x, y, pen, vertical, x_scale, y_scale, colors);
      } else if (destination != nullptr) {
        DrawGlyphSoftware(font, slot, x, y, static_cast<int>(pen), destination, clip, write, vertical, colors);
      }
    }
    // Example: advance 10, spacing 2 and scale 1.5 move the pen 18 per character.
    pen += (slot->advance + font->char_spacing) * scale;
  }
  // The end is truncated: a pen of 37.5 returns 37.
  int end = static_cast<int>(pen);
  if (size_out != nullptr) {
    // Horizontal text reports width end and height cell_height; vertical text swaps them.
    size_out[0] = vertical != 0 ? font->cell_height : end;
    size_out[1] = vertical != 0 ? end : font->cell_height;
  }
  if (allocation != nullptr) FreeTrackedMemory(allocation);
  return end;
}

}  // namespace tervalo
