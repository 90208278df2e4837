// convert_pixels.cpp -- ConvertPixelRect: palette remaps, index copies, same-format copies, key-to-alpha,
// the dedicated conversions of the common formats and the general per-pixel path.
#include "engine/image/convert_pixels.h"

#include <cstring>

#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

// The formats the dedicated conversions know.
enum KnownFormat { FMT_OTHER, FMT_PALETTE, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_R8G8B8, FMT_X8R8G8B8,
                   // The layouts the dedicated loops in RunDedicatedConversion recognise by their
                   // masks. FMT_OTHER leaves a pair to the other paths.
                   FMT_A8R8G8B8 };

bool HasMasks(const ColorLayout* l, int bits, uint32_t r, uint32_t g, uint32_t b) {
  return l->bits_per_pixel == bits && l->red_mask == r && l->green_mask == g && l->blue_mask == b;
}

// Any 8-bit source counts as a palette whatever its masks say. R8G8B8 ignores the alpha mask, and
// R5G6B5 requires no alpha.
KnownFormat IdentifyFormat(const ColorLayout* l, bool as_source) {
  if (as_source && l->bits_per_pixel == 8) return FMT_PALETTE;
  if (HasMasks(l, 16, 0xF800, 0x7E0, 0x1F) && l->alpha_mask == 0) return FMT_R5G6B5;
  if (HasMasks(l, 16, 0x7C00, 0x3E0, 0x1F)) {
    if (l->alpha_mask == 0) return FMT_X1R5G5B5;
    if (l->alpha_mask == 0x8000) return FMT_A1R5G5B5;
  }
  if (HasMasks(l, 24, 0xFF0000, 0xFF00, 0xFF)) return FMT_R8G8B8;
  if (HasMasks(l, 32, 0xFF0000, 0xFF00, 0xFF)) {
    if (l->alpha_mask == 0) return FMT_X8R8G8B8;
    if (l->alpha_mask == 0xFF000000u) return FMT_A8R8G8B8;
  }
  return FMT_OTHER;
}

// destination, source and alpha already point at the rectangle's top-left pixel. al is never null.
// key is compared as a raw pixel code when skipping and in the dedicated loops; elsewhere it is
// split as red at bit 16, green at 8 and blue at 0.
struct Job {
  uint8_t* destination;
  int destination_pitch;
  const ColorLayout* dl;
  const uint8_t* source;
  int source_pitch;
  const ColorLayout* sl;
  const uint8_t* alpha;
  int alpha_pitch;
  const ColorLayout* al;
  int width;
  int height;
  int mirror;
  int skip;
  uint32_t key;
};

uint8_t* DestinationPixel(const Job& j, int x, int y) {
  // Mirroring reverses the columns within each row: source x 0 lands in column width - 1.
  int column = j.mirror ? j.width - 1 - x : x;
  return j.destination + static_cast<intptr_t>(y) * j.destination_pitch +
         static_cast<intptr_t>(column) * j.dl->bytes_per_pixel;
}

const uint8_t* SourcePixel(const Job& j, int x, int y) {
  return j.source + static_cast<intptr_t>(y) * j.source_pitch + static_cast<intptr_t>(x) * j.sl->bytes_per_pixel;
}

// Runs fn over every pixel, fn mapping a source value to a destination pixel value; the pixel sizes are
// template arguments so that each dedicated loop compiles to plain loads, shifts and stores.
template <int SourceBytes, int DestinationBytes, typename Fn>
void RunDedicatedSized(const Job& j, Fn fn) {
  for (int y = 0; y < j.height; ++y) {
    const uint8_t* s = j.source + static_cast<intptr_t>(y) * j.source_pitch;
    uint8_t* d = j.destination + static_cast<intptr_t>(y) * j.destination_pitch;
    for (int x = 0; x < j.width; ++x, s += SourceBytes, d += DestinationBytes) {
      // For a one-byte source the pixel is the palette word of its index. The lambdas below read
      // it as red at bit 16, green at 8 and blue at 0.
      uint32_t v = SourceBytes == 1 ? LoadPaletteWord(j.sl->palette, s[0]) : LoadPixel(s, SourceBytes);
      StorePixel(d, DestinationBytes, fn(v));
    }
  }
}

