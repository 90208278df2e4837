// screen_output.cpp -- DIB copies into the window's picture, scaled nearest-pixel, then shown by the backend.
#include "platform/gdi/screen_output.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/kernel/row_loop_build.h"

namespace tervalo::platform {

struct DeviceContext {
  void* window;
};

namespace {

DeviceContext g_window_dc = {nullptr};
std::vector<uint32_t> g_picture_pixels;
int g_picture_width = 0;
int g_picture_height = 0;
// Counted once the window has the rows.
int g_present_count = 0;
PresentObserver g_present_observer = nullptr;

int ChannelShift(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int ChannelWidth(uint32_t mask) {
  mask >>= ChannelShift(mask);
  int width = 0;
  while ((mask & 1u) != 0) {
    mask >>= 1;
    ++width;
  }
  return width;
}

uint32_t WidenChannel(uint32_t value, int width) {
  if (width >= 8) return (value >> (width - 8)) & 0xFF;
  if (width <= 0) return 0;
  uint32_t result = value << (8 - width);
  // Repeat the top bits into the low ones so that full scale stays full scale.
  for (int filled = width; filled < 8; filled += width) result |= result >> width;
  return result & 0xFF;
}

// The picture grows to hold every destination (headless) or follows the window (sdl).
void FitPicture(void* window, int right, int bottom) {
  int width = g_picture_width;
  int height = g_picture_height;
  if (ActiveScreenOutputBackend().window_client_size(window, &width, &height)) {
    // the window's own size
  } else {
    if (right > width) width = right;
    if (bottom > height) height = bottom;
  }
  if (width == g_picture_width && height == g_picture_height) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  for (int y = 0; y < height && y < g_picture_height; ++y) {
    int copy = width < g_picture_width ? width : g_picture_width;
    std::memcpy(&pixels[static_cast<size_t>(y) * width], &g_picture_pixels[static_cast<size_t>(y) * g_picture_width],
                static_cast<size_t>(copy) * sizeof(uint32_t));
  }
  g_picture_pixels.swap(pixels);
  g_picture_width = width;
  g_picture_height = height;
}

// The image's rows; a negative height only says they run top-down.
int ImageRows(const BITMAPINFO* info) {
  return info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
}

const uint8_t* SourceRow(const void* bits, const BITMAPINFO* info, int row) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int64_t pitch = (static_cast<int64_t>(h.biWidth) * h.biBitCount / 8 + 3) & ~int64_t{3};
  int stored = h.biHeight < 0 ? row : ImageRows(info) - 1 - row;
  return static_cast<const uint8_t*>(bits) + pitch * stored;
}

bool InfoIsUsable(const BITMAPINFO* info) {
  if (info == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  return h.biWidth > 0 && h.biHeight != 0 && (h.biBitCount == 16 || h.biBitCount == 32);
}

// Each build's own register width: 32-byte vectors on AVX2, 16-byte on the SSE2 baseline, where a 32-byte vector
// is split into halves that GCC joins poorly. The spans are written in vectors rather than left to the
// vectoriser, which GCC's sanitizers keep from running: the checked builds run the same wide loads and stores as
// the shipped one.
typedef uint32_t Words8 __attribute__((vector_size(32)));
typedef uint32_t Words4 __attribute__((vector_size(16)));
typedef uint16_t Halves8 __attribute__((vector_size(16)));
typedef uint16_t Halves16 __attribute__((vector_size(32)));

// r8 = r5 << 3 | r5 >> 2 and g8 = g6 << 2 | g6 >> 4 in place, computed rather than looked up.
[[gnu::always_inline]] inline uint32_t WidenRgb565(uint32_t p) {
  return (p & 0xF800) << 8 | (p & 0xE000) << 3 | (p & 0x07E0) << 5 | (p & 0x0600) >> 1 | (p & 0x001F) << 3 |
         (p & 0x001C) >> 2;
}

// Each pixel's two output halves, G8 << 8 | B8 and R8, fit 16-bit lanes: computed a whole vector of pixels at a
// time, then interleaved into XRGB words.
template <class H>
[[gnu::always_inline]] inline void WidenRgb565Halves(const H& p, H& green_blue, H& red) {
  green_blue = (p & 0x07E0) << 5 | (p & 0x0600) >> 1 | (p & 0x001F) << 3 | (p & 0x001C) >> 2;
  red = (p >> 8 & 0x00F8) | p >> 13;
}

// Eight pixels a step in 16-byte vectors, then the last few one by one.
[[gnu::always_inline]] inline void WidenRgb565Loop8(const uint16_t* source, int count, uint32_t* out) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    Halves8 p;
    std::memcpy(&p, source + i, sizeof p);
    Halves8 green_blue, red;
    WidenRgb565Halves(p, green_blue, red);
    const Words4 low = __builtin_bit_cast(Words4, __builtin_shufflevector(green_blue, red, 0, 8, 1, 9, 2, 10, 3, 11));
    const Words4 high =
        __builtin_bit_cast(Words4, __builtin_shufflevector(green_blue, red, 4, 12, 5, 13, 6, 14, 7, 15));
    std::memcpy(out + i, &low, sizeof low);
    std::memcpy(out + i + 4, &high, sizeof high);
  }
  for (; i < count; ++i) out[i] = WidenRgb565(source[i]);
}

// Sixteen pixels a step in 32-byte vectors, the rest as the eight-pixel loop does it. AVX2 interleaves within
// 16-byte lanes, so the load's middle quarters swap first and each interleave gives eight pixels in order.
[[gnu::always_inline]] inline void WidenRgb565Loop16(const uint16_t* source, int count, uint32_t* out) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    Halves16 loaded;
    std::memcpy(&loaded, source + i, sizeof loaded);
    const Halves16 p = __builtin_shufflevector(loaded, loaded, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    Halves16 green_blue, red;
    WidenRgb565Halves(p, green_blue, red);
    const Words8 low = __builtin_bit_cast(Words8, __builtin_shufflevector(green_blue, red, 0, 16, 1, 17, 2, 18, 3, 19,
                                                                          8, 24, 9, 25, 10, 26, 11, 27));
    const Words8 high = __builtin_bit_cast(Words8, __builtin_shufflevector(green_blue, red, 4, 20, 5, 21, 6, 22, 7,
                                                                           23, 12, 28, 13, 29, 14, 30, 15, 31));
    std::memcpy(out + i, &low, sizeof low);
    std::memcpy(out + i + 8, &high, sizeof high);
  }
  WidenRgb565Loop8(source + i, count - i, out + i);
}

