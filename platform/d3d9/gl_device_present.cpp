// gl_device_present.cpp -- presents: the back buffer's rectangle into the window's picture, shown whole
// (swapped to the window, or handed to the headless capture), and the raster status of the display.
#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/d3d9/gl_device.h"
#include "platform/ddraw/direct_draw.h"
#include "platform/gdi/screen_output.h"
#include "platform/kernel/clock.h"
#include "platform/window/virtual_mode.h"

namespace tervalo::platform::d3d9 {

namespace {

constexpr int kRefreshHz = 60;

// Full screen: the back buffer centred at the largest whole scale that fits, black around it.
RECT CentredRect(int width, int height, int picture_width, int picture_height) {
  ScreenPlacement place = PlaceScreen(width, height, picture_width, picture_height);
  return RECT{place.x, place.y, place.x + width * place.scale, place.y + height * place.scale};
}

}  // namespace

HRESULT GlDevice::Present(const RECT* source, const RECT* dest, HWND window, const void*) {
  ++Counts().present;
  if (lost_) return D3DERR_DEVICELOST;
  if (!Ready() || back_buffer_ == nullptr) return D3DERR_DEVICELOST;
  HWND shown = window != nullptr ? window : (parameters_.hDeviceWindow != nullptr ? parameters_.hDeviceWindow : window_);
  GlContext& c = *context_;

  int width = 0, height = 0;
  if (IsHeadless()) {
    RECT client{};
    if (shown != nullptr && GetClientRect(shown, &client) != 0) {
      width = client.right - client.left;
      height = client.bottom - client.top;
    }
  } else {
    SDL_GL_GetDrawableSize(c.window, &width, &height);
  }
  const D3DSURFACE_DESC& back = back_buffer_->desc();
  if (width <= 0 || height <= 0) {
    width = static_cast<int>(back.Width);
    height = static_cast<int>(back.Height);
  }
  if (c.picture_texture == 0 || c.picture_width != width || c.picture_height != height) {
    if (c.picture_texture == 0) gl.GenTextures(1, &c.picture_texture);
    gl.BindTexture(GL_TEXTURE_2D, c.picture_texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    c.picture_width = width;
    c.picture_height = height;
    if (!AttachColor(GL_DRAW_FRAMEBUFFER, c.write_fbo, c.picture_texture, 0)) return D3DERR_DRIVERINTERNALERROR;
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
  }

  RECT from{0, 0, static_cast<int>(back.Width), static_cast<int>(back.Height)};
  if (source != nullptr) {
    if (source->left < 0 || source->top < 0 || source->right > from.right || source->bottom > from.bottom ||
        source->left >= source->right || source->top >= source->bottom) {
      return D3DERR_INVALIDCALL;
    }
    from = *source;
  }
  RECT to{0, 0, width, height};
  if (dest != nullptr) {
    to = *dest;
  } else if (!parameters_.Windowed || CurrentVirtualMode().active) {
    to = CentredRect(from.right - from.left, from.bottom - from.top, width, height);
  }
  if (to.left >= to.right || to.top >= to.bottom) return D3DERR_INVALIDCALL;

  if (!AttachColor(GL_READ_FRAMEBUFFER, c.read_fbo, back_buffer_->texture(), 0) ||
      !AttachColor(GL_DRAW_FRAMEBUFFER, c.write_fbo, c.picture_texture, 0)) {
    return D3DERR_DRIVERINTERNALERROR;
  }
  gl.Disable(GL_SCISSOR_TEST);
  // Nearest pixel, as GDI stretches.
  gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.Enable(GL_SCISSOR_TEST);
  if (!GlCheck("present")) return D3DERR_DRIVERINTERNALERROR;
  ShowPicture(shown);
  return D3D_OK;
}

void GlDevice::ShowPicture(HWND window) {
  GlContext& c = *context_;
  if (IsHeadless()) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.picture_width) * c.picture_height);
    RECT whole{0, 0, c.picture_width, c.picture_height};
    if (ReadRect(c, c.picture_texture, 0, D3DFMT_X8R8G8B8, whole, reinterpret_cast<uint8_t*>(pixels.data()),
                 c.picture_width * 4)) {
      BITMAPINFO info{40, c.picture_width, -c.picture_height, 1, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}};
      HDC dc = GetDC(window);
      if (dc != nullptr) {
        SetDIBitsToDevice(dc, 0, 0, c.picture_width, c.picture_height, 0, 0, 0, c.picture_height, pixels.data(),
                          &info, DIB_RGB_COLORS);
        ReleaseDC(window, dc);
      }
    }
    if (parameters_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) HeadlessWaitForNextBlank(kRefreshHz);
    return;
  }
  // The picture's rows run top-down; the window's framebuffer has row 0 at the bottom.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, c.read_fbo);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.picture_texture, 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.Disable(GL_SCISSOR_TEST);
  gl.BlitFramebuffer(0, 0, c.picture_width, c.picture_height, 0, c.picture_height, c.picture_width, 0,
                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.Enable(GL_SCISSOR_TEST);
  SDL_GL_SwapWindow(c.window);
  GlCheck("swap");
}

HRESULT GlDevice::GetRasterStatus(UINT swap_chain, D3DRASTER_STATUS* status) {
  if (swap_chain != 0 || status == nullptr) return D3DERR_INVALIDCALL;
  // The blank is the first 1.1 ms of each 60 Hz period, on the virtual clock when headless, so that
  // a caller sleeping in 1 ms steps always sees it begin and end.
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  int64_t phase = (now * kRefreshHz) % 1000000000;
  status->InVBlank = phase < int64_t{kRefreshHz} * 1100000 ? 1 : 0;
  status->ScanLine = back_buffer_ != nullptr ? static_cast<UINT>(phase * back_buffer_->desc().Height / 1000000000) : 0;
  return D3D_OK;
}

}  // namespace tervalo::platform::d3d9