template <int SourceBytes, typename Fn>
void RunDedicatedToAny(const Job& j, Fn fn) {
  switch (j.dl->bytes_per_pixel) {
    case 2: RunDedicatedSized<SourceBytes, 2>(j, fn); break;
    case 3: RunDedicatedSized<SourceBytes, 3>(j, fn); break;
    // The default case stands for 4 bytes. The dedicated destinations are 16-, 24- or 32-bit
    // layouts.
    default: RunDedicatedSized<SourceBytes, 4>(j, fn); break;
  }
}

// The dedicated conversions never mirror; the source is a palette (1 byte), 16, 24 or 32 bits.
template <typename Fn>
void RunDedicated(const Job& j, Fn fn) {
  switch (j.sl->bytes_per_pixel) {
    case 1: RunDedicatedToAny<1>(j, fn); break;
    case 2: RunDedicatedToAny<2>(j, fn); break;
    case 3: RunDedicatedToAny<3>(j, fn); break;
    default: RunDedicatedToAny<4>(j, fn); break;
  }
}

// Example: To555(0xFF8000) gives 31 << 10 | 16 << 5 | 0, which is 0x7E00.
uint32_t To555(uint32_t rgb) { return ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F); }
uint32_t To565(uint32_t rgb) { return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F); }
// Each field lands at the top of its byte with zero low bits, so 0xFFFF becomes 0xF8FCF8.
uint32_t From565(uint32_t p) { return ((p & 0xF800) << 8) | ((p & 0x7E0) << 5) | ((p & 0x1F) << 3); }
// 5-6-5 to 5-5-5 by dropping green's lowest bit. Example: 0xFFFF becomes 0x1F | 0x7FE0, which is
// 0x7FFF.
uint32_t Drop565Green(uint32_t p) { return (p & 0x1F) | ((p & 0xFFC0) >> 1); }