// One vector of type W (Words8 or Words4) a step.
template <class W>
[[gnu::always_inline]] inline void WidenXrgbLoop(const uint32_t* source, int count, uint32_t* out) {
  constexpr int kLanes = sizeof(W) / sizeof(uint32_t);
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    W pixels;
    std::memcpy(&pixels, source + i, sizeof pixels);
    pixels &= 0xFFFFFFu;
    std::memcpy(out + i, &pixels, sizeof pixels);
  }
  for (; i < count; ++i) out[i] = source[i] & 0xFFFFFFu;
}

TERVALO_ROW_LOOP_BUILDS(WidenRgb565Span, (const uint16_t* source, int count, uint32_t* out), (source, count, out),
                        WidenRgb565Loop16, WidenRgb565Loop8)
TERVALO_ROW_LOOP_BUILDS(WidenXrgbSpan, (const uint32_t* source, int count, uint32_t* out), (source, count, out),
                        WidenXrgbLoop<Words8>, WidenXrgbLoop<Words4>)

// One source row into XRGB8888, widened as WidenToXrgb8888 says: through the column map when scaled, as one
// span when the columns follow each other.
class RowWidener {
 public:
  explicit RowWidener(const BITMAPINFO* info) : info_(info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    bool fields = h.biCompression == BI_BITFIELDS;
    rgb565_ = h.biBitCount == 16 && fields && BitfieldMask(*info, 0) == 0xF800 && BitfieldMask(*info, 1) == 0x07E0 &&
              BitfieldMask(*info, 2) == 0x001F;
    xrgb_ = h.biBitCount == 32 && (!fields || (BitfieldMask(*info, 0) == 0xFF0000 &&
                                               BitfieldMask(*info, 1) == 0xFF00 && BitfieldMask(*info, 2) == 0xFF));
  }

