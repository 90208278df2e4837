// glyph_cache.cpp -- the glyph cache: its graphic, its reset, splitting text into characters, rasterising them.
#include "engine/font/glyph_cache.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/font/font.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_transfer.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

namespace {

// Texts of up to 256 bytes are split in these static buffers. Longer texts use one tracked
// allocation, which is freed before SplitTextForGlyphs returns.
constexpr int kStaticTextBytes = 256;
int g_split_codes[kStaticTextBytes];
TextCharRecord g_split_batch[kStaticTextBytes];
TextCharRecord g_split_records[kStaticTextBytes];

int OutlineOf(const FontRecord* font) { return (font->style & FONT_STYLE_OUTLINE) != 0 ? font->outline_width : 0; }

// Zeroes only the measures a slot reports, leaving its cell index and owner link as they are.
void ForgetSlotGlyph(GlyphSlot* slot) {
  slot->x_offset = 0;
  slot->y_offset = 0;
  slot->advance = 0;
  slot->width = 0;
  slot->height = 0;
}

// Copies a texture cell (and its outline half) from the cache image into the cache graphic.
void UploadTextureCell(FontRecord* font, int cell, int width, int height) {
  if (font->cache_graph < 0) return;
  int x = 0;
  int y = 0;
  GetGlyphAreaOrigin(font, cell, &x, &y);
  RECT rect{x, y, x + width, y + height};
  RECT bounds{0, 0, font->cache_width, font->cache_height};
  // The rectangle is clipped to the body half, so a cell at the edge uploads only the part that
  // lies inside.
  ClampRectToRect(&rect, &bounds);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  TransferGraphImageRectToGraph(nullptr, &font->cache_image, nullptr, &rect, rect.left, rect.top, font->cache_graph, 0);
  if (OutlineOf(font) > 0) {
    // The outline half sits cache_width to the right, in both the image and the graphic.
    RECT outline{rect.left + font->cache_width, rect.top, rect.right + font->cache_width, rect.bottom};
    TransferGraphImageRectToGraph(nullptr, &font->cache_image, nullptr, &outline, outline.left, outline.top,
                                  font->cache_graph, 0);
  }
}

}  // namespace

// Wipes every char entry and every slot, then renumbers the slots, so every cached glyph is
// forgotten.
int ResetGlyphCache(int handle) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  std::memset(font->table, 0, sizeof font->table);
  std::memset(font->slots, 0, sizeof font->slots);
  return StartGlyphCache(handle);
}

int StartGlyphCache(int handle) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  // Slot n starts on cell n, and the slot just past the last one is marked -1. next_slot 0 begins
  // the round-robin.
  for (int n = 0; n < font->slot_count; ++n) font->slots[n].cell_index = n;
  font->slots[font->slot_count].cell_index = -1;
  font->next_slot = 0;
  return 0;
}

int CreateGlyphCacheGraph(int handle) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  // Builds only when cache_lost is 1. That flag is set by SetUpTextureCache and is the same flag
  // handed to SetGraphDeleteNotify below.
  if (font->cache_lost != 1) return 0;
  font->cache_lost = 0;
  // The four creation settings are saved and then restored, even when the build fails, so only
  // this graphic gets the alpha, 16-bit colour and hardware settings chosen here.
  int saved_alpha = GetNewBlankGraphAlphaFlag();
  int saved_bits = GetNewGraphColorBits();
  int saved_alpha_test = GetNewGraphAlphaTestFlag();
  int saved_hardware = GetHardwareRenderingFlag();
  bool gray = (font->style & FONT_STYLE_GRAYSCALE) != 0;
  SetNewBlankGraphAlphaFlag(gray ? 1 : 0);
  SetNewGraphAlphaTestFlag(gray ? 0 : 1);
  SetNewGraphColorBits(16);
  SetHardwareRenderingFlag(1);
  bool outline = OutlineOf(font) > 0;
  // An outline font's graphic is twice as wide, with a sub-graphic covering its right half.
  font->cache_graph = CreateBlankGraph(font->cache_width * (outline ? 2 : 1), font->cache_height, 0);
  font->outline_half_graph = -1;
  if (outline && font->cache_graph >= 0)
    font->outline_half_graph =
        CreateSubGraph(font->cache_width, 0, font->cache_width, font->cache_height, font->cache_graph);
  SetNewBlankGraphAlphaFlag(saved_alpha);
  SetNewGraphColorBits(saved_bits);
  SetNewGraphAlphaTestFlag(saved_alpha_test);
  SetHardwareRenderingFlag(saved_hardware);
  if (font->cache_graph < 0) return -1;
  SetGraphDeleteNotify(font->cache_graph, &font->cache_lost);
  // The graphic is filled white with alpha 0. Because it now holds no glyphs, the reset drops
  // every table entry.
  PaintGraphSolid(font->cache_graph, 255, 255, 255, 0);
  ResetGlyphCache(handle);
  return 0;
}