// The dedicated loops; false when no row of the table matches.
bool RunDedicatedConversion(const Job& j, bool key_on) {
  KnownFormat s = IdentifyFormat(j.sl, true);
  KnownFormat d = IdentifyFormat(j.dl, false);
  const uint32_t k = j.key;
  // A 5-6-5 pixel is compared with the key after both are brought to 5-5-5, so the key is given as
  // a 24-bit colour.
  const uint32_t k555 = To555(k);
  if (key_on) {
    if (s == FMT_PALETTE && d == FMT_A1R5G5B5) {
      RunDedicated(j, [k](uint32_t e) {
        // Adding 0x1000000 sets bit 24 for every entry that is not the key. >> 9 moves that bit to
        // 15, the alpha bit, together with red's top five bits. A key entry keeps whatever its own
        // bit 24 held.
        uint32_t e2 = e == k ? e : e + 0x1000000u;
        return ((e2 >> 9) & 0xFC00) | ((e2 >> 6) & 0x3E0) | ((e2 >> 3) & 0x1F);
      });
    } else if ((s == FMT_PALETTE || s == FMT_R8G8B8) && d == FMT_A8R8G8B8) {
      // Pixels other than the key get alpha 0xFF. The key pixel is stored exactly as loaded.
      RunDedicated(j, [k](uint32_t p) { return p == k ? p : p | 0xFF000000u; });
    } else if (s == FMT_R8G8B8 && d == FMT_A1R5G5B5) {
      RunDedicated(j, [k](uint32_t p) { return p == k ? To555(p) : To555(p) | 0x8000; });
    } else if (s == FMT_R5G6B5 && d == FMT_A1R5G5B5) {
      RunDedicated(j, [k555](uint32_t p) {
        uint32_t q = Drop565Green(p);
        return q == k555 ? q : q | 0x8000;
      });
    } else if (s == FMT_R5G6B5 && d == FMT_A8R8G8B8) {
      RunDedicated(j, [k555](uint32_t p) { return Drop565Green(p) == k555 ? From565(p) : From565(p) | 0xFF000000u; });
    } else {
      return false;
    }
    return true;
  }
  // The loops below run when no transparent key is involved.
  if (s == FMT_PALETTE && d == FMT_R5G6B5) {
    RunDedicated(j, [](uint32_t e) { return ((e >> 8) & 0xF800) | ((e >> 5) & 0x7E0) | ((e >> 3) & 0x1F); });
  } else if (s == FMT_PALETTE && d == FMT_X1R5G5B5) {
    // The X1R5G5B5 destinations still get bit 15 set.
    RunDedicated(j, [](uint32_t e) { return ((e >> 9) & 0x7C00) | ((e >> 6) & 0x3E0) | ((e >> 3) & 0x1F) | 0x8000; });
  } else if (s == FMT_PALETTE && d == FMT_X8R8G8B8) {
    RunDedicated(j, [](uint32_t e) { return e | 0xFF000000u; });
  } else if (s == FMT_R8G8B8 && d == FMT_R5G6B5) {
    RunDedicated(j, [](uint32_t p) { return To565(p); });
  } else if (s == FMT_R8G8B8 && d == FMT_X1R5G5B5) {
    RunDedicated(j, [](uint32_t p) { return To555(p) | 0x8000; });
  } else if (s == FMT_R8G8B8 && HasMasks(j.dl, 32, 0xFF0000, 0xFF00, 0xFF)) {
    RunDedicated(j, [](uint32_t p) { return (p & 0xFFFFFF) | 0xFF000000u; });
  } else if (s == FMT_X8R8G8B8 && d == FMT_R5G6B5) {
    RunDedicated(j, [](uint32_t p) { return ((p & 0xF80000) >> 8) | ((p & 0xFC00) >> 5) | ((p & 0xF8) >> 3); });
  } else if (s == FMT_R5G6B5 && (d == FMT_R8G8B8 || d == FMT_X8R8G8B8)) {
    RunDedicated(j, [](uint32_t p) { return From565(p); });
  } else if (s == FMT_R5G6B5 && d == FMT_X1R5G5B5) {
    RunDedicated(j, [](uint32_t p) { return Drop565Green(p); });
  } else if (s == FMT_X1R5G5B5 && d == FMT_R5G6B5) {
    // Red and green move up one bit, and green's old low bit is kept in bit 5. A 5-bit green g
    // becomes 2g + (g & 1), so 0x7FFF becomes 0xFFFF.
    RunDedicated(j, [](uint32_t p) { return ((p & 0x7FE0) << 1) | (p & 0x3F); });
  } else {
    return false;
  }
  return true;
}

// Path 1: indices replaced by the nearest destination entry of their source colour.
void RemapPaletteIndices(const Job& j) {
  // Each distinct source index is searched in the destination palette once and then cached in map.
  // This path never mirrors.
  uint8_t map[256];
  bool mapped[256] = {};
  for (int y = 0; y < j.height; ++y) {
    const uint8_t* s = SourcePixel(j, 0, y);
    uint8_t* d = j.destination + static_cast<intptr_t>(y) * j.destination_pitch;
    for (int x = 0; x < j.width; ++x) {
      uint8_t index = s[x];
      if (!mapped[index]) {
        const PaletteEntry& e = j.sl->palette[index];
        map[index] = static_cast<uint8_t>(ComposePixelCode(j.dl, e.red, e.green, e.blue, 0));
        mapped[index] = true;
      }
      d[x] = map[index];
    }
  }
}

