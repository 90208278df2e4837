// font.h -- font handles and drawing text with a font: what a game may call.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

struct FontRecord;
struct MEMIMG;

int CreateFontToHandle(const char* face, int size, int thickness, int style, int char_set_index,
                       int outline_width, int italic, int slot, int check);
int DestroyFont(int handle);
// The record with its face made: a font left for first use gets its face now. Null for a bad handle, and for a
// font whose face cannot be made (that font is then gone, as if its creation had failed).
FontRecord* GetFontRecord(int handle);
// The record as it stands, face made or not: for what creation already knows (face name, size, style...).
FontRecord* PeekFontRecord(int handle);
int IsFontHandleValid(int handle);
int QueryFontSize(int handle);
// face receives up to 256 bytes.
int GetFontAttributes(char* face, int* size, int* thickness, int handle);
int SetFontCharSpacing(int spacing, int handle);
int SetFontDeleteNotify(int handle, int* notify);
int FetchDefaultFont();

// Colours are packed in the screen's pixel format; the outline colour serves outline fonts only.
int DrawFontString(int x, int y, const char* text, uint32_t color, int handle, uint32_t outline_color,
                   int vertical);
// Draws (draw 1) or only measures the text; returns the pen's end, 0 for no text, -1 on failure.
// size_out gets {width, height} of the text.
int RenderFontText(int draw, int x, int y, int extended, float x_scale, float y_scale, const char* text,
                   uint32_t color, MEMIMG* destination, const RECT* clip, int write, int handle,
                   uint32_t outline_color, int length, int vertical, int* size_out);

}  // namespace tervalo
