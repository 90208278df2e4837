// font_system.h -- the font system's start, end and rebuild, which graphics drives, and the two draw roads.
#pragma once

#include <cstdint>

namespace tervalo {

int StartFontSystem();
int EndFontSystem();
int ResetAllFonts();
int RebuildAllFonts();
int RenewDefaultFont();
int SetDefaultFontSizeAndThickness(const char* face, int size, int thickness);
// CreateFontToHandle for the engine's own fonts: the face (match, file, measures, cache) is made at the font's
// first use, so a start-up that draws no text pays nothing for it; a face that cannot be made then ends the
// handle as a failed creation would have.
int CreateFontFaceAtFirstUse(const char* face, int size, int thickness, int style, int char_set_index,
                             int outline_width, int italic, int slot, int check);

// DrawFontString's roads: through the cache graphic, or through software images.
int DrawFontTextByTexture(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                          int vertical);
int DrawFontTextByMemImg(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                         int vertical);

}  // namespace tervalo