// A stored channel value brought to 8 bits, so that nearest-colour search compares like with like.
int ChannelTo8Bits(uint32_t value, int width) {
  // Wider fields drop their low bits and narrower ones are scaled. Example: a 5-bit value of 16
  // gives 16 * 255 / 31 = 131.
  if (width == 0) return 0;
  if (width == 8) return static_cast<int>(value);
  if (width > 8) return static_cast<int>(value >> (width - 8));
  return static_cast<int>(value * 255 / ((1u << width) - 1));
}

// Path 2: palette indices from the colours of a 16-, 24- or 32-bit source.
void IndicesFromColours(const Job& j) {
  int sbytes = j.sl->bytes_per_pixel;
  // A source of any other pixel size leaves the destination untouched.
  if (sbytes != 2 && sbytes != 3 && sbytes != 4) return;
  const ColorLayout& l = *j.sl;
  for (int y = 0; y < j.height; ++y) {
    uint8_t* d = j.destination + static_cast<intptr_t>(y) * j.destination_pitch;
    for (int x = 0; x < j.width; ++x) {
      uint32_t v = LoadPixel(SourcePixel(j, x, y), sbytes);
      int r = ChannelTo8Bits((v & l.red_mask) >> l.red_lowest_bit, l.red_width);
      int g = ChannelTo8Bits((v & l.green_mask) >> l.green_lowest_bit, l.green_width);
      int b = ChannelTo8Bits((v & l.blue_mask) >> l.blue_lowest_bit, l.blue_width);
      int a = ChannelTo8Bits((v & l.alpha_mask) >> l.alpha_lowest_bit, l.alpha_width);
      // The alpha value is passed on, but ComposePixelCode ignores it for one-byte layouts.
      d[x] = static_cast<uint8_t>(ComposePixelCode(j.dl, r, g, b, a));
    }
  }
}

// Path 3: index bytes copied as they are; the result is the highest index copied.
int CopyIndices(const Job& j) {
  // The highest index copied becomes ConvertPixelRect's return value, and it is 0 when every index
  // is 0. This is the only path that returns anything but 0 or -1.
  int highest = 0;
  for (int y = 0; y < j.height; ++y) {
    const uint8_t* s = SourcePixel(j, 0, y);
    uint8_t* d = j.destination + static_cast<intptr_t>(y) * j.destination_pitch;
    std::memcpy(d, s, static_cast<size_t>(j.width));
    for (int x = 0; x < j.width; ++x) highest = s[x] > highest ? s[x] : highest;
  }
  return highest;
}

// The key is cut to the pixel's size so it matches a 1-, 2- or 3-byte load. Four bytes are
// returned whole because a 32-bit shift is undefined.
uint32_t CutToBytes(uint32_t value, int bytes) { return bytes >= 4 ? value : value & ((1u << (bytes * 8)) - 1); }

// Path 4: rows copied unchanged, with the skip key or mirrored pixel by pixel.
void CopySameFormat(const Job& j) {
  int bytes = j.sl->bytes_per_pixel;
  // With neither skipping nor mirroring, whole rows are copied with memcpy. ConvertPixelRect never
  // lets skip and mirror both be on.
  if (!j.skip && !j.mirror) {
    for (int y = 0; y < j.height; ++y) {
      std::memcpy(DestinationPixel(j, 0, y), SourcePixel(j, 0, y), static_cast<size_t>(j.width) * bytes);
    }
    return;
  }
  uint32_t key = CutToBytes(j.key, bytes);
  for (int y = 0; y < j.height; ++y) {
    for (int x = 0; x < j.width; ++x) {
      uint32_t v = LoadPixel(SourcePixel(j, x, y), bytes);
      // A pixel equal to the key is skipped, so the destination keeps what it held there.
      if (j.skip && v == key) continue;
      StorePixel(DestinationPixel(j, x, y), bytes, v);
    }
  }
}

