// layered_image.cpp -- copies the screen image into a 32-bit section (transparent colour -> alpha 0, all else
// opaque) and hands it to the layered window.
#include "engine/graphics/layered_image.h"

#include "engine/core/system_state.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/graph_image.h"

namespace tervalo {

// Kept between presents so that FitSection can reuse the section while the image keeps the same
// width and height.
LayeredWindowState g_LayeredWindowState;

namespace {

// True only for a layout with no alpha mask and exactly these three channel masks; it chooses the
// direct copy paths below.
bool HasMasks(const ColorLayout& l, uint32_t red, uint32_t green, uint32_t blue) {
  return l.alpha_mask == 0 && l.red_mask == red && l.green_mask == green && l.blue_mask == blue;
}

// Makes the section again when the image's size changed; the frame's rows lie above the image.
bool FitSection(const GraphImage* image, int frame) {
  LayeredWindowState& s = g_LayeredWindowState;
  if (s.dib != nullptr && s.dib_width == image->width && s.dib_height == image->height) return true;
  DeleteLayeredWindowImage();
  // The negative height makes a top-down section, so row 0 is at the top and the frame rows come
  // first; a 640 x 480 image with a frame of 20 gets a section of 640 x 500.
  platform::BITMAPINFO info = platform::MakeBitmapInfo(image->width, -(image->height + frame), 32, platform::BI_RGB);
  void* bits = nullptr;
  s.dib = platform::CreateDIBSection(nullptr, &info, platform::DIB_RGB_COLORS, &bits);
  if (s.dib == nullptr) return false;
  s.dib_pixels = static_cast<uint32_t*>(bits);
  // This is the layout the general conversion path writes into.
  MakeArgb8ColorLayout(&s.argb_layout);
  s.dib_width = image->width;
  s.dib_height = image->height;
  return true;
}

}  // namespace

void UpdateLayeredWindowImage(const GraphImage* image) {
  LayeredWindowState& s = g_LayeredWindowState;
  if (image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0) return;
  // A frame_top of zero or less means there are no frame rows above the image.
  int frame = g_SystemState.run.frame_top > 0 ? g_SystemState.run.frame_top : 0;
  if (!FitSection(image, frame)) return;
  // Only the RGB bits of the transparent colour are compared, so any alpha byte in the setting has
  // no effect.
  uint32_t key = g_DrawState.transparent_color & 0xFFFFFF;
  const ColorLayout& layout = image->layout;
  for (int y = 0; y < image->height; ++y) {
    // Image row y lands at section row y + frame. The product is taken in 64 bits so that it
    // cannot overflow an int.
    uint32_t* out = s.dib_pixels + static_cast<int64_t>(y + frame) * image->width;
    const uint8_t* row = image->pixels + static_cast<int64_t>(y) * image->pitch;
    if (HasMasks(layout, 0xFF0000, 0xFF00, 0xFF) && layout.bytes_per_pixel == 4) {
      const auto* in = reinterpret_cast<const uint32_t*>(row);
      // Pixels matching the key become 0, which is fully transparent; every other pixel keeps its
      // colour and gets alpha 0xFF.
      for (int x = 0; x < image->width; ++x) out[x] = (in[x] & 0xFFFFFF) == key ? 0 : (in[x] | 0xFF000000u);
    } else if (HasMasks(layout, 0xF800, 0x07E0, 0x001F) && layout.bytes_per_pixel == 2) {
      // The key is reduced to 5-6-5 by keeping the top bits of each channel, so 0xFF00FF becomes
      // 0xF81F. The test then runs on 16-bit values, so every 24-bit key that rounds to the same
      // value matches.
      uint32_t key16 = ((key >> 19) & 0x1F) << 11 | ((key >> 10) & 0x3F) << 5 | ((key >> 3) & 0x1F);
      const auto* in = reinterpret_cast<const uint16_t*>(row);
      for (int x = 0; x < image->width; ++x) {
        uint32_t p = in[x];
        // Each channel is shifted into the top of its byte and its low bits stay 0, so a red of
        // 0x1F becomes 0xF8.
        out[x] = p == key16 ? 0 : 0xFF000000u | (p >> 11) << 19 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 3;
      }
    } else {
      // One row is converted per call, with destination row y + frame; the key test is then
      // applied to the converted pixels.
      RECT whole{0, y, image->width, y + 1};
      ConvertPixelRect(reinterpret_cast<uint8_t*>(s.dib_pixels), image->width * 4, &s.argb_layout, image->pixels,
                       image->pitch, &layout, nullptr, 0, nullptr, 0, y + frame, &whole, 0, 1, key, 0, 0, 0, 0, 0);
      for (int x = 0; x < image->width; ++x) out[x] = (out[x] & 0xFFFFFF) == key ? 0 : (out[x] | 0xFF000000u);
    }
  }
  // The key as a COLORREF: red in the low byte.
  uint32_t colorref = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16);
  int width = 0;
  int height = 0;
  GetScreenSizeOrDefault(&width, &height);
  const RECT& rect = g_SystemState.run.window_rect;
  platform::POINT destination{rect.left, rect.top};
  platform::POINT source{0, 0};
  // The size given to the window comes from the screen size plus the frame rows, not from the
  // image.
  platform::SIZE size{width, height + frame};
  // The constant alpha is 255 with per-pixel alpha, so the alpha written above alone decides what
  // shows.
  platform::BLENDFUNCTION blend{platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA};
  platform::HMEMDC dc = platform::CreateCompatibleDC(nullptr);
  // The section is selected into a memory DC only for the call; the old bitmap is put back and the
  // DC deleted afterwards.
  platform::HBITMAP old = platform::SelectBitmap(dc, s.dib);
  platform::UpdateLayeredWindow(g_SystemState.main_window, nullptr, &destination, &size, dc, &source, colorref, &blend,
                                platform::ULW_ALPHA);
  platform::SelectBitmap(dc, old);
  platform::DeleteDC(dc);
}

void DeleteLayeredWindowImage() {
  LayeredWindowState& s = g_LayeredWindowState;
  platform::DeleteBitmap(s.dib);
  // Clearing the size makes the next FitSection make a new section.
  s.dib = nullptr;
  s.dib_pixels = nullptr;
  s.dib_width = 0;
  s.dib_height = 0;
}

}  // namespace tervalo
