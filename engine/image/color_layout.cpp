// color_layout.cpp -- fills ColorLayout records and turns colours into pixel codes of a layout and back.
#include "engine/image/color_layout.h"

namespace tervalo {
namespace {

// Lowest set bit and the length of the run of ones from there; both 0 for an empty mask.
void FindMaskRun(uint32_t mask, uint8_t* lowest_bit, uint8_t* width) {
  // __builtin_ctz is undefined for 0, so an empty mask returns early. Width counts only the first
  // run of ones: 0x7E0 gives lowest bit 5 and width 6, while 0x5 gives width 1.
  if (mask == 0) {
    *lowest_bit = 0;
    *width = 0;
    return;
  }
  int low = __builtin_ctz(mask);
  uint32_t run = mask >> low;
  *lowest_bit = static_cast<uint8_t>(low);
  *width = static_cast<uint8_t>(run == 0xFFFFFFFFu ? 32 : __builtin_ctz(~run));
}

// Shifting by 32 is undefined, so 32 bits and above return all ones directly, and 0 bits or fewer
// return 0.
uint32_t AllOnes(int bits) {
  if (bits >= 32) return 0xFFFFFFFFu;
  if (bits <= 0) return 0;
  return (1u << bits) - 1;
}

// The three 8-bit colour channels at 16, 8 and 0, no alpha: what every fixed maker starts from.
void SetRgb8Channels(ColorLayout* layout, int bits) {
  layout->bits_per_pixel = static_cast<uint16_t>(bits);
  // Bytes are whole bits over 8, so 24 bits gives 3.
  layout->bytes_per_pixel = static_cast<uint16_t>(bits / 8);
  layout->red_width = layout->green_width = layout->blue_width = 8;
  layout->alpha_width = 0;
  layout->red_lowest_bit = 16;
  layout->green_lowest_bit = 8;
  layout->blue_lowest_bit = 0;
  layout->alpha_lowest_bit = 0;
  layout->red_mask = 0xFF0000;
  layout->green_mask = 0xFF00;
  layout->blue_mask = 0xFF;
  layout->alpha_mask = 0;
  layout->spare_mask = 0;
  layout->block_compression = BLOCK_COMPRESSION_NONE;
}

// A channel value placed at the width of a channel: the top bits of the byte (wider channels shift up).
uint32_t FitByteToWidth(int value, int width) {
  // Example: value 200 at width 5 becomes 200 >> 3 = 25. At width 10 it becomes 200 << 2 = 800.
  uint32_t byte = static_cast<uint32_t>(value) & 0xFF;
  if (width == 0) return 0;
  return width <= 8 ? byte >> (8 - width) : byte << (width - 8);
}

// A field of the code scaled to 0..255 by the channel's maximum.
int ScaleFieldTo255(uint32_t code, uint32_t mask, int lowest_bit, int width) {
  if (width == 0) return 0;
  // The multiply is done in 64 bits, so a 32-bit field times 255 cannot overflow. Example: a 5-bit
  // field of 16 gives 16 * 255 / 31 = 131.
  uint64_t value = (code & mask) >> lowest_bit;
  return static_cast<int>(value * 255 / AllOnes(width));
}

}  // namespace

int MakePaletteColorLayout(ColorLayout* layout) {
  // Setting 8 bits gives bytes_per_pixel 1, so ComposePixelCode takes its palette search for this
  // layout. The palette itself is left unchanged.
  SetRgb8Channels(layout, 8);
  layout->spare_mask = 0xFF000000u;
  return 0;
}

int MakeXrgb8ColorLayout(ColorLayout* layout) {
  SetRgb8Channels(layout, 32);
  // ComposePixelCode ORs spare_mask into every code, so colours composed for this layout carry
  // 0xFF in the top byte.
  layout->spare_mask = 0xFF000000u;
  layout->spare_lowest_bit = 24;
  layout->spare_width = 8;
  return 0;
}

int MakeArgb8ColorLayout(ColorLayout* layout) {
  SetRgb8Channels(layout, 32);
  layout->alpha_width = 8;
  layout->alpha_lowest_bit = 24;
  layout->alpha_mask = 0xFF000000u;
  return 0;
}

int MakeRgb24ColorLayout(ColorLayout* layout) {
  SetRgb8Channels(layout, 24);
  return 0;
}

int MakeGrayColorLayout(ColorLayout* layout) {
  MakePaletteColorLayout(layout);
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    layout->palette[i] = PaletteEntry{v, v, v, 0};
  }
  return 0;
}

