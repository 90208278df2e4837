// font.h -- the generator's own 5 x 7 pixel font in 8 x 8 cells, for every text drawn into pictures.
#pragma once

#include <string>

#include "canvas.h"

namespace assetgen {

// Draws text with its first cell's top-left at (x, y); each cell is 8 x scale pixels wide.
void DrawText(Canvas& c, int x, int y, const std::string& text, uint32_t colour, int scale = 1);
// The same with a one-pixel (times scale) drop shadow.
void DrawTextShadow(Canvas& c, int x, int y, const std::string& text, uint32_t colour, uint32_t shadow,
                    int scale = 1);
int TextWidth(const std::string& text, int scale = 1);

}  // namespace assetgen
