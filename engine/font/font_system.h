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

// DrawFontString's roads: through the cache graphic, or through software images.
int DrawFontTextByTexture(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                          int vertical);
int DrawFontTextByMemImg(int handle, const char* text, int x, int y, uint32_t color, uint32_t outline_color,
                         int vertical);

}  // namespace tervalo
