// font_table.cpp -- the font table: the handle check, creating and destroying fonts, and the accessors.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/font/font.h"
#include "engine/font/font_system.h"
#include "engine/font/glyph_cache.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

// g_FontState holds what this file reads and changes: the font handle table, the cache char count,
// the switch that turns the texture cache off, and the default font handle.
FontState g_FontState;

namespace {

// The face the engine asks for when a font names none.
const char kDefaultFace[] = "ＭＳ ゴシック";

// Rounds value up to a multiple of step, which must be positive; for example RoundUp(18, 8) is (18
// + 7) / 8 * 8 = 24.
int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// Asks GDI for a font of pixel height size and lets GDI choose the width. Thickness counts in
// hundreds of weight, so 6 gives 600 and 12 is held at 1000.
platform::HFONT MakeGdiFont(const char* face, int size, int thickness, int italic, int char_set) {
  // GDI weights run 0..1000; a thickness beyond them is the heaviest (or lightest) there is.
  int weight = static_cast<int>(std::clamp<int64_t>(int64_t{thickness} * 100, 0, 1000));
  return platform::CreateFontA(size, 0, 0, 0, weight, static_cast<uint32_t>(italic), 0, 0,
                               static_cast<uint32_t>(char_set), 0, 0, 3, 1, face);
}

// The tries of a named face, then of the default face; the log line of the road that failed.
platform::HFONT OpenGdiFont(FontRecord* font, const char* face) {
  // The char set index was checked to 0..4 at creation, and it picks the char set used by the
  // first try.
  int char_set = FONT_CHARSET_TABLE[font->char_set_index];
  platform::HFONT gdi = nullptr;
  if (face != nullptr) {
    gdi = MakeGdiFont(face, font->size, font->thickness, font->italic, char_set);
    // Each later try changes only the char set, so a face that is missing in the requested char
    // set may still open in another one.
    if (gdi == nullptr) gdi = MakeGdiFont(face, font->size, font->thickness, font->italic, 1);
    if (gdi == nullptr) gdi = MakeGdiFont(face, font->size, font->thickness, font->italic, 128);
    if (gdi == nullptr) WriteLogText("指定のフォントの作成に失敗しました\n");
    return gdi;
  }
  // With no named face, the default face is tried first. Then it is tried again without italic,
  // and last with a null face, which leaves the choice to GDI.
  gdi = MakeGdiFont(kDefaultFace, font->size, font->thickness, font->italic, char_set);
  if (gdi == nullptr) gdi = MakeGdiFont(kDefaultFace, font->size, font->thickness, 0, 1);
  if (gdi == nullptr) gdi = MakeGdiFont(nullptr, font->size, font->thickness, 0, 1);
  if (gdi == nullptr) WriteLogText("フォントの作成に失敗しました\n");
  return gdi;
}

// Cell size and cell height from the font's metrics; false when no DC can be had.
bool MeasureFont(FontRecord* font, platform::HFONT gdi) {
  platform::HMEMDC dc = platform::CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    WriteLogText("ＤＣの取得に失敗しました\n");
    return false;
  }
  platform::HFONT old = platform::SelectFont(dc, gdi);
  platform::TEXTMETRICA tm{};
  platform::GetTextMetricsA(dc, &tm);
  // The DC's own font is selected back in before the DC is deleted.
  platform::SelectFont(dc, old);
  platform::DeleteDC(dc);
  // An outline adds its width on each side, so width 2 adds 4 pixels to both measures.
  int64_t outline = (font->style & FONT_STYLE_OUTLINE) != 0 ? 2 * int64_t{font->outline_width} : 0;
  // Example: max char width 16 with outline width 2 gives 16 + 2 + 4 = 22, rounded up to 24.
  // Height 16 + 4 = 20 is already even and stays 20. The cell takes the larger value, 24.
  int64_t cell_size = RoundUp(tm.tmMaxCharWidth + 2 + outline, 8);
  int64_t cell_height = RoundUp(tm.tmHeight + outline, 2);
  // Cells are squares of side cell_size, and the glyph writers use cell_size for both sides.
  if (cell_size < cell_height) cell_size = cell_height;
  // Cells this large make a cache over its limit, which refuses the font with its own line.
  constexpr int64_t kCellLimit = int64_t{1} << 20;
  font->cell_size = static_cast<int>(cell_size < kCellLimit ? cell_size : kCellLimit);
  font->cell_height = static_cast<int>(cell_height < kCellLimit ? cell_height : kCellLimit);
  return true;
}