// Path 6: a transparent key turned into alpha between layouts of the same colour channels.
void KeyToAlphaSameFormat(const Job& j) {
  int bytes = j.dl->bytes_per_pixel;
  // The key is composed with alpha 255, so its alpha (and spare) bits are set. Four-byte source
  // pixels get every bit outside the colour masks set, so any pixel of the key's colour equals
  // key_code whatever its alpha. Such pixels are stored with alpha cleared, and all others with
  // alpha set.
  uint32_t key_code = ComposePixelCode(j.dl, (j.key >> 16) & 0xFF, (j.key >> 8) & 0xFF, j.key & 0xFF, 255);
  uint32_t outside_colour = ~(j.sl->red_mask | j.sl->green_mask | j.sl->blue_mask);
  uint32_t alpha_mask = j.dl->alpha_mask;
  for (int y = 0; y < j.height; ++y) {
    for (int x = 0; x < j.width; ++x) {
      uint32_t v = LoadPixel(SourcePixel(j, x, y), bytes);
      if (bytes == 4) v |= outside_colour;
      StorePixel(DestinationPixel(j, x, y), bytes, v == key_code ? v & ~alpha_mask : v | alpha_mask);
    }
  }
}

uint32_t FieldOf(uint32_t value, uint32_t mask, int lowest_bit) { return (value & mask) >> lowest_bit; }

// A channel value moved from one width to another: narrowing drops low bits, widening scales by the maxima.
// dropped receives the bits a narrowing lost.
uint32_t AdjustWidth(uint32_t x, int difference, uint32_t source_max, uint32_t* dropped) {
  *dropped = 0;
  // Example for narrowing 8 to 5 bits (difference 3): 203 gives 25 with 3 dropped. For widening 5
  // to 8 bits, 31 gives 248 + 31 * 7 / 31 = 255, and 16 gives 128 + 3 = 131.
  if (difference == 0) return x;
  if (difference > 0) {
    *dropped = static_cast<uint32_t>(x & ((uint64_t{1} << difference) - 1));
    return static_cast<uint32_t>(uint64_t{x} >> difference);
  }
  int n = -difference;
  if (source_max == 0) return 0;
  uint64_t widened = (uint64_t{x} << n) + uint64_t{x} * ((uint64_t{1} << n) - 1) / source_max;
  return static_cast<uint32_t>(widened);
}

// A 4x4 ordered-dither matrix holding 0..15. It is scaled by 2^lost / 16 into a threshold per
// pixel.
const int kOrderedDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct GeneralOptions {
  bool alpha_from_image;
  int transparent_to_alpha;
  int dither_mode;
  int clear_color;
  int alpha_from_red;
};

