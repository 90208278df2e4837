// gl_device_copy.cpp -- the device's copies: uploads, read-backs, stretches and colour fills.
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/d3d9/gl_format.h"

namespace tervalo::platform::d3d9 {

namespace {

// The rectangle, or the whole surface for null; false when it reaches outside or is empty.
bool SurfaceRect(const GlSurface& surface, const RECT* given, RECT* out) {
  RECT whole{0, 0, static_cast<int>(surface.desc().Width), static_cast<int>(surface.desc().Height)};
  if (given == nullptr) {
    *out = whole;
    return true;
  }
  // Right and bottom are exclusive. On a 64×32 surface {0,0,64,32} passes, but {60,0,65,10}
  // reaches past the edge and {5,5,5,9} has no width, so both are refused.
  if (given->left < 0 || given->top < 0 || given->left >= given->right || given->top >= given->bottom ||
      given->right > whole.right || given->bottom > whole.bottom) {
    return false;
  }
  *out = *given;
  return true;
}

// Address of pixel (x, y) in a surface's system bytes: y rows of pitch bytes, then x pixels. With
// 4-byte pixels and a pitch of 256, pixel (3, 2) is 512 + 12 = 524 bytes in. Needs has_memory.
const uint8_t* MemoryAt(GlSurface& surface, int x, int y) {
  return surface.memory() + static_cast<size_t>(y) * surface.pitch() +
         static_cast<size_t>(x) * BytesPerPixel(surface.desc().Format);
}

}  // namespace

HRESULT GlDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                const POINT* dest_point) {
  auto* from = dynamic_cast<GlSurface*>(source);
  auto* to = dynamic_cast<GlSurface*>(dest);
  // The source must be a system-memory surface with its own bytes and the destination a
  // default-pool surface backed by a texture. Both must share one format, because no conversion
  // happens here.
  if (from == nullptr || to == nullptr || !from->has_memory() || from->desc().Pool != D3DPOOL_SYSTEMMEM ||
      to->texture() == 0 || to->desc().Pool != D3DPOOL_DEFAULT || from->desc().Format != to->desc().Format) {
    return D3DERR_INVALIDCALL;
  }
  RECT area{};
  if (!SurfaceRect(*from, source_rect, &area)) return D3DERR_INVALIDCALL;
  POINT at = dest_point != nullptr ? *dest_point : POINT{0, 0};
  // The destination area is the source area's size, placed at dest_point. A 10×4 source at (20, 8)
  // gives {20, 8, 30, 12}, which must then fit inside the destination.
  RECT target{at.x, at.y, at.x + area.right - area.left, at.y + area.bottom - area.top};
  RECT checked{};
  if (!SurfaceRect(*to, &target, &checked)) return D3DERR_INVALIDCALL;
  // Arguments are checked first, so a bad call reports D3DERR_INVALIDCALL whatever state the
  // context is in.
  if (!Ready()) return D3DERR_DEVICELOST;
  return UploadRect(*context_, GL_TEXTURE_2D, to->texture(), to->level(), to->desc().Format, target,
                    MemoryAt(*from, area.left, area.top), from->pitch())
             ? D3D_OK
             : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GlDevice::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
  if (!Ready()) return D3DERR_DEVICELOST;
  auto* from_volume = dynamic_cast<GlVolumeTexture*>(source);
  auto* to_volume = dynamic_cast<GlVolumeTexture*>(dest);
  // A pair of volume textures is handed whole to the destination's UpdateFrom; any other pair must
  // be two flat textures.
  if (from_volume != nullptr && to_volume != nullptr) return to_volume->UpdateFrom(*from_volume);
  auto* from = dynamic_cast<GlTexture*>(source);
  auto* to = dynamic_cast<GlTexture*>(dest);
  if (from == nullptr || to == nullptr || from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT) {
    return D3DERR_INVALIDCALL;
  }
  const D3DSURFACE_DESC& top_from = from->level(0)->desc();
  const D3DSURFACE_DESC& top_to = to->level(0)->desc();
  // The source needs at least as many levels, because destination level i is filled from source
  // level i; extra source levels are ignored.
  if (top_from.Width != top_to.Width || top_from.Height != top_to.Height || top_from.Format != top_to.Format ||
      from->GetLevelCount() < to->GetLevelCount()) {
    return D3DERR_INVALIDCALL;
  }
  for (UINT i = 0; i < to->GetLevelCount(); ++i) {
    GlSurface& level = *from->level(i);
    RECT whole{0, 0, static_cast<int>(level.desc().Width), static_cast<int>(level.desc().Height)};
    // Each level is uploaded whole. A failure stops the loop at that level, and the levels before
    // it have already been replaced.
    if (!UploadRect(*context_, GL_TEXTURE_2D, to->texture(), static_cast<int>(i), top_to.Format, whole,
                    level.memory(), level.pitch())) {
      return D3DERR_DRIVERINTERNALERROR;
    }
  }
  return D3D_OK;
}

HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) {
  auto* from = dynamic_cast<GlSurface*>(render_target);
  auto* to = dynamic_cast<GlSurface*>(dest);
  if (from == nullptr || to == nullptr || from->texture() == 0 || !to->has_memory() ||
      to->desc().Pool != D3DPOOL_SYSTEMMEM || from->desc().Width != to->desc().Width ||
      from->desc().Height != to->desc().Height || from->desc().Format != to->desc().Format) {
    return D3DERR_INVALIDCALL;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  RECT whole{0, 0, static_cast<int>(to->desc().Width), static_cast<int>(to->desc().Height)};
  // Copies the whole source level into the destination's system bytes, one row per pitch.
  return ReadRect(*context_, from->texture(), from->level(), from->desc().Format, whole, to->memory(), to->pitch())
             ? D3D_OK
             : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GlDevice::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                              const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) {
  auto* from = dynamic_cast<GlSurface*>(source);
  auto* to = dynamic_cast<GlSurface*>(dest);
  RECT from_area{}, to_area{};
  if (from == nullptr || to == nullptr || from == to || from->texture() == 0 || to->texture() == 0 ||
      !SurfaceRect(*from, source_rect, &from_area) || !SurfaceRect(*to, dest_rect, &to_area)) {
    return D3DERR_INVALIDCALL;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  // Source and destination go to the context's read and write framebuffers, so draw_fbo and its
  // cached attachments are left untouched.
  if (!AttachColor(GL_READ_FRAMEBUFFER, context_->read_fbo, from->texture(), from->level()) ||
      !AttachColor(GL_DRAW_FRAMEBUFFER, context_->write_fbo, to->texture(), to->level())) {
    LogLine("a stretch between these surfaces is not possible");
    return D3DERR_INVALIDCALL;
  }
  // glBlitFramebuffer obeys the scissor test, so a box left by an earlier draw or clear would crop
  // the copy. The test is switched back on afterwards.
  gl.Disable(GL_SCISSOR_TEST);
  gl.BlitFramebuffer(from_area.left, from_area.top, from_area.right, from_area.bottom, to_area.left, to_area.top,
                     to_area.right, to_area.bottom, GL_COLOR_BUFFER_BIT,
                     filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST);
  gl.Enable(GL_SCISSOR_TEST);
  return GlCheck("stretch") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GlDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  auto* target = dynamic_cast<GlSurface*>(surface);
  RECT area{};
  // Managed surfaces and surfaces backed by a renderbuffer are refused.
  if (target == nullptr || target->desc().Pool == D3DPOOL_MANAGED || target->renderbuffer() != 0 ||
      !SurfaceRect(*target, rect, &area)) {
    return D3DERR_INVALIDCALL;
  }
  // A surface with system bytes is filled on the CPU: each pixel in the area gets the first
  // BytesPerPixel bytes of the packed value.
  if (target->has_memory()) {
    uint32_t pixel = PackColor(color, target->desc().Format);
    int bytes = BytesPerPixel(target->desc().Format);
    for (int y = area.top; y < area.bottom; ++y) {
      uint8_t* row = target->memory() + static_cast<size_t>(y) * target->pitch();
      for (int x = area.left; x < area.right; ++x) std::memcpy(row + static_cast<size_t>(x) * bytes, &pixel, bytes);
    }
    return D3D_OK;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  if (!AttachColor(GL_DRAW_FRAMEBUFFER, context_->write_fbo, target->texture(), target->level())) {
    return D3DERR_INVALIDCALL;
  }
  // Dither and colour mask are reset so that state left by a draw cannot alter the fill. The
  // scissor box then limits glClear to the area.
  gl.Disable(GL_DITHER);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
  // D3DCOLOR is ARGB: 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
  gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                (color >> 24) / 255.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  return GlCheck("colour fill") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

}  // namespace tervalo::platform::d3d9
