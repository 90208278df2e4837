// gl_device_present.cpp -- presents: the back buffer's rectangle into the window's picture, shown whole
// (swapped to the window, or handed to the headless capture), and the raster status of the display.
#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/d3d9/gl_device.h"
#include "platform/ddraw/direct_draw.h"
#include "platform/gdi/screen_output.h"
#include "platform/kernel/clock.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window.h"

namespace tervalo::platform::d3d9 {

namespace {

constexpr int kRefreshHz = 60;

// Full screen: the back buffer centred at the largest whole scale that fits, black around it.
RECT CentredRect(int width, int height, int picture_width, int picture_height) {
  return PlaceOnWindow(PlaceScreen(width, height, picture_width, picture_height), RECT{0, 0, width, height});
}

// The present pass: each picture pixel of the destination takes the source pixel GDI's nearest stretch
// takes (source + offset x source size / destination size), and 16-bit pixels widen as GDI widens them
// (top bits repeated), so that a hardware frame equals the software one.
const char kPresentVertex[] =
    "#version 330 core\n"
    "void main() {\n"
    "  vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(corner, 0.0, 1.0);\n"
    "}\n";
const char kPresentFragment[] =
    "#version 330 core\n"
    "uniform sampler2D u_source;\n"
    "uniform ivec4 u_source_rect;\n"
    "uniform ivec4 u_dest_rect;\n"
    "uniform int u_widen565;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "  ivec2 offset = ivec2(gl_FragCoord.xy) - u_dest_rect.xy;\n"
    "  vec4 c = texelFetch(u_source, u_source_rect.xy + offset * u_source_rect.zw / u_dest_rect.zw, 0);\n"
    "  if (u_widen565 != 0) {\n"
    "    ivec3 v = ivec3(round(c.rgb * vec3(31.0, 63.0, 31.0)));\n"
    "    c.rgb = vec3((v.r << 3) | (v.r >> 2), (v.g << 2) | (v.g >> 4), (v.b << 3) | (v.b >> 2)) / 255.0;\n"
    "  }\n"
    "  o_color = vec4(c.rgb, 1.0);\n"
    "}\n";

}  // namespace

HRESULT GlDevice::Present(const RECT* source, const RECT* dest, HWND window, const void*) {
  ++Counts().present;
  if (lost_) return D3DERR_DEVICELOST;
  if (!Ready() || back_buffer_ == nullptr) return D3DERR_DEVICELOST;
  HWND shown = window != nullptr ? window : (parameters_.hDeviceWindow != nullptr ? parameters_.hDeviceWindow : window_);
  // A window that is gone has nothing to show in; on SDL the device's drawable went with its own window.
  if (IsWindowGone(shown) || (window_ != shown && IsWindowGone(window_))) return D3DERR_INVALIDCALL;
  GlContext& c = *context_;

  int width = 0, height = 0;
  if (IsHeadless()) {
    RECT client{};
    if (shown != nullptr && GetClientRect(shown, &client) != 0) {
      width = client.right - client.left;
      height = client.bottom - client.top;
    }
  } else {
    RECT drawable{};
    if (WindowOnDesktop(c.window, &drawable)) {
      width = drawable.right - drawable.left;
      height = drawable.bottom - drawable.top;
    }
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
  ScreenPlacement display{};
  if (VirtualScreenPlacementOf(shown, &display)) {
    // The window shows the virtual display whole, as the software screen is shown: a destination is in the
    // display's pixels, as it would be in a window covering a display really changed to that mode.
    DEVMODEA mode = CurrentVirtualMode().mode;
    to = PlaceOnWindow(display, dest != nullptr ? *dest : RECT{0, 0, mode.width, mode.height});
  } else if (dest != nullptr) {
    to = *dest;
  } else if (!parameters_.Windowed || CurrentVirtualMode().active) {
    to = CentredRect(from.right - from.left, from.bottom - from.top, width, height);
  }
  if (to.left >= to.right || to.top >= to.bottom) return D3DERR_INVALIDCALL;

  if (c.present_program == 0) c.present_program = LinkGlsl(kPresentVertex, kPresentFragment);
  if (c.present_program == 0 || !AttachColor(GL_DRAW_FRAMEBUFFER, c.write_fbo, c.picture_texture, 0)) {
    return D3DERR_DRIVERINTERNALERROR;
  }
  RECT shown_area{std::max(0, to.left), std::max(0, to.top), std::min(width, to.right), std::min(height, to.bottom)};
  if (shown_area.left < shown_area.right && shown_area.top < shown_area.bottom) {
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DITHER);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(0, 0, width, height);
    gl.Scissor(shown_area.left, shown_area.top, shown_area.right - shown_area.left, shown_area.bottom - shown_area.top);
    gl.UseProgram(c.present_program);
    gl.Uniform1i(gl.GetUniformLocation(c.present_program, "u_source"), 0);
    gl.Uniform4i(gl.GetUniformLocation(c.present_program, "u_source_rect"), from.left, from.top, from.right - from.left,
                 from.bottom - from.top);
    gl.Uniform4i(gl.GetUniformLocation(c.present_program, "u_dest_rect"), to.left, to.top, to.right - to.left,
                 to.bottom - to.top);
    gl.Uniform1i(gl.GetUniformLocation(c.present_program, "u_widen565"), back.Format == D3DFMT_R5G6B5 ? 1 : 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, back_buffer_->texture());
    gl.BindSampler(0, 0);
    gl.BindVertexArray(c.vertex_array);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
  }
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
      BITMAPINFO info = MakeBitfieldsInfo(c.picture_width, -c.picture_height, 32, 0xFF0000, 0xFF00, 0xFF);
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
