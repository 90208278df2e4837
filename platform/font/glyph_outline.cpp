// glyph_outline.cpp -- GetGlyphOutlineA: one character of the selected font as a 1-bit or 17-level bitmap.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/font/font_object.h"

#include FT_OUTLINE_H

namespace tervalo::platform {

namespace {

// No glyph bitmap may grow beyond this; a bigger one is an error, not an allocation.
constexpr int64_t kMaxGlyphBytes = int64_t{1} << 26;

// The character's Unicode value through the font's code page; 0 (the missing glyph) when it has none.
uint32_t CodeToUnicode(FontObject* font, unsigned code) {
  if (code < 0x80) return code;
  if (font->to_unicode == reinterpret_cast<iconv_t>(-1)) return 0;
  char bytes[2];
  size_t in_left = 0;
  if (code > 0xFF) {
    bytes[0] = static_cast<char>((code >> 8) & 0xFF);
    bytes[1] = static_cast<char>(code & 0xFF);
    in_left = 2;
  } else {
    bytes[0] = static_cast<char>(code);
    in_left = 1;
  }
  uint32_t out[2] = {0, 0};
  char* in = bytes;
  char* out_bytes = reinterpret_cast<char*>(out);
  size_t out_left = sizeof out;
  iconv(font->to_unicode, nullptr, nullptr, nullptr, nullptr);
  size_t done = iconv(font->to_unicode, &in, &in_left, &out_bytes, &out_left);
  if (done == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out - 4) return 0;
  return out[0];
}

// Coverage 0..255 of one pixel of a FreeType bitmap in any of its modes.
int Coverage(const FT_Bitmap& bitmap, int x, int y) {
  const unsigned char* row = bitmap.buffer + static_cast<int64_t>(y) * bitmap.pitch;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85;
    case FT_PIXEL_MODE_GRAY4: return ((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17;
    case FT_PIXEL_MODE_GRAY: {
      int grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      return row[x] * 255 / grays;
    }
    case FT_PIXEL_MODE_BGRA: return row[x * 4 + 3];
    default: return 0;
  }
}

// The loaded glyph as a bitmap and where it sits from the origin (left, top).
struct RenderedGlyph {
  const FT_Bitmap* bitmap = nullptr;
  int left = 0;
  int top = 0;
  FT_Bitmap cut{};                   // the bitmap of an outline cut to its reach
  std::vector<unsigned char> pixels;  // its buffer
};

// Loads a glyph: scaled and hinted by FreeType, or for a face FreeType cannot size, in font units scaled here.
FT_Error LoadGlyph(FontObject* font, FT_UInt index, bool mono) {
  FT_Face face = font->face;
  if (font->unit_scale == 0) return FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE);
  if (error != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return error;
  FT_Matrix scale{font->unit_scale, 0, 0, font->unit_scale};
  FT_Outline_Transform(&face->glyph->outline, &scale);
  face->glyph->advance.x = FT_MulFix(face->glyph->advance.x, font->unit_scale);
  return 0;
}

// Renders the loaded glyph as FreeType does. An outline that reaches past the font's reach from the origin
// is a damaged face's: it is rasterised only inside the font's cell (origin to the widest advance, descent to
// ascent), so its work stays that of a sound glyph of the size asked for.
bool RenderGlyph(FontObject* font, FT_Render_Mode mode, RenderedGlyph* out) {
  FT_GlyphSlot slot = font->face->glyph;
  FT_BBox box{};
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Get_CBox(&slot->outline, &box);
  int64_t reach = int64_t{font->reach} * 64;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE ||
      (box.xMin >= -reach && box.xMax <= reach && box.yMin >= -reach && box.yMax <= reach)) {
    if (FT_Render_Glyph(slot, mode) != 0) return false;
    out->bitmap = &slot->bitmap;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    return true;
  }
  const TEXTMETRICA& m = font->metrics;
  auto pixel_floor = [](int64_t v) { return static_cast<int>((v >= 0 ? v : v - 63) / 64); };
  int left = std::max(pixel_floor(box.xMin), 0);
  int right = std::min(pixel_floor(box.xMax + 63), m.tmMaxCharWidth);
  int bottom = std::max(pixel_floor(box.yMin), -m.tmDescent);
  int top = std::min(pixel_floor(box.yMax + 63), m.tmAscent);
  FT_Bitmap& cut = out->cut;
  out->bitmap = &cut;
  out->left = std::clamp(left, 0, m.tmMaxCharWidth);
  out->top = std::clamp(top, -m.tmDescent, m.tmAscent);
  if (right <= left || top <= bottom) return true;  // nothing of it inside: an empty glyph
  bool mono = mode == FT_RENDER_MODE_MONO;
  cut.width = static_cast<unsigned>(right - left);
  cut.rows = static_cast<unsigned>(top - bottom);
  cut.pitch = mono ? static_cast<int>((cut.width + 7) / 8) : static_cast<int>(cut.width);
  cut.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  cut.num_grays = mono ? 2 : 256;
  out->pixels.assign(static_cast<size_t>(cut.pitch) * cut.rows, 0);
  cut.buffer = out->pixels.data();
  FT_Outline_Translate(&slot->outline, -int64_t{left} * 64, -int64_t{bottom} * 64);
  return FT_Outline_Get_Bitmap(FreeTypeLibrary(), &slot->outline, &cut) == 0;
}

}  // namespace

uint32_t GetGlyphOutlineA(HMEMDC dc, unsigned code, unsigned format, GLYPHMETRICS* metrics, uint32_t size,
                          void* buffer, const MAT2*) {
  if (dc == nullptr || dc->font == nullptr || dc->font->face == nullptr || metrics == nullptr) return GDI_ERROR;
  if (format != GGO_BITMAP && format != GGO_GRAY4_BITMAP) return GDI_ERROR;
  FontObject* font = dc->font;
  FT_Face face = font->face;
  FT_UInt index = FT_Get_Char_Index(face, CodeToUnicode(font, code));
  bool mono = format == GGO_BITMAP;
  if (LoadGlyph(font, index, mono) != 0) return GDI_ERROR;
  FT_GlyphSlot slot = face->glyph;
  RenderedGlyph rendered;
  if (!RenderGlyph(font, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, &rendered)) return GDI_ERROR;
  const FT_Bitmap& bitmap = *rendered.bitmap;
  int width = static_cast<int>(bitmap.width);
  int rows = static_cast<int>(bitmap.rows);
  bool empty = width <= 0 || rows <= 0 || bitmap.buffer == nullptr;
  // A glyph without ink (a space drawn as a degenerate contour) is as empty as one without a box.
  bool inked = false;
  for (int y = 0; y < rows && !empty && !inked; ++y)
    for (int x = 0; x < width && !inked; ++x) inked = Coverage(bitmap, x, y) != 0;
  empty = empty || !inked;
  int64_t advance = (int64_t{slot->advance.x} + 32) >> 6;
  // As its glyph, a damaged face's advance past the reach is kept to the cell.
  int64_t widest = font->metrics.tmMaxCharWidth;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && (advance > font->reach || advance < -font->reach))
    advance = std::clamp<int64_t>(advance, -widest, widest);
  metrics->gmCellIncX = static_cast<short>(std::clamp<int64_t>(advance, -32768, 32767));
  metrics->gmCellIncY = 0;
  metrics->gmptGlyphOrigin = POINT{rendered.left, rendered.top};
  if (empty) {
    // GDI reports an empty glyph as a 1 x 1 box with no bits.
    metrics->gmBlackBoxX = 1;
    metrics->gmBlackBoxY = 1;
    return 0;
  }
  metrics->gmBlackBoxX = static_cast<unsigned>(width);
  metrics->gmBlackBoxY = static_cast<unsigned>(rows);
  int64_t pitch = format == GGO_BITMAP ? (int64_t{width} + 31) / 32 * 4 : (int64_t{width} + 3) / 4 * 4;
  int64_t needed = pitch * rows;
  if (needed > kMaxGlyphBytes) return GDI_ERROR;
  if (buffer == nullptr || size == 0) return static_cast<uint32_t>(needed);
  if (size < needed) return GDI_ERROR;
  auto* out = static_cast<unsigned char*>(buffer);
  std::memset(out, 0, static_cast<size_t>(needed));
  for (int y = 0; y < rows; ++y) {
    unsigned char* row = out + y * pitch;
    for (int x = 0; x < width; ++x) {
      int coverage = Coverage(bitmap, x, y);
      if (format == GGO_BITMAP) {
        if (coverage >= 128) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
      } else {
        row[x] = static_cast<unsigned char>((coverage * 16 + 127) / 255);
      }
    }
  }
  return static_cast<uint32_t>(needed);
}

}  // namespace tervalo::platform
