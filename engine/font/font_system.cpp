// font_system.cpp -- the font system's start and end, the default font, and rebuilding every font in place.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/font/font.h"
#include "engine/font/font_system.h"
#include "engine/font/font_state.h"

namespace tervalo {

namespace {

// A copy of the attributes needed to create a font again, taken before the record behind a handle
// is destroyed.
struct FontAttributes {
  char face[FONT_FACE_BYTES];
  int size, thickness, style, char_set_index, outline_width, italic;
};

FontAttributes AttributesOf(const FontRecord* font) {
  FontAttributes a{};
  std::memcpy(a.face, font->face, sizeof a.face);
  a.size = font->size;
  a.thickness = font->thickness;
  a.style = font->style;
  a.char_set_index = font->char_set_index;
  a.outline_width = font->outline_width;
  a.italic = font->italic;
  return a;
}

FontAttributes DefaultAttributes() {
  const FontState& s = g_FontState;
  FontAttributes a{};
  std::memcpy(a.face, s.default_face, sizeof s.default_face);
  a.size = s.default_size;
  a.thickness = s.default_thickness;
  a.style = s.default_style;
  a.char_set_index = s.default_char_set_index;
  a.outline_width = s.default_outline_width;
  a.italic = s.default_italic;
  return a;
}

// An empty stored face becomes null for the creation call.
const char* FaceOrNull(const char* face) { return face[0] != '\0' ? face : nullptr; }

}  // namespace

int StartFontSystem() {
  // All font state is zeroed, so every table slot starts empty before the defaults are set.
  std::memset(&g_FontState, 0, sizeof g_FontState);
  FontState& s = g_FontState;
  s.default_font = -1;
  s.default_size = 16;
  s.default_thickness = 6;
  s.default_style = 0;
  s.default_char_set_index = g_CharSetIndex;
  s.default_outline_width = 1;
  s.default_italic = 0;
  s.default_spacing = 0;
  // The default font is made with face creation deferred to its first use.
  ResetAllFonts();
  return 0;
}

int ResetAllFonts() {
  WriteLogText("フォントの初期化を行います\n");
  IncreaseLogIndent();
  // The default font's attributes are copied before the loop below destroys every font, the
  // default included; with no default font the stored defaults are used.
  FontRecord* current = PeekFontRecord(g_FontState.default_font);
  FontAttributes a = current != nullptr ? AttributesOf(current) : DefaultAttributes();
  ForEachHandleRecord(g_FontState.fonts, [](int font, FontRecord*) { DestroyFont(font); });
  g_FontState.default_font = CreateFontFaceAtFirstUse(FaceOrNull(a.face), a.size, a.thickness, a.style,
                                                      a.char_set_index, a.outline_width, a.italic, -1, -1);
  DecreaseLogIndent();
  WriteLogText("フォントの初期化は正常に終了しました\n");
  return 0;
}

int EndFontSystem() {
  // ResetAllFonts destroys every font but creates a new default one, which is destroyed next.
  ResetAllFonts();
  DestroyFont(g_FontState.default_font);
  return 0;
}

int RebuildAllFonts() {
  ForEachHandleRecord(g_FontState.fonts, [](int handle, FontRecord* font) {
    // Attributes, spacing and delete notify are read before DestroyFont, because the record is not
    // read after it.
    FontAttributes a = AttributesOf(font);
    int spacing = font->char_spacing;
    int* notify = font->delete_notify;
    // A font still waiting for its first use keeps waiting.
    auto create = font->face_pending != 0 ? CreateFontFaceAtFirstUse : CreateFontToHandle;
    DestroyFont(handle);
    // The old handle's slot and check are passed back, so the new font can take the place of the
    // old handle.
    int again = create(FaceOrNull(a.face), a.size, a.thickness, a.style, a.char_set_index, a.outline_width, a.italic,
                       HandleIndexOf(handle), HandleCheckOf(handle));
    if (IsFontHandleValid(again) != 0) {
      SetFontCharSpacing(spacing, again);
      // The owner of a notify (the on-screen log) keeps the same font: it must hear of that font's end too.
      if (notify != nullptr) {
        SetFontDeleteNotify(again, notify);
      }
    }
  });
  return 0;
}

int RenewDefaultFont() {
  const FontState& s = g_FontState;
  const FontRecord* font = PeekFontRecord(s.default_font);
  // Nothing is done when the current default font already matches every stored default.
  if (font != nullptr && std::strcmp(font->face, s.default_face) == 0 && font->style == s.default_style &&
      font->size == s.default_size && font->thickness == s.default_thickness &&
      font->char_set_index == s.default_char_set_index && font->outline_width == s.default_outline_width &&
      font->italic == s.default_italic)
    return 0;
  DestroyFont(s.default_font);
  // Without the outline style the outline width is passed as -1.
  int outline = (s.default_style & FONT_STYLE_OUTLINE) != 0 ? s.default_outline_width : -1;
  g_FontState.default_font = CreateFontFaceAtFirstUse(FaceOrNull(s.default_face), s.default_size,
                                                      s.default_thickness, s.default_style,
                                                      s.default_char_set_index, outline, s.default_italic, -1, -1);
  SetFontCharSpacing(s.default_spacing, g_FontState.default_font);
  return 0;
}

int SetDefaultFontSizeAndThickness(const char*, int size, int thickness) {
  // -1 selects 16 for size and 6 for thickness; the face argument is ignored.
  g_FontState.default_size = size == -1 ? 16 : size;
  g_FontState.default_thickness = thickness == -1 ? 6 : thickness;
  RenewDefaultFont();
  return 0;
}

}  // namespace tervalo
