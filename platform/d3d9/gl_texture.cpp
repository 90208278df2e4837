// gl_texture.cpp -- textures (levels of surfaces) and volume textures, in client memory or OpenGL.
#include <cstring>

#include "platform/d3d9/gl_format.h"
#include "platform/d3d9/gl_resources.h"

namespace tervalo::platform::d3d9 {

namespace {

// Each side halves on its own, stopping at 1, until both are 1. For example, 256x64 goes through
// 128x32, 64x16 and so on down to 2x1 and 1x1, which is 9 levels.
UINT FullChain(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

constexpr UINT kMaxTextureSize = 2048;

}  // namespace

// The constructor only stores the parameters. Create must run before use, and it may change
// level_count_.
GlTexture::GlTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool)
    : context_(std::move(context)), width_(width), height_(height), level_count_(levels), usage_(usage),
      format_(format), pool_(pool) {}

GlTexture::~GlTexture() {
  // The levels go first, so the surfaces that share texture_ are gone before the texture itself is
  // deleted.
  levels_.clear();
  if (texture_ != 0 && context_->MakeCurrent()) gl.DeleteTextures(1, &texture_);
}

bool GlTexture::Create() {
  bool target = (usage_ & D3DUSAGE_RENDERTARGET) != 0;
  if (width_ == 0 || height_ == 0 || width_ > kMaxTextureSize || height_ > kMaxTextureSize) {
    LogLine("texture %ux%u refused", width_, height_);
    return false;
  }
  if (Switches().square_only && width_ != height_) {
    LogLine("texture %ux%u is not square", width_, height_);
    return false;
  }
  // A render target needs a render-target format and the DEFAULT pool. SCRATCH is refused in every
  // case.
  if (!(target ? IsRenderTargetFormat(format_) : IsTextureFormat(format_)) ||
      (target && pool_ != D3DPOOL_DEFAULT) || pool_ == D3DPOOL_SCRATCH) {
    LogLine("texture of format %u usage %u pool %u refused", format_, usage_, pool_);
    return false;
  }
  UINT chain = FullChain(width_, height_);
  // A count of 0, or more than the chain holds, means the full chain: 64x64 gives 7 levels.
  if (level_count_ == 0 || level_count_ > chain) level_count_ = chain;
  // A render target always has exactly one level.
  if (target) level_count_ = 1;

  // DEFAULT lives only in GL and SYSTEMMEM only in client memory. Any other pool allowed here
  // keeps both, so a lock works on memory and the unlock uploads it.
  bool in_gl = pool_ != D3DPOOL_SYSTEMMEM;
  bool in_memory = pool_ != D3DPOOL_DEFAULT;
  GlFormat layout = GlFormatOf(format_);
  if (in_gl) {
    gl.GenTextures(1, &texture_);
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    // Base and max level match level_count_, so the texture is complete with exactly the levels
    // created below.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(level_count_ - 1));
    if (format_ == D3DFMT_A8) {
      // Alpha-only: the one stored channel reads as alpha, the colour as black.
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
  }
  std::vector<uint8_t> zeros;
  for (UINT i = 0; i < level_count_; ++i) {
    D3DSURFACE_DESC desc{};
    desc.Format = format_;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage_;
    desc.Pool = pool_;
    // Each side halves per level and is clamped to 1: a width of 64 at level 7 shifts to 0 and
    // becomes 1.
    desc.Width = width_ >> i != 0 ? width_ >> i : 1;
    desc.Height = height_ >> i != 0 ? height_ >> i : 1;
    // Passing this as the container makes the level forward its reference counts to the texture
    // and keeps it out of LiveObjects.
    auto surface = std::make_unique<GlSurface>(context_, desc, this);
    // On failure the levels already built stay in levels_, and the destructor frees them together
    // with texture_.
    if (in_memory && !surface->AllocateMemory()) return false;
    if (in_gl) {
      // The zero buffer is resized for each level's own size.
      zeros.assign(static_cast<size_t>(desc.Width) * desc.Height * BytesPerPixel(format_), 0);
      gl.BindTexture(GL_TEXTURE_2D, texture_);
      gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(layout.internal_format),
                    static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height), 0, layout.format,
                    layout.type, zeros.data());
      // With owns=false this call only records the texture and level, so its result is always
      // true.
      surface->AllocateTexture(texture_, static_cast<int>(i), false);
    }
    // DEFAULT textures have no memory of their own: dynamic ones lock through a read-back copy.
    if (pool_ == D3DPOOL_DEFAULT && (usage_ & D3DUSAGE_DYNAMIC) != 0) surface->set_lockable(true);
    levels_.push_back(std::move(surface));
  }
  // Only the pools that created a GL texture check for GL errors.
  return !in_gl || GlCheck("texture creation");
}