int MakeColorLayoutFromMasks(ColorLayout* layout, int bits_per_pixel, uint32_t red_mask, uint32_t green_mask,
                             uint32_t blue_mask, uint32_t alpha_mask) {
  layout->bits_per_pixel = static_cast<uint16_t>(bits_per_pixel);
  layout->bytes_per_pixel = static_cast<uint16_t>(bits_per_pixel / 8);
  layout->red_mask = red_mask;
  layout->green_mask = green_mask;
  layout->blue_mask = blue_mask;
  layout->alpha_mask = alpha_mask;
  layout->block_compression = BLOCK_COMPRESSION_NONE;
  // Spare bits are the bits within bits_per_pixel that belong to no channel. Example: 16 bits with
  // 0x7C00, 0x3E0, 0x1F and no alpha gives 0x8000; 5-6-5 gives 0.
  layout->spare_mask = AllOnes(bits_per_pixel) & ~(red_mask | green_mask | blue_mask | alpha_mask);
  FindMaskRun(red_mask, &layout->red_lowest_bit, &layout->red_width);
  FindMaskRun(green_mask, &layout->green_lowest_bit, &layout->green_width);
  FindMaskRun(blue_mask, &layout->blue_lowest_bit, &layout->blue_width);
  FindMaskRun(alpha_mask, &layout->alpha_lowest_bit, &layout->alpha_width);
  FindMaskRun(layout->spare_mask, &layout->spare_lowest_bit, &layout->spare_width);
  return 0;
}

ColorLayout* UpdateColorLayoutSpareMask(ColorLayout* layout) {
  int widths = layout->red_width + layout->green_width + layout->blue_width + layout->alpha_width;
  // When the four widths fill the pixel, the spare mask is cleared without looking at the masks.
  // spare_lowest_bit and spare_width are not changed here. The layout is returned so calls can be
  // chained.
  if (widths == layout->bits_per_pixel) {
    layout->spare_mask = 0;
  } else {
    layout->spare_mask = AllOnes(layout->bits_per_pixel) &
                         ~(layout->red_mask | layout->green_mask | layout->blue_mask | layout->alpha_mask);
  }
  return layout;
}

uint32_t ComposePixelCode(const ColorLayout* layout, int red, int green, int blue, int alpha) {
  // One-byte layouts search all 256 entries for the least squared RGB distance. The strict < keeps
  // the first entry on a tie, and alpha is ignored.
  if (layout->bytes_per_pixel == 1) {
    int best_index = 0;
    int best_distance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = layout->palette[i];
      int db = e.blue - blue, dg = e.green - green, dr = e.red - red;
      int distance = db * db + dg * dg + dr * dr;
      if (distance < best_distance) {
        best_distance = distance;
        best_index = i;
      }
    }
    return static_cast<uint32_t>(best_index);
  }
  // Example for 5-6-5 and colour (255, 128, 0): 31 << 11 | 32 << 5 gives 0xFC00, then spare_mask
  // is ORed in.
  uint32_t code = FitByteToWidth(red, layout->red_width) << layout->red_lowest_bit;
  code |= FitByteToWidth(green, layout->green_width) << layout->green_lowest_bit;
  code |= FitByteToWidth(blue, layout->blue_width) << layout->blue_lowest_bit;
  // With no alpha channel, the alpha argument has no effect.
  if (layout->alpha_width != 0) code |= FitByteToWidth(alpha, layout->alpha_width) << layout->alpha_lowest_bit;
  return code | layout->spare_mask;
}

int SplitPixelCode(const ColorLayout* layout, uint32_t code, int* red, int* green, int* blue, int* alpha) {
  const ColorLayout& l = *layout;
  // When all three colour channels are 8 bits wide, their fields are read as they are, with no
  // scaling.
  if (l.red_width == 8 && l.green_width == 8 && l.blue_width == 8) {
    if (red) *red = static_cast<int>((code & l.red_mask) >> l.red_lowest_bit);
    if (green) *green = static_cast<int>((code & l.green_mask) >> l.green_lowest_bit);
    if (blue) *blue = static_cast<int>((code & l.blue_mask) >> l.blue_lowest_bit);
    if (alpha) {
      *alpha = l.alpha_width == 8 ? static_cast<int>((code & l.alpha_mask) >> l.alpha_lowest_bit)
                                  : ScaleFieldTo255(code, l.alpha_mask, l.alpha_lowest_bit, l.alpha_width);
    }
    return 0;
  }
  // Example for 5-6-5 code 0xFC00: red 31 * 255 / 31 = 255, green 32 * 255 / 63 = 129, blue 0, and
  // alpha 0 because its width is 0.
  if (red) *red = ScaleFieldTo255(code, l.red_mask, l.red_lowest_bit, l.red_width);
  if (green) *green = ScaleFieldTo255(code, l.green_mask, l.green_lowest_bit, l.green_width);
  if (blue) *blue = ScaleFieldTo255(code, l.blue_mask, l.blue_lowest_bit, l.blue_width);
  if (alpha) *alpha = ScaleFieldTo255(code, l.alpha_mask, l.alpha_lowest_bit, l.alpha_width);
  return 0;
}

}  // namespace tervalo
