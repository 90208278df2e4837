// gl_resources.h -- the device's objects: surfaces, textures, volume textures, buffers, declarations, shaders.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/d3d9/gl_context.h"

namespace tervalo::platform::d3d9 {

// A surface keeps its pixels in client memory (SYSTEMMEM surfaces, MANAGED texture levels), in an OpenGL
// texture level (DEFAULT pool: render targets, the back buffer, texture levels), in both (MANAGED), or in a
// renderbuffer (depth). A texture's level surface forwards its references to the texture.
class GlSurface final : public IDirect3DSurface9 {
 public:
  GlSurface(std::shared_ptr<GlContext> context, const D3DSURFACE_DESC& desc, IUnknown* container);
  ~GlSurface() override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  // Storage, set up by the maker.
  bool AllocateMemory();
  bool AllocateTexture(GLuint texture, int level, bool owns);
  bool AllocateDepth();

  const D3DSURFACE_DESC& desc() const { return desc_; }
  bool has_memory() const { return !memory_.empty(); }
  uint8_t* memory() { return memory_.data(); }
  int pitch() const { return static_cast<int>(desc_.Width) * BytesPerPixel(desc_.Format); }
  GLuint texture() const { return texture_; }
  int level() const { return level_; }
  GLuint renderbuffer() const { return renderbuffer_; }
  void set_lockable(bool lockable) { lockable_ = lockable; }
  GlContext& context() { return *context_; }
  bool context_alive() const { return context_->alive; }
  // Writes the client pixels of `rect` into the texture level (MANAGED levels after a lock).
  bool Upload(const RECT& rect);

 private:
  std::shared_ptr<GlContext> context_;
  D3DSURFACE_DESC desc_;
  IUnknown* container_;
  uint32_t references_ = 1;
  std::vector<uint8_t> memory_;
  GLuint texture_ = 0;
  int level_ = 0;
  bool owns_texture_ = false;
  GLuint renderbuffer_ = 0;
  bool lockable_ = false;
  bool locked_ = false;
  RECT lock_rect_{};
  DWORD lock_flags_ = 0;
  std::vector<uint8_t> lock_copy_;  // a lockable render target's pixels while locked
};

class GlTexture final : public RefCounted<IDirect3DTexture9> {
 public:
  GlTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels, DWORD usage,
            D3DFORMAT format, D3DPOOL pool);
  ~GlTexture() override;
  // False (with a log line) when the storage cannot be made.
  bool Create();

  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  GlSurface* level(UINT index) { return index < levels_.size() ? levels_[index].get() : nullptr; }
  GLuint texture() const { return texture_; }
  D3DPOOL pool() const { return pool_; }

 private:
  std::shared_ptr<GlContext> context_;
  UINT width_, height_, level_count_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  GLuint texture_ = 0;
  std::vector<std::unique_ptr<GlSurface>> levels_;
};

class GlVolumeTexture final : public RefCounted<IDirect3DVolumeTexture9> {
 public:
  GlVolumeTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT depth, UINT levels,
                  D3DFORMAT format, D3DPOOL pool);
  ~GlVolumeTexture() override;
  bool Create();

  DWORD GetLevelCount() override { return static_cast<DWORD>(level_count_); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
  HRESULT UnlockBox(UINT level) override;

  // Copies every level of `source` (client memory) into this texture's OpenGL storage.
  HRESULT UpdateFrom(GlVolumeTexture& source);
  GLuint texture() const { return texture_; }

 private:
  UINT LevelSize(UINT size, UINT level) const { return size >> level != 0 ? size >> level : 1; }

  std::shared_ptr<GlContext> context_;
  UINT width_, height_, depth_, level_count_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  GLuint texture_ = 0;
  std::vector<std::vector<uint8_t>> memory_;  // per level, SYSTEMMEM only
  int locked_level_ = -1;
};

// Vertex and index buffers live in client memory; draws from them go the way of the UP draws.
template <class Interface>
class MemoryBuffer final : public RefCounted<Interface> {
 public:
  MemoryBuffer(UINT length, DWORD usage, D3DPOOL pool) : usage_(usage), pool_(pool), bytes_(length, 0) {}
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, Size(), fvf};
    return D3D_OK;
  }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage_, pool_, Size()};
    return D3D_OK;
  }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    if (data == nullptr || offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) {
      return D3DERR_INVALIDCALL;
    }
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return D3D_OK; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  D3DFORMAT format = D3DFMT_UNKNOWN;  // index buffers: INDEX16 or INDEX32
  DWORD fvf = 0;                      // vertex buffers

 private:
  UINT Size() const { return static_cast<UINT>(bytes_.size()); }

  DWORD usage_;
  D3DPOOL pool_;
  std::vector<uint8_t> bytes_;
};
using GlVertexBuffer = MemoryBuffer<IDirect3DVertexBuffer9>;
using GlIndexBuffer = MemoryBuffer<IDirect3DIndexBuffer9>;

class GlVertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
 public:
  explicit GlVertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements) : elements_(std::move(elements)) {}
  const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
};

// A compiled GLSL stage; the device keeps it to prove the code is accepted (no draw selects it).
template <class Interface>
class GlShader final : public RefCounted<Interface> {
 public:
  GlShader(std::shared_ptr<GlContext> context, GLuint shader) : context_(std::move(context)), shader_(shader) {}
  ~GlShader() override {
    if (context_->MakeCurrent()) gl.DeleteShader(shader_);
  }

 private:
  std::shared_ptr<GlContext> context_;
  GLuint shader_;
};

// Compiles GLSL text as a vertex or fragment stage; 0 with the compiler's message in the log.
GLuint CompileGlsl(GLenum stage, const char* text);
// Compiles both stages and links them; 0 with the messages in the log.
GLuint LinkGlsl(const char* vertex_text, const char* fragment_text);

}  // namespace tervalo::platform::d3d9