HRESULT GlTexture::GetLevelDesc(UINT index, D3DSURFACE_DESC* desc) {
  GlSurface* surface = level(index);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  return surface->GetDesc(desc);
}

HRESULT GlTexture::GetSurfaceLevel(UINT index, IDirect3DSurface9** surface) {
  // The out pointer is cleared first, so a caller sees null on any failure after this check.
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  GlSurface* found = level(index);
  if (found == nullptr) return D3DERR_INVALIDCALL;
  // The AddRef reaches the texture, and the caller's later Release on the surface balances it.
  found->AddRef();
  *surface = found;
  return D3D_OK;
}

HRESULT GlTexture::LockRect(UINT index, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  GlSurface* surface = level(index);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  int failing = Switches().lock_fails_from_level;
  // The switch is off at 0 or below. A value of 3, for example, makes locks on levels 3 and up
  // fail.
  if (failing > 0 && index >= static_cast<UINT>(failing)) return D3DERR_INVALIDCALL;
  return surface->LockRect(locked, rect, flags);
}

HRESULT GlTexture::UnlockRect(UINT index) {
  GlSurface* surface = level(index);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  return surface->UnlockRect();
}

GlVolumeTexture::GlVolumeTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT depth,
                                 UINT levels, D3DFORMAT format, D3DPOOL pool)
    : context_(std::move(context)), width_(width), height_(height), depth_(depth), level_count_(levels),
      format_(format), pool_(pool) {}

GlVolumeTexture::~GlVolumeTexture() {
  if (texture_ != 0 && context_->MakeCurrent()) gl.DeleteTextures(1, &texture_);
}

bool GlVolumeTexture::Create() {
  // Each side must be 1 to 256, and the format must be one of the two 4-byte formats, matching the
  // 4 bytes per texel used below.
  if (width_ == 0 || height_ == 0 || depth_ == 0 || width_ > 256 || height_ > 256 || depth_ > 256 ||
      (format_ != D3DFMT_X8R8G8B8 && format_ != D3DFMT_A8R8G8B8) || pool_ == D3DPOOL_SCRATCH) {
    LogLine("volume texture %ux%ux%u of format %u refused", width_, height_, depth_, format_);
    return false;
  }
  // The level count is clamped to 1..9; nine levels run from 256 down to 1.
  if (level_count_ == 0) level_count_ = 1;
  if (level_count_ > 9) level_count_ = 9;
  GlFormat layout = GlFormatOf(format_);
  if (pool_ != D3DPOOL_DEFAULT) {
    for (UINT i = 0; i < level_count_; ++i) {
      // Every pool except DEFAULT keeps a client copy of each level, at 4 bytes per texel.
      memory_.emplace_back(static_cast<size_t>(LevelSize(width_, i)) * LevelSize(height_, i) * LevelSize(depth_, i) * 4,
                           0);
    }
  }
  // SYSTEMMEM volumes exist only in client memory.
  if (pool_ == D3DPOOL_SYSTEMMEM) return true;
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_3D, texture_);
  gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(level_count_ - 1));
  for (UINT i = 0; i < level_count_; ++i) {
    // With null data, each level gets storage without contents.
    gl.TexImage3D(GL_TEXTURE_3D, static_cast<GLint>(i), static_cast<GLint>(layout.internal_format),
                  static_cast<GLsizei>(LevelSize(width_, i)), static_cast<GLsizei>(LevelSize(height_, i)),
                  static_cast<GLsizei>(LevelSize(depth_, i)), 0, layout.format, layout.type, nullptr);
  }
  return GlCheck("volume texture creation");
}