// Splits text into one-byte and two-byte characters and sends each character not yet cached to
// RenderGlyphsToCache in one batch. count receives characters, not bytes: "AB" followed by one
// two-byte character gives 3. A caller's records buffer needs one entry per byte. A length that is
// negative or past the string's end uses the whole string.
int SplitTextForGlyphs(int length, const char* text, int handle, TextCharRecord* records, int* count) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr || text == nullptr) return -1;
  int64_t n = static_cast<int64_t>(std::strlen(text));
  if (length != -1 && length >= 0 && length < n) n = length;
  TextCharRecord* batch = g_split_batch;
  int* codes = g_split_codes;
  void* allocation = nullptr;
  if (records == nullptr) records = g_split_records;
  if (n > kStaticTextBytes) {
    // The codes first, where the block's alignment holds for them; then the batch and, when the caller gives
    // none, the records (3-byte records behind them would leave the codes misaligned for odd lengths).
    allocation = AllocTrackedMemory(n * 6 + static_cast<int64_t>(sizeof(int)) * n, __FILE__, __LINE__);
    if (allocation == nullptr) return -1;
    auto* bytes = static_cast<uint8_t*>(allocation);
    codes = reinterpret_cast<int*>(bytes);
    batch = reinterpret_cast<TextCharRecord*>(bytes + sizeof(int) * n);
    if (records == g_split_records) records = reinterpret_cast<TextCharRecord*>(bytes + sizeof(int) * n + n * 3);
  }
  int characters = 0;
  int batched = 0;
  for (int64_t i = 0; i < n;) {
    TextCharRecord r{static_cast<uint8_t>(text[i]), 0, 0};
    if (IsLeadByte(text + i, font->char_set_index) != 0 && text[i + 1] != '\0') {
      // A lead byte at the very end has no trail byte; it stands alone.
      r.second = static_cast<uint8_t>(text[i + 1]);
      i += 2;
    } else {
      i += 1;
    }
    records[characters++] = r;
    CharCacheEntry& entry = font->table[CharCodeOf(r)];
    // cached is set here only to keep a repeated character out of the batch, so "AAB" batches A
    // and B once each. The batch stops at slot_count, so one render pass never evicts a glyph from
    // its own batch.
    if (entry.cached == 0 && batched < font->slot_count) {
      batch[batched] = r;
      codes[batched] = CharCodeOf(r);
      ++batched;
      entry.cached = 1;  // enters the batch once
    }
  }
  // The marks are undone before rendering, so a glyph whose rendering fails stays uncached.
  // RenderGlyphsToCache sets cached for each glyph it stores.
  for (int b = 0; b < batched; ++b) font->table[codes[b]].cached = 0;
  if (batched > 0) RenderGlyphsToCache(handle, batched, batch);
  if (count != nullptr) *count = characters;
  if (allocation != nullptr) FreeTrackedMemory(allocation);
  return 0;
}