// The texture cache's grid, its cell count and its image. 0, 1 (fall back to software), -1 (fail).
int SetUpTextureCache(FontRecord* font, int handle) {
  // With no cache char count set, the texture starts at 512 by 512 and doubles its width and
  // height in turn until it holds at least 10 cells. For example, 200-pixel cells give 2 by 2 = 4
  // cells, so the width becomes 1024 and the grid holds 5 by 2 = 10.
  int width = 512;
  int height = 512;
  int cell = font->cell_size;
  if (g_FontState.cache_char_count == 0) {
    while (int64_t{width / cell} * (height / cell) < 10) {
      if (width <= height) width *= 2;
      else height *= 2;
    }
  } else {
    // Otherwise the texture is a square grid one cell wider than the integer root of the count.
    // For example, 100 chars give root 10, so 11 cells of 24 pixels need 264, and the side,
    // doubled from 8, becomes 512.
    int root = 1;
    while (int64_t{root + 1} * (root + 1) <= g_FontState.cache_char_count) ++root;
    int64_t wanted = int64_t{root + 1} * cell;
    int64_t side = 8;
    while (side < wanted) side *= 2;
    if (side > (1 << 20)) return -1;
    width = height = static_cast<int>(side);
  }
  // Slots are capped at GLYPH_SLOT_MAX even when the grid holds more. Cells fill column by column,
  // cells_per_column to each column.
  int64_t slots = int64_t{width / cell} * (height / cell);
  font->slot_count = static_cast<int>(slots > GLYPH_SLOT_MAX ? GLYPH_SLOT_MAX : slots);
  font->cache_width = width;
  font->cache_height = height;
  font->cells_per_column = height / cell;
  // cache_lost must be 1, or CreateGlyphCacheGraph returns without building the graphic.
  font->cache_lost = 1;
  // A failed graphic is not fatal here. Clearing uses_texture_cache and returning 1 lets
  // MakeFontFace go on and build the software cache instead.
  if (CreateGlyphCacheGraph(handle) != 0) {
    WriteLogText("テクスチャ文字キャッシュの作成に失敗しました\n");
    font->uses_texture_cache = 0;
    return 1;
  }
  bool gray = (font->style & FONT_STYLE_GRAYSCALE) != 0;
  GraphImage& image = font->cache_image;
  image.layout = *PickGraphFormat(gray ? 1 : 0, gray ? 0 : 1, 0, 0);
  // With an outline the image is twice as wide: the body sits in the left half and the outline in
  // the right half, at x + cache_width.
  image.width = width * ((font->style & FONT_STYLE_OUTLINE) != 0 ? 2 : 1);
  image.height = height;
  image.pitch = image.layout.bytes_per_pixel * image.width;
  image.mip_count = 0;
  int64_t bytes = int64_t{image.pitch} * image.height;
  // Sizes past GLYPH_CACHE_BYTES_MAX fail the same way as a failed allocation.
  image.pixels = bytes <= GLYPH_CACHE_BYTES_MAX
                     ? static_cast<uint8_t*>(AllocTrackedMemoryZeroed(bytes, __FILE__, __LINE__))
                     : nullptr;
  if (image.pixels == nullptr) {
    WriteLogText("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    return -1;
  }
  return 0;
}

// The software cache is a single column of cells, one cell wide and one cell per slot tall, so a
// cell's area starts at y = cell * cell_size. This memory is not zeroed; RenderGlyphsToCache
// clears each cell before writing a glyph into it.
bool SetUpSoftwareCache(FontRecord* font) {
  int cell = font->cell_size;
  // Plain fonts keep one bit per pixel; grayscale and outline styles keep one byte per pixel.
  font->bitmap_bits = font->style == 0 ? 1 : 8;
  int64_t slots = g_FontState.cache_char_count;
  if (slots == 0) {
    // The default budget is 0x50000 bytes of cell area, so 24-pixel cells give 327680 / 576 = 568
    // slots. Very large cells still get at least 20 slots.
    slots = 0x50000 / (int64_t{cell} * cell);
    if (slots < 20) slots = 20;
  }
  if (slots > GLYPH_SLOT_MAX) slots = GLYPH_SLOT_MAX;
  font->slot_count = static_cast<int>(slots);
  font->cache_width = cell;
  int64_t height = slots * cell;
  // Rows round up to whole bytes: 24 pixels take 3 bytes at 1 bit and 24 bytes at 8 bits.
  int64_t pitch = (int64_t{cell} * font->bitmap_bits + 7) / 8;
  int64_t bytes = height * pitch;
  font->bitmap = bytes <= GLYPH_CACHE_BYTES_MAX && height <= INT32_MAX
                     ? static_cast<uint8_t*>(AllocTrackedMemory(bytes, __FILE__, __LINE__))
                     : nullptr;
  if (font->bitmap == nullptr) {
    WriteLogText("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return false;
  }
  font->cache_height = static_cast<int>(height);
  font->cells_per_column = font->slot_count;
  font->bitmap_pitch = static_cast<int>(pitch);
  return true;
}

// The face behind a record: the GDI font, its cells and its glyph cache. False when any of them fails.
bool MakeFontFace(FontRecord* font, int handle, const char* face) {
  bool ok = false;
  // The GDI font is stored in the record only after it has been measured. One that cannot be
  // measured is deleted, so the record holds nothing to release.
  platform::HFONT gdi = OpenGdiFont(font, face);
  if (gdi != nullptr) {
    ok = MeasureFont(font, gdi);
    if (ok) font->gdi_font = gdi;
    else platform::DeleteFont(gdi);
  }
  // A texture result of 1 keeps ok true but clears uses_texture_cache, so the software step below
  // runs as the fallback. A result of -1 fails the face.
  if (ok && font->uses_texture_cache != 0) {
    int texture = SetUpTextureCache(font, handle);
    ok = texture >= 0;
  }
  if (ok && font->uses_texture_cache == 0) ok = SetUpSoftwareCache(font);
  if (ok) StartGlyphCache(handle);  // the record came zeroed: its glyph table needs no wipe
  return ok;
}

// Shared by both creation entry points. It returns the handle, or -1; on -1 the record has been
// removed from the table again.
int CreateFontRecord(const char* face, int size, int thickness, int style, int char_set_index, int outline_width,
                     int italic, int slot, int check, bool face_at_first_use) {
  if (g_SystemState.run.destroyed == 1) return -1;
  // -1 selects the defaults: size 16, thickness 6, style 0 and the engine's current char set
  // index.
  if (size == -1) size = 16;
  if (thickness == -1) thickness = 6;
  if (style == -1) style = 0;
  if (char_set_index == -1) char_set_index = g_CharSetIndex;
  // Values no font can be made of are refused before anything is taken.
  if (style < 0 || style > 3 || char_set_index < 0 || char_set_index > 4 || slot < -1 || slot >= FONT_HANDLE_MAX ||
      check < -1 || check >= HANDLE_CHECK_LIMIT)
    return -1;
  // Refusing a face of FONT_FACE_BYTES or more keeps the strcpy below, terminator included, inside
  // the record's face buffer.
  if (face != nullptr && std::strlen(face) >= FONT_FACE_BYTES) return -1;
  // Widths below 1 count as 1. Any wider outline turns on the outline style bit, so style may
  // exceed 3 from here on.
  if (outline_width < 1) outline_width = 1;
  if (outline_width > 1) style |= FONT_STYLE_OUTLINE;

  auto& fonts = g_FontState.fonts;
  // Slot -1 takes the first free slot, while a named slot must be empty.
  if (slot == -1) {
    slot = FirstFreeSlot(fonts);
    if (slot == -1) {
      WriteLogFormat("作成できるフォントハンドル数 %d の限界を超えました", FONT_HANDLE_MAX);
      return -1;
    }
  } else if (fonts.slots[slot] != nullptr) {
    return -1;
  }
  auto* font = static_cast<FontRecord*>(AllocTrackedMemoryZeroed(sizeof(FontRecord), __FILE__, __LINE__));
  if (font == nullptr) {
    WriteLogText("フォント管理用メモリ領域の確保に失敗しました\n");
    return -1;
  }
  // The record enters the table before it is filled, because MakeFontFace and the glyph cache
  // functions look it up again by its handle.
  PlaceHandleRecord(fonts, slot, font);
  // The graph fields start at -1 rather than the zeroed 0, so that DestroyFont releases no graphic
  // that was never made.
  font->cache_graph = -1;
  font->outline_half_graph = -1;
  if (GetScreenColorBits() == 8) style &= ~FONT_STYLE_GRAYSCALE;
  font->outline_width = outline_width;
  font->style = style;
  font->size = size;
  font->thickness = thickness;
  font->italic = italic;
  font->char_spacing = 0;
  font->char_set_index = char_set_index;
  // A check of -1 takes a fresh check from the table.
  font->check = check == -1 ? TakeHandleCheck(fonts) : check;
  int handle = FontHandleOf(slot, font->check);
  // The texture cache is chosen only when rendering on the device with the cache not switched off;
  // SetUpTextureCache may still clear this flag.
  font->uses_texture_cache = IsDeviceRendering() && g_FontState.texture_cache_off == 0 ? 1 : 0;
  if (face != nullptr) std::strcpy(font->face, face);
  font->delete_notify = nullptr;
  // On either path: a texture cache's graph is made with the face, so both paths find a missing face at once.
  if (face_at_first_use) {
    font->face_pending = 1;
    return handle;
  }
  if (!MakeFontFace(font, handle, face)) {
    // The check is zeroed and the handle is rebuilt with check 0, so the destroy call names the
    // record by the check it now holds. The caller then gets -1.
    font->check = 0;
    DestroyFont(FontHandleOf(slot, 0));
    return -1;
  }
  return handle;
}

}  // namespace

// Looks the handle up without building a pending face, so destroying, validity checks and the
// accessors never create a GDI font.
FontRecord* PeekFontRecord(int handle) { return LookupHandle(g_FontState.fonts, handle); }

FontRecord* GetFontRecord(int handle) {
  FontRecord* font = PeekFontRecord(handle);
  if (font == nullptr || font->face_pending == 0) return font;
  // face_pending is cleared before the face is built, because MakeFontFace reaches StartGlyphCache
  // and CreateGlyphCacheGraph, which call GetFontRecord on this same handle. Left set, the flag
  // would start the build again.
  font->face_pending = 0;
  // Fonts left for first use are the engine's own, named by a face or by none (never by an empty name).
  if (MakeFontFace(font, handle, font->face[0] != '\0' ? font->face : nullptr)) return font;
  // As a creation that failed: the handle goes, and no owner hears of a font it never had.
  font->delete_notify = nullptr;
  DestroyFont(handle);
  // A default font that failed to build is forgotten, so FetchDefaultFont returns -1.
  if (g_FontState.default_font == handle) g_FontState.default_font = -1;
  return nullptr;
}

// A font whose face is still pending counts as valid without being built.
int IsFontHandleValid(int handle) { return PeekFontRecord(handle) != nullptr ? 1 : 0; }

int CreateFontToHandle(const char* face, int size, int thickness, int style, int char_set_index,
                       int outline_width, int italic, int slot, int check) {
  return CreateFontRecord(face, size, thickness, style, char_set_index, outline_width, italic, slot, check, false);
}

int CreateFontFaceAtFirstUse(const char* face, int size, int thickness, int style, int char_set_index,
                             int outline_width, int italic, int slot, int check) {
  return CreateFontRecord(face, size, thickness, style, char_set_index, outline_width, italic, slot, check, true);
}

// Frees whichever of the GDI font, the bitmap, the graphics and the cache image exist, so a record
// whose face was never built frees only itself. Any registered notify int is set to 1 before the
// record leaves the table.
int DestroyFont(int handle) {
  FontRecord* font = PeekFontRecord(handle);
  if (font == nullptr) return -1;
  if (font->gdi_font != nullptr) platform::DeleteFont(font->gdi_font);
  font->gdi_font = nullptr;
  if (font->bitmap != nullptr) FreeTrackedMemory(font->bitmap);
  font->bitmap = nullptr;
  if (font->cache_graph >= 0) {
    ReleaseGraph(font->cache_graph, 0);
    ReleaseGraph(font->outline_half_graph, 0);
  }
  font->cache_graph = -1;
  font->outline_half_graph = -1;
  if (font->cache_image.pixels != nullptr) FreeTrackedMemory(font->cache_image.pixels);
  font->cache_image.pixels = nullptr;
  if (font->delete_notify != nullptr) *font->delete_notify = 1;
  RemoveHandleRecord(g_FontState.fonts, HandleIndexOf(handle));
  FreeTrackedMemory(font);
  return 0;
}

int QueryFontSize(int handle) {
  FontRecord* font = PeekFontRecord(handle);
  return font != nullptr ? font->size : -1;
}

int GetFontAttributes(char* face, int* size, int* thickness, int handle) {
  FontRecord* font = PeekFontRecord(handle);
  if (font == nullptr) return -1;
  // Copies the whole FONT_FACE_BYTES buffer, so face must hold that many bytes. A font with no
  // name copies an empty string.
  if (face != nullptr) std::memcpy(face, font->face, FONT_FACE_BYTES);
  if (size != nullptr) *size = font->size;
  if (thickness != nullptr) *thickness = font->thickness;
  return 0;
}

int SetFontCharSpacing(int spacing, int handle) {
  FontRecord* font = PeekFontRecord(handle);
  if (font == nullptr) return -1;
  font->char_spacing = spacing;
  return 0;
}

int SetFontDeleteNotify(int handle, int* notify) {
  FontRecord* font = PeekFontRecord(handle);
  if (font == nullptr) return -1;
  font->delete_notify = notify;
  // Writing 0 marks the font as live; DestroyFont writes 1 to the same int.
  if (notify != nullptr) *notify = 0;
  return 0;
}

int FetchDefaultFont() { return g_FontState.default_font; }

}  // namespace tervalo