HRESULT GlVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) {
  // Only levels with a client copy can be locked, so a DEFAULT volume never locks. Only one level
  // is locked at a time, and the flags are ignored.
  if (locked == nullptr || level >= memory_.size() || locked_level_ >= 0) return D3DERR_INVALIDCALL;
  UINT w = LevelSize(width_, level), h = LevelSize(height_, level), d = LevelSize(depth_, level);
  D3DBOX area{0, 0, w, h, 0, d};
  if (box != nullptr) {
    if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > w ||
        box->Bottom > h || box->Back > d) {
      return D3DERR_INVALIDCALL;
    }
    area = *box;
  }
  // The pitches describe the whole level, not the box. For Left 2, Top 1, Front 3 in an 8x4 level,
  // the offset is (3*4+1)*8*4 + 2*4 = 424.
  locked->RowPitch = static_cast<int>(w * 4);
  locked->SlicePitch = static_cast<int>(w * h * 4);
  locked->pBits = memory_[level].data() + (static_cast<size_t>(area.Front) * h + area.Top) * w * 4 + area.Left * 4;
  locked_level_ = static_cast<int>(level);
  return D3D_OK;
}

HRESULT GlVolumeTexture::UnlockBox(UINT level) {
  if (locked_level_ != static_cast<int>(level)) return D3DERR_INVALIDCALL;
  locked_level_ = -1;
  // Without a texture the unlock only ends the lock. Otherwise the whole level is uploaded, not
  // just the box.
  if (texture_ == 0 || !context_->MakeCurrent()) return D3D_OK;
  GlFormat layout = GlFormatOf(format_);
  gl.BindTexture(GL_TEXTURE_3D, texture_);
  gl.TexSubImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(LevelSize(width_, level)),
                   static_cast<GLsizei>(LevelSize(height_, level)), static_cast<GLsizei>(LevelSize(depth_, level)),
                   layout.format, layout.type, memory_[level].data());
  return GlCheck("volume upload") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GlVolumeTexture::UpdateFrom(GlVolumeTexture& source) {
  // The source must have client copies, and this volume a GL texture, with equal sizes and format.
  if (source.memory_.empty() || texture_ == 0 || source.width_ != width_ || source.height_ != height_ ||
      source.depth_ != depth_ || source.format_ != format_) {
    return D3DERR_INVALIDCALL;
  }
  if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
  GlFormat layout = GlFormatOf(format_);
  gl.BindTexture(GL_TEXTURE_3D, texture_);
  // Only the levels present in both volumes are copied.
  UINT levels = level_count_ < source.level_count_ ? level_count_ : source.level_count_;
  for (UINT i = 0; i < levels; ++i) {
    gl.TexSubImage3D(GL_TEXTURE_3D, static_cast<GLint>(i), 0, 0, 0, static_cast<GLsizei>(LevelSize(width_, i)),
                     static_cast<GLsizei>(LevelSize(height_, i)), static_cast<GLsizei>(LevelSize(depth_, i)),
                     layout.format, layout.type, source.memory_[i].data());
  }
  return GlCheck("volume update") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

}  // namespace tervalo::platform::d3d9

namespace tervalo::platform {

bool ReadD3D9TextureLevel(IDirect3DTexture9* texture, unsigned level, std::vector<uint8_t>* pixels) {
  // dynamic_cast yields null for any texture that is not a GlTexture, and the call then fails.
  auto* gl_texture = dynamic_cast<d3d9::GlTexture*>(texture);
  d3d9::GlSurface* surface = gl_texture != nullptr ? gl_texture->level(level) : nullptr;
  if (surface == nullptr || pixels == nullptr) return false;
  const D3DSURFACE_DESC& desc = surface->desc();
  // The result is sized to the surface pitch times its height, and ReadRect writes it with that
  // pitch.
  pixels->assign(static_cast<size_t>(surface->pitch()) * desc.Height, 0);
  // A level with no GL texture is read from its client copy, or fails if it has none.
  if (surface->texture() == 0) {
    if (!surface->has_memory()) return false;
    std::memcpy(pixels->data(), surface->memory(), pixels->size());
    return true;
  }
  RECT whole{0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height)};
  return surface->context().MakeCurrent() &&
         d3d9::ReadRect(surface->context(), surface->texture(), surface->level(), desc.Format, whole, pixels->data(),
                        surface->pitch());
}

}  // namespace tervalo::platform