// Renders each record's glyph into the next slot in round-robin order and evicts that slot's
// previous character. It returns the slot of the last record, even one left empty by a failure, or
// nullptr when drawing is suppressed or there is nothing to render. Failing to get the DC or a
// buffer ends the program.
GlyphSlot* RenderGlyphsToCache(int handle, int count, const TextCharRecord* records) {
  if (g_DrawState.suppress != 0) return nullptr;
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr || count < 1 || records == nullptr || font->slot_count < 1) return nullptr;
  platform::HMEMDC dc = platform::CreateCompatibleDC(nullptr);
  platform::HFONT old_font = dc != nullptr ? platform::SelectFont(dc, font->gdi_font) : nullptr;
  if (dc == nullptr || old_font == nullptr) {
    if (dc != nullptr) platform::DeleteDC(dc);
    ExitWithFatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
  }
  platform::TEXTMETRICA metrics{};
  platform::GetTextMetricsA(dc, &metrics);
  int s = OutlineOf(font);
  bool gray = (font->style & FONT_STYLE_GRAYSCALE) != 0;
  unsigned format = gray ? platform::GGO_GRAY4_BITMAP : platform::GGO_BITMAP;
  // MAT2 entries are FIXED values written as fraction, then whole part, so this matrix is the
  // identity.
  const platform::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GlyphSlot* last = nullptr;
  for (int k = 0; k < count; ++k) {
    const TextCharRecord& r = records[k];
    GlyphSlot* slot = &font->slots[font->next_slot];
    last = slot;
    // Evicting unlinks the previous owner's table entry, so that character is rendered again the
    // next time it is used.
    if (slot->in_use != 0) {
      slot->owner->cached = 0;
      slot->owner->slot = nullptr;
      slot->in_use = 0;
    }
    // A glyph that fails must not leave the evicted glyph's measures behind.
    ForgetSlotGlyph(slot);
    ClearGlyphCell(font, slot->cell_index);
    // A two-byte character goes to GDI as the lead byte times 256 plus the trail byte; for
    // example, 0x82 and 0xA0 give 0x82A0.
    unsigned code = r.second != 0 ? (static_cast<unsigned>(r.first) << 8) | r.second : r.first;
    platform::GLYPHMETRICS gm{};
    // Called with no buffer, GetGlyphOutlineA returns the number of bytes the bitmap needs.
    uint32_t size = platform::GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &identity);
    if (size == platform::GDI_ERROR) {
      WriteLogText("GetGlyphOutline 関数が失敗しました\n");
      continue;
    }
    // Spaces keep only their advance; nothing is drawn or uploaded for them.
    if (IsSpaceChar(r)) {
      slot->advance = gm.gmCellIncX;
    } else {
      if (size > 0 && gm.gmBlackBoxY > 0) {
        // Row pitch is the size per row rounded down to a multiple of 4, so 64 bytes over 16 rows
        // give 4. The buffer keeps one pitch of zeroed bytes before and after the bitmap.
        int64_t pitch = (size / gm.gmBlackBoxY) & ~3u;
        auto* buffer = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(size + 2 * pitch, __FILE__, __LINE__));
        if (buffer == nullptr) ExitWithFatalError("アンチエイリアス文字取得用バッファの確保に失敗しました");
        if (platform::GetGlyphOutlineA(dc, code, format, &gm, size, buffer + pitch, &identity) ==
            platform::GDI_ERROR) {
          WriteLogText("GetGlyphOutline 関数が失敗しました\n");
          FreeTrackedMemory(buffer);
          continue;
        }
        GlyphBits bits{buffer + pitch, static_cast<int>(pitch), static_cast<int>(gm.gmBlackBoxX),
                       static_cast<int>(gm.gmBlackBoxY), gray ? 16 : 0};
        // Bits wider than a row holds are not there to read.
        int64_t row_pixels = gray ? pitch : pitch * 8;
        if (bits.width > row_pixels) bits.width = static_cast<int>(row_pixels);
        if (font->uses_texture_cache != 0) {
          WriteGlyphToTextureCell(font, slot->cell_index, bits);
        } else {
          WriteGlyphToSoftwareCell(font, slot->cell_index, bits);
        }
        FreeTrackedMemory(buffer);
      }
      slot->x_offset = static_cast<int16_t>(gm.gmptGlyphOrigin.x);
      // y_offset is the distance from the cell top to the glyph top; for example, ascent 14 and
      // origin y 12 give 2.
      slot->y_offset = static_cast<int16_t>(metrics.tmAscent - gm.gmptGlyphOrigin.y);
      slot->width = static_cast<int16_t>(gm.gmBlackBoxX > 32767 ? 32767 : gm.gmBlackBoxX);
      slot->height = static_cast<int16_t>(gm.gmBlackBoxY > 32767 ? 32767 : gm.gmBlackBoxY);
      slot->advance = gm.gmCellIncX;
      if (font->uses_texture_cache != 0) UploadTextureCell(font, slot->cell_index, font->cell_size, font->cell_size);
    }
    // An outline of width s adds s on each side, so a width of 10 with s 2 becomes 14.
    slot->advance = static_cast<int16_t>(slot->advance + 2 * s);
    slot->width = static_cast<int16_t>(slot->width + 2 * s);
    slot->height = static_cast<int16_t>(slot->height + 2 * s);
    // Glyphs stay in their cell: what lies past it was not kept.
    if (slot->width > font->cell_size) slot->width = static_cast<int16_t>(font->cell_size);
    if (slot->height > font->cell_size) slot->height = static_cast<int16_t>(font->cell_size);
    CharCacheEntry& entry = font->table[CharCodeOf(r)];
    entry.cached = 1;
    entry.slot = slot;
    slot->owner = &entry;
    slot->in_use = 1;
    // Wraps to 0 after the last slot, so with 3 slots, slot 2 is followed by slot 0.
    font->next_slot = font->next_slot + 1 >= font->slot_count ? 0 : font->next_slot + 1;
  }
  platform::SelectFont(dc, old_font);
  platform::DeleteDC(dc);
  return last;
}

}  // namespace tervalo