void RunGeneralPath(const Job& j, const GeneralOptions& o) {
  const ColorLayout& s = *j.sl;
  const ColorLayout& d = *j.dl;
  const ColorLayout& a = *j.al;
  bool dest_alpha = d.alpha_width != 0;
  bool source_alpha = s.alpha_width != 0;
  bool needed = s.red_width != d.red_width || s.green_width != d.green_width ||
                (o.alpha_from_image && a.red_width != d.alpha_width);
  int diff[4] = {0, 0, 0, 0};  // red, green, blue, alpha: source width minus destination width
  if (needed) {
    diff[0] = s.red_width - d.red_width;
    diff[1] = s.green_width - d.green_width;
    diff[2] = s.blue_width - d.blue_width;
    diff[3] = (o.alpha_from_image ? a.red_width : s.alpha_width) - d.alpha_width;
  }
  uint32_t source_max[4] = {s.red_mask >> s.red_lowest_bit, s.green_mask >> s.green_lowest_bit,
                            s.blue_mask >> s.blue_lowest_bit,
                            o.alpha_from_image ? a.red_mask >> a.red_lowest_bit : s.alpha_mask >> s.alpha_lowest_bit};
  uint32_t dest_max[4] = {d.red_mask >> d.red_lowest_bit, d.green_mask >> d.green_lowest_bit,
                          d.blue_mask >> d.blue_lowest_bit, d.alpha_mask >> d.alpha_lowest_bit};
  const int dest_low[4] = {d.red_lowest_bit, d.green_lowest_bit, d.blue_lowest_bit, d.alpha_lowest_bit};
  // full_alpha is the all-ones alpha field, and it is 0 when the destination has no alpha.
  uint32_t full_alpha = d.alpha_mask >> d.alpha_lowest_bit;

  // The key's channels in the source's own format, for transparent-to-alpha.
  uint32_t key_channels[3] = {0, 0, 0};
  if (o.transparent_to_alpha) {
    int kr = (j.key >> 16) & 0xFF, kg = (j.key >> 8) & 0xFF, kb = j.key & 0xFF;
    uint32_t key_value;
    if (s.bytes_per_pixel == 1) {
      // For a palette source the key is first matched to its nearest palette index. That entry's
      // colour is then what pixels are compared against.
      key_value = LoadPaletteWord(s.palette, static_cast<int>(ComposePixelCode(&s, kr, kg, kb, 255)));
    } else {
      key_value = ComposePixelCode(&s, kr, kg, kb, 255);
    }
    key_channels[0] = FieldOf(key_value, s.red_mask, s.red_lowest_bit);
    key_channels[1] = FieldOf(key_value, s.green_mask, s.green_lowest_bit);
    key_channels[2] = FieldOf(key_value, s.blue_mask, s.blue_lowest_bit);
  }

  int sbytes = s.bytes_per_pixel;
  int dbytes = d.bytes_per_pixel;
  uint32_t skip_key = CutToBytes(j.key, sbytes);
  uint32_t carry[4] = {0, 0, 0, 0};
  for (int y = 0; y < j.height; ++y) {
    for (int x = 0; x < j.width; ++x) {
      const uint8_t* sp = SourcePixel(j, x, y);
      uint32_t raw = LoadPixel(sp, sbytes);
      // Skipping compares the raw value, which is the index itself for a palette source, before
      // any palette lookup.
      if (j.skip && raw == skip_key) continue;
      uint32_t v = sbytes == 1 ? LoadPaletteWord(s.palette, raw) : raw;
      uint32_t c[4];
      c[0] = FieldOf(v, s.red_mask, s.red_lowest_bit);
      c[1] = FieldOf(v, s.green_mask, s.green_lowest_bit);
      c[2] = FieldOf(v, s.blue_mask, s.blue_lowest_bit);
      uint32_t dropped[4] = {0, 0, 0, 0};
      if (dest_alpha && o.transparent_to_alpha) {
        bool is_key = c[0] == key_channels[0] && c[1] == key_channels[1] && c[2] == key_channels[2];
        // A pixel whose three source fields equal the key's gets alpha 0, and every other pixel
        // gets full alpha.
        c[3] = is_key ? 0 : full_alpha;
      } else {
        // The order alpha is chosen in: the alpha image first, then full alpha for a source with
        // none, 0 for a destination with none, and otherwise the source's alpha resized.
        if (o.alpha_from_image) {
          const uint8_t* ap = j.alpha + static_cast<intptr_t>(y) * j.alpha_pitch +
                              static_cast<intptr_t>(x) * a.bytes_per_pixel;
          uint32_t av = a.bytes_per_pixel == 1 ? LoadPaletteWord(a.palette, ap[0]) : LoadPixel(ap, a.bytes_per_pixel);
          c[3] = AdjustWidth(FieldOf(av, a.red_mask, a.red_lowest_bit), diff[3], source_max[3], &dropped[3]);
        } else if (!source_alpha) {
          c[3] = full_alpha;
        } else if (!dest_alpha) {
          c[3] = 0;
        } else {
          c[3] = AdjustWidth(FieldOf(v, s.alpha_mask, s.alpha_lowest_bit), diff[3], source_max[3], &dropped[3]);
        }
        if (o.alpha_from_red) {
          // Alpha becomes the red field before that field is resized, and nothing is dropped, so
          // alpha is never dithered.
          c[3] = c[0];
          dropped[3] = 0;
        }
      }
      for (int i = 0; i < 3; ++i) c[i] = AdjustWidth(c[i], diff[i], source_max[i], &dropped[i]);
      // The colour fields are zeroed after resizing, and alpha is kept.
      if (o.clear_color) c[0] = c[1] = c[2] = 0;
      if (needed) {
        for (int i = 0; i < 4; ++i) {
          if (diff[i] <= 0) continue;
          // Only channels that narrowed are dithered. lost is capped at 31 so that 1u << lost
          // stays in range.
          int lost = diff[i] > 31 ? 31 : diff[i];
          if (o.dither_mode == 1) {
            // Example with lost 3: matrix entry 8 gives a threshold of 8 * 8 / 16 = 4, so dropped
            // bits of 5 round the channel up.
            uint32_t threshold = static_cast<uint32_t>(kOrderedDither[y & 3][x & 3]) * (1u << lost) / 16;
            if (dropped[i] > threshold) c[i] += 1;
          } else if (o.dither_mode == 2) {
            // The carry builds up across every pixel and every row and is never reset. Each time
            // it reaches 2^lost, it adds one to the channel.
            carry[i] += dropped[i];
            if (carry[i] >= (1u << lost)) {
              carry[i] -= 1u << lost;
              c[i] += 1;
            }
          }
        }
        // Rounding up can pass the field's maximum, as 31 + 1 does, so each channel is clamped.
        for (int i = 0; i < 4; ++i) c[i] = c[i] > dest_max[i] ? dest_max[i] : c[i];
      }
      uint32_t code = 0;
      // Lowest bits of 32 or more are left out of the code, so no shift reaches the pixel width.
      for (int i = 0; i < 4; ++i) code |= dest_low[i] < 32 ? c[i] << dest_low[i] : 0;
      uint8_t* dp = DestinationPixel(j, x, y);
      switch (dbytes) {
        // One-byte destinations get the code as it is, with no palette search. Two- and four-byte
        // destinations also get their spare bits set, and three-byte ones do not.
        case 1: dp[0] = static_cast<uint8_t>(code); break;
        case 2: StorePixel16(dp, code | d.spare_mask); break;
        case 3: StorePixel24(dp, code); break;
        case 4: StorePixel32(dp, code | d.spare_mask); break;
        default: break;
      }
    }
  }
}

