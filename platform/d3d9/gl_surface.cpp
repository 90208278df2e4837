// gl_surface.cpp -- one surface: client memory, a texture level or a depth buffer, and its locks.
#include <cstring>

#include "platform/d3d9/gl_format.h"
#include "platform/d3d9/gl_resources.h"

namespace tervalo::platform::d3d9 {

namespace {
// Sizes beyond any texture the device offers are refused before memory is taken.
constexpr int64_t kMaxSurfaceBytes = int64_t{1} << 28;
}  // namespace

// Only a surface with no container counts toward LiveObjects; texture levels pass their texture as
// the container, so the matching decrement in the destructor uses the same test and the two always
// balance.
GlSurface::GlSurface(std::shared_ptr<GlContext> context, const D3DSURFACE_DESC& desc, IUnknown* container)
    : context_(std::move(context)), desc_(desc), container_(container) {
  if (container_ == nullptr) ++LiveObjects();
}

GlSurface::~GlSurface() {
  // GL objects are deleted only when their context can be made current; if it cannot, the handles
  // are left as they are.
  if (context_->MakeCurrent()) {
    // Texture levels are given owns=false, so the shared texture is deleted once, by its texture
    // object, not by each level.
    if (owns_texture_ && texture_ != 0) gl.DeleteTextures(1, &texture_);
    if (renderbuffer_ != 0) gl.DeleteRenderbuffers(1, &renderbuffer_);
  }
  if (container_ == nullptr) --LiveObjects();
}

uint32_t GlSurface::AddRef() {
  // A level's count is the container's count, so a level handed out by GetSurfaceLevel keeps the
  // whole texture alive and is never deleted through its own Release.
  if (container_ != nullptr) return container_->AddRef();
  return ++references_;
}

uint32_t GlSurface::Release() {
  if (container_ != nullptr) return container_->Release();
  uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

bool GlSurface::AllocateMemory() {
  // The 64-bit product cannot overflow for 32-bit sides: 2048x2048 at 4 bytes is 16,777,216, under
  // the 268,435,456 limit. A zero side or zero bytes per pixel gives 0 and is refused.
  int64_t bytes = int64_t{desc_.Width} * desc_.Height * BytesPerPixel(desc_.Format);
  if (bytes <= 0 || bytes > kMaxSurfaceBytes) {
    LogLine("surface %ux%u of format %u refused", desc_.Width, desc_.Height, desc_.Format);
    return false;
  }
  memory_.assign(static_cast<size_t>(bytes), 0);
  return true;
}

bool GlSurface::AllocateTexture(GLuint texture, int level, bool owns) {
  level_ = level;
  owns_texture_ = owns;
  // A level of a texture only records the container's texture and level; the container has already
  // given that level its storage.
  if (!owns) {
    texture_ = texture;
    return true;
  }
  GlFormat layout = GlFormatOf(desc_.Format);
  int64_t bytes = int64_t{desc_.Width} * desc_.Height * BytesPerPixel(desc_.Format);
  if (layout.internal_format == 0 || bytes <= 0 || bytes > kMaxSurfaceBytes) {
    LogLine("surface %ux%u of format %u refused", desc_.Width, desc_.Height, desc_.Format);
    return false;
  }
  // The texture starts from zeros, and MAX_LEVEL 0 makes the one level complete for sampling.
  std::vector<uint8_t> zeros(static_cast<size_t>(bytes), 0);
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.internal_format), static_cast<GLsizei>(desc_.Width),
                static_cast<GLsizei>(desc_.Height), 0, layout.format, layout.type, zeros.data());
  return GlCheck("surface creation");
}

bool GlSurface::AllocateDepth() {
  gl.GenRenderbuffers(1, &renderbuffer_);
  gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(desc_.Width),
                         static_cast<GLsizei>(desc_.Height));
  return GlCheck("depth surface creation");
}

bool GlSurface::Upload(const RECT& rect) {
  if (texture_ == 0 || memory_.empty() || !context_->MakeCurrent()) return false;
  int bytes = BytesPerPixel(desc_.Format);
  // Offset of the rect's top-left corner inside the client copy: with top 2, left 3, 4-byte pixels
  // and a pitch of 256, it is 2*256 + 3*4 = 524.
  const uint8_t* start = memory_.data() + static_cast<size_t>(rect.top) * pitch() + static_cast<size_t>(rect.left) * bytes;
  return UploadRect(*context_, GL_TEXTURE_2D, texture_, level_, desc_.Format, rect, start, pitch());
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // Only one lock may be open at a time.
  if (locked == nullptr || locked_) return D3DERR_INVALIDCALL;
  RECT area{0, 0, static_cast<int>(desc_.Width), static_cast<int>(desc_.Height)};
  if (rect != nullptr) {
    // Right and bottom are exclusive, so a rect of the whole surface passes, while an empty or
    // inverted rect fails.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > area.right || rect->bottom > area.bottom) {
      return D3DERR_INVALIDCALL;
    }
    area = *rect;
  }
  int bytes = BytesPerPixel(desc_.Format);
  // Client memory is locked in place; a lockable surface with only a GL texture gets a temporary
  // copy; any other surface cannot be locked.
  if (!memory_.empty()) {
    locked->Pitch = pitch();
    locked->pBits = memory_.data() + static_cast<size_t>(area.top) * pitch() + static_cast<size_t>(area.left) * bytes;
  } else if (lockable_ && texture_ != 0) {
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    int width = area.right - area.left;
    // The copy is packed tightly: a 10x4 rect of 4-byte pixels takes 160 bytes with a pitch of 40.
    lock_copy_.assign(static_cast<size_t>(width) * (area.bottom - area.top) * bytes, 0);
    // With DISCARD nothing is read back, and the caller receives zeros.
    if ((flags & D3DLOCK_DISCARD) == 0 &&
        !ReadRect(*context_, texture_, level_, desc_.Format, area, lock_copy_.data(), width * bytes)) {
      return D3DERR_DRIVERINTERNALERROR;
    }
    locked->Pitch = width * bytes;
    locked->pBits = lock_copy_.data();
  } else {
    return D3DERR_INVALIDCALL;
  }
  // The area and flags are kept so that UnlockRect knows what to send back.
  locked_ = true;
  lock_rect_ = area;
  lock_flags_ = flags;
  return D3D_OK;
}

HRESULT GlSurface::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  // The lock ends here even when the upload below fails.
  locked_ = false;
  bool ok = true;
  if ((lock_flags_ & D3DLOCK_READONLY) == 0) {
    if (!memory_.empty()) {
      // A surface with client memory but no texture keeps its bytes and uploads nothing.
      if (texture_ != 0) ok = Upload(lock_rect_);
    } else if (!lock_copy_.empty() && context_->MakeCurrent()) {
      // The copy is sent back with its own tight pitch, not the surface pitch.
      ok = UploadRect(*context_, GL_TEXTURE_2D, texture_, level_, desc_.Format, lock_rect_, lock_copy_.data(),
                      (lock_rect_.right - lock_rect_.left) * BytesPerPixel(desc_.Format));
    }
  }
  // The copy's storage is released between locks.
  lock_copy_.clear();
  lock_copy_.shrink_to_fit();
  return ok ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

}  // namespace tervalo::platform::d3d9