  void Widen(const uint8_t* row, const int* columns, int count, bool span, uint32_t* out) const {
    if (rgb565_) {
      const uint16_t* source = reinterpret_cast<const uint16_t*>(row);
      if (span) {
        WidenRgb565Span(source + columns[0], count, out);
      } else {
        for (int i = 0; i < count; ++i) out[i] = WidenRgb565(source[columns[i]]);
      }
    } else if (xrgb_) {
      const uint32_t* source = reinterpret_cast<const uint32_t*>(row);
      if (span) {
        WidenXrgbSpan(source + columns[0], count, out);
      } else {
        for (int i = 0; i < count; ++i) out[i] = source[columns[i]] & 0xFFFFFFu;
      }
    } else {
      for (int i = 0; i < count; ++i) {
        uint32_t pixel = 0;
        int bytes = info_->bmiHeader.biBitCount / 8;
        std::memcpy(&pixel, row + static_cast<size_t>(columns[i]) * bytes, bytes);
        out[i] = WidenToXrgb8888(pixel, info_);
      }
    }
  }

 private:
  const BITMAPINFO* info_;
  bool rgb565_ = false;
  bool xrgb_ = false;
};

// The source bytes behind each row the window's surface shows, as last widened into it.
class ShownRows {
 public:
  // Starts a present of `count` pixels a row from column `first_x`; forgets every row when anything that
  // shapes the rows differs from the last present.
  void Begin(const WindowRows& rows, int first_x, int count, const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    Key key{rows.pixels, rows.pitch, rows.width, rows.height, rows.lineage, first_x, count, h.biBitCount,
            h.biCompression, {BitfieldMask(*info, 0), BitfieldMask(*info, 1), BitfieldMask(*info, 2)}};
    row_bytes_ = static_cast<size_t>(count) * (h.biBitCount / 8);
    if (!(key == key_) || !active_) {
      key_ = key;
      bytes_.assign(row_bytes_ * static_cast<size_t>(rows.height), 0);
      known_.assign(static_cast<size_t>(rows.height), 0);
    }
    active_ = true;
  }

  // True when row `py` already shows exactly these source bytes; otherwise records them (the caller widens).
  bool Unchanged(int py, const uint8_t* source) {
    if (!active_) return false;
    uint8_t* kept = bytes_.data() + row_bytes_ * static_cast<size_t>(py);
    if (known_[static_cast<size_t>(py)] != 0 && std::memcmp(kept, source, row_bytes_) == 0) return true;
    std::memcpy(kept, source, row_bytes_);
    known_[static_cast<size_t>(py)] = 1;
    return false;
  }

 private:
  struct Key {
    const uint32_t* pixels;
    int pitch, width, height;
    uint64_t lineage;
    int first_x, count;
    uint32_t bit_count, compression, masks[3];
    bool operator==(const Key&) const = default;
  };
  Key key_{};
  bool active_ = false;
  size_t row_bytes_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> known_;
};

ShownRows g_shown;

// Source rectangle in top-down rows; returns the rows drawn.
int Blit(HDC dc, int x, int y, int width, int height, int source_x, int source_top, int source_width,
         int source_height, const void* bits, const BITMAPINFO* info) {
  if (dc == nullptr || bits == nullptr || !InfoIsUsable(info)) return 0;
  if (width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) return 0;
  int image_height = ImageRows(info);
  // A window whose surface holds XRGB8888 is written straight into; otherwise the kept picture is.
  WindowRows rows{};
  const ScreenOutputBackend& backend = ActiveScreenOutputBackend();
  const bool direct = backend.open_window_rows(dc->window, &rows);
  if (!direct) {
    FitPicture(dc->window, x + width, y + height);
    rows = WindowRows{g_picture_width, g_picture_height, g_picture_width, g_picture_pixels.data(), 0};
    g_shown = ShownRows{};  // the picture path may write into the same window surface
  }

  // The destination columns inside the picture whose source column lies inside the image.
  std::vector<int> columns;
  int first_x = -1;
  columns.reserve(static_cast<size_t>(width));
  const bool unscaled = source_width == width;
  for (int dx = 0; dx < width; ++dx) {
    int px = x + dx;
    int sx = unscaled ? source_x + dx : source_x + static_cast<int>(static_cast<int64_t>(dx) * source_width / width);
    bool inside = px >= 0 && px < rows.width && sx >= 0 && sx < info->bmiHeader.biWidth;
    if (!inside) {
      if (first_x >= 0) break;
      continue;
    }
    if (first_x < 0) first_x = px;
    columns.push_back(sx);
  }
  RowWidener widener(info);
  // Unscaled presents into the window's own surface widen only the rows whose source changed.
  ShownRows& shown = g_shown;
  if (direct && unscaled && first_x >= 0) {
    shown.Begin(rows, first_x, static_cast<int>(columns.size()), info);
  } else {
    shown = ShownRows{};
  }
  int top = rows.height;
  int bottom = 0;
  for (int dy = 0; dy < height && first_x >= 0; ++dy) {
    int py = y + dy;
    if (py < 0 || py >= rows.height) continue;
    int sy = source_top + static_cast<int>(static_cast<int64_t>(dy) * source_height / height);
    if (sy < 0 || sy >= image_height) continue;
    uint32_t* out = rows.pixels + static_cast<ptrdiff_t>(py) * rows.pitch + first_x;
    const uint8_t* source_row = SourceRow(bits, info, sy);
    if (!shown.Unchanged(py, source_row + static_cast<size_t>(columns[0]) * (info->bmiHeader.biBitCount / 8))) {
      widener.Widen(source_row, columns.data(), static_cast<int>(columns.size()), unscaled, out);
    }
    if (py < top) top = py;
    if (py + 1 > bottom) bottom = py + 1;
  }
  if (direct) {
    backend.close_window_rows(dc->window, top, bottom);
  } else if (top < bottom) {
    backend.present_picture(dc->window, WindowPicture{g_picture_width, g_picture_height, g_picture_pixels.data()},
                            top, bottom);
  }
  ++g_present_count;
  if (g_present_observer != nullptr) g_present_observer(g_present_count);
  return bottom > top ? bottom - top : 0;
}

}  // namespace