// Used as the alpha layout when the caller passes none, so al can always be read.
const ColorLayout kEmptyLayout = {};

}  // namespace

int ConvertPixelRect(uint8_t* destination, int destination_pitch, const ColorLayout* destination_layout,
                     const uint8_t* source, int source_pitch, const ColorLayout* source_layout,
                     const uint8_t* alpha_pixels, int alpha_pitch, const ColorLayout* alpha_layout,
                     int destination_x, int destination_y, const RECT* source_rect, int mirror_flag,
                     int transparent_to_alpha_flag, uint32_t key_color, int dither_mode, int clear_color_flag,
                     int alpha_from_red_flag, int skip_flag, int palette_remap_flag) {
  const ColorLayout* dl = destination_layout;
  const ColorLayout* sl = source_layout;
  const ColorLayout* al = alpha_layout ? alpha_layout : &kEmptyLayout;
  bool dest_alpha = dl->alpha_width != 0;
  bool source_alpha = sl->alpha_width != 0;
  // Destination alpha that comes from an alpha image or from the source's own alpha turns
  // transparent-to-alpha off. An alpha image is used only when the source has no alpha of its own.
  bool alpha_present = dest_alpha && (alpha_pixels != nullptr || source_alpha);
  bool alpha_from_image = dest_alpha && alpha_pixels != nullptr && !source_alpha;
  if (alpha_present || !dest_alpha || alpha_from_red_flag) transparent_to_alpha_flag = 0;
  // Mirroring turns skipping off.
  if (mirror_flag) skip_flag = 0;
  int width = source_rect->right - source_rect->left;
  int height = source_rect->bottom - source_rect->top;
  // An empty or inverted source rectangle returns -1 and writes nothing.
  if (width <= 0 || height <= 0) return -1;

  Job j;
  j.destination = destination + static_cast<intptr_t>(destination_y) * destination_pitch +
                  static_cast<intptr_t>(destination_x) * dl->bytes_per_pixel;
  j.destination_pitch = destination_pitch;
  j.dl = dl;
  j.source = source + static_cast<intptr_t>(source_rect->top) * source_pitch +
             static_cast<intptr_t>(source_rect->left) * sl->bytes_per_pixel;
  j.source_pitch = source_pitch;
  j.sl = sl;
  j.alpha = alpha_from_image ? alpha_pixels + static_cast<intptr_t>(source_rect->top) * alpha_pitch +
                                   static_cast<intptr_t>(source_rect->left) * al->bytes_per_pixel
                             : nullptr;
  j.alpha_pitch = alpha_pitch;
  j.al = al;
  j.width = width;
  j.height = height;
  j.mirror = mirror_flag;
  j.skip = skip_flag;
  j.key = key_color;

  bool dest_index = dl->bits_per_pixel == 8;
  bool source_index = sl->bits_per_pixel == 8;
  // The paths are tried in order. Palettes that differ are remapped, while identical palettes fall
  // through to the plain index copy below.
  if (palette_remap_flag && dl->bytes_per_pixel == 1 && sl->bytes_per_pixel == 1 &&
      std::memcmp(dl->palette, sl->palette, sizeof dl->palette) != 0) {
    j.mirror = 0;
    RemapPaletteIndices(j);
    return 0;
  }
  if (dest_index && !source_index && !alpha_from_red_flag) {
    j.mirror = 0;
    IndicesFromColours(j);
    return 0;
  }
  if (dest_index && source_index && !clear_color_flag && !skip_flag && !alpha_from_red_flag) {
    j.mirror = 0;
    return CopyIndices(j);
  }
  bool same_bits = dl->bits_per_pixel == sl->bits_per_pixel;
  bool same_colour_masks =
      dl->red_mask == sl->red_mask && dl->green_mask == sl->green_mask && dl->blue_mask == sl->blue_mask;
  // The same-format copy requires equal pixel sizes, colour masks and alpha masks, and none of the
  // alpha or clearing options.
  if (!transparent_to_alpha_flag && !alpha_from_image && !clear_color_flag && !alpha_from_red_flag && same_bits &&
      same_colour_masks && dl->alpha_mask == sl->alpha_mask) {
    CopySameFormat(j);
    return 0;
  }
  GeneralOptions options = {alpha_from_image, transparent_to_alpha_flag, dither_mode, clear_color_flag,
                            alpha_from_red_flag};
  // Skipping always leads to the general path.
  if (!skip_flag) {
    if (dest_alpha && transparent_to_alpha_flag && !clear_color_flag && !alpha_from_red_flag && same_bits &&
        same_colour_masks) {
      KeyToAlphaSameFormat(j);
      return 0;
    }
    // The dedicated loops run only without dithering, clearing, alpha-from-red, mirroring or any
    // alpha image. A pair they do not recognise falls through to the general path.
    if (dither_mode == 0 && !clear_color_flag && !alpha_from_red_flag && !mirror_flag && alpha_pixels == nullptr &&
        RunDedicatedConversion(j, transparent_to_alpha_flag != 0)) {
      return 0;
    }
  }
  RunGeneralPath(j, options);
  return 0;
}

}  // namespace tervalo