const ScreenOutputBackend& ActiveScreenOutputBackend() {
  return IsHeadless() ? HeadlessScreenOutputBackend() : SdlScreenOutputBackend();
}

uint32_t WidenToXrgb8888(uint32_t pixel, const BITMAPINFO* info) {
  uint32_t masks[3] = {BitfieldMask(*info, 0), BitfieldMask(*info, 1), BitfieldMask(*info, 2)};
  if (info->bmiHeader.biCompression != BI_BITFIELDS) {
    bool sixteen = info->bmiHeader.biBitCount == 16;
    masks[0] = sixteen ? 0x7C00u : 0xFF0000u;
    masks[1] = sixteen ? 0x03E0u : 0x00FF00u;
    masks[2] = sixteen ? 0x001Fu : 0x0000FFu;
  }
  uint32_t result = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t value = (pixel & masks[c]) >> ChannelShift(masks[c]);
    result |= WidenChannel(value, ChannelWidth(masks[c])) << (16 - 8 * c);
  }
  return result;
}

HDC GetDC(void* window) {
  if (window == nullptr) return nullptr;
  g_window_dc.window = window;
  return &g_window_dc;
}

int ReleaseDC(void* /*window*/, HDC dc) { return dc != nullptr ? 1 : 0; }

int SetDIBitsToDevice(HDC dc, int x, int y, int width, int height, int source_x, int source_y, int start_line,
                      int lines, const void* bits, const BITMAPINFO* info, uint32_t /*usage*/) {
  if (!InfoIsUsable(info)) return 0;
  int image_height = ImageRows(info);
  // Rows are counted from the bottom: the scan lines start_line .. start_line + lines - 1 are supplied.
  int rows = height < lines ? height : lines;
  int source_top = image_height - (source_y - start_line) - rows;
  return Blit(dc, x, y, width, rows, source_x, source_top, width, rows, bits, info);
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int source_x, int source_y, int source_width,
                  int source_height, const void* bits, const BITMAPINFO* info, uint32_t /*usage*/,
                  uint32_t /*rop*/) {
  if (!InfoIsUsable(info)) return 0;
  int image_height = ImageRows(info);
  int source_top = image_height - source_y - source_height;
  return Blit(dc, x, y, width, height, source_x, source_top, source_width, source_height, bits, info);
}

int GetPresentCount() { return g_present_count; }

void SetPresentObserver(PresentObserver observer) { g_present_observer = observer; }

WindowPicture GetLastPresentedPicture() {
  return WindowPicture{g_picture_width, g_picture_height, g_picture_pixels.empty() ? nullptr : g_picture_pixels.data()};
}

void ResetPresentCapture() {
  g_picture_pixels.clear();
  g_picture_width = 0;
  g_picture_height = 0;
  g_present_count = 0;
}

}  // namespace tervalo::platform
