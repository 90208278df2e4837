// gl_device.h -- the Direct3D 9 device over one OpenGL context: its states, targets and objects.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_resources.h"
#include "platform/d3d9/gl_stage_program.h"

namespace tervalo::platform::d3d9 {

// Declares the Direct3D 9 device, built over one shared OpenGL context, and a swap chain that
// passes its calls on to that device. The device keeps the state the caller sets in plain fields:
// render, stage and sampler states, transforms, viewport, scissor, bound textures, the stream and
// index buffers, and shader constants. The copy and draw methods read those fields and turn them
// into OpenGL state only at the moment they run. Before any gl call they make the context current
// through Ready, and they return D3DERR_DEVICELOST when that fails. Hold is how a slot takes one
// reference to a new object and gives up its reference to the old one.
inline constexpr int kRenderStateCount = 256;
// Texture stages and samplers both run 0 to 7: the draw path binds stage i's texture to texture
// unit i, with context_->samplers[i].
inline constexpr int kStageCount = 8;
// Each stage-state row is indexed directly by a D3DTEXTURESTAGESTATETYPE value, as in
// stage_states_[i][D3DTSS_RESULTARG], so every type read must be below this count.
inline constexpr int kStageStateCount = 33;
// Each sampler-state row is indexed directly by a D3DSAMPLERSTATETYPE value, as in
// sampler_states_[i][D3DSAMP_BORDERCOLOR].
inline constexpr int kSamplerStateCount = 14;

// Implements IDirect3DDevice9Ex; the AddRef and Release it inherits are what Hold and GlSwapChain
// use to keep objects alive.
class GlDevice final : public RefCounted<IDirect3DDevice9Ex> {
 public:
  // The context is shared, so the device keeps it alive for as long as the device itself lives.
  GlDevice(std::shared_ptr<GlContext> context, HWND window, const D3DPRESENT_PARAMETERS& parameters);
  ~GlDevice() override;
  // Makes the back buffer and sets the first states; false (logged) when that fails.
  bool Initialize();
  // Only sets the flag; nothing is freed or detached here.
  void Lose() { lost_ = true; }

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swap_chain) override;
  HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT GetRasterStatus(UINT swap_chain, D3DRASTER_STATUS* status) override;
  // Accepted and ignored, so the call has no effect on this device.
  HRESULT SetDialogBoxMode(BOOL) override { return D3D_OK; }
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty_region) override;
  // Accepted and ignored, like SetDialogBoxMode.
  HRESULT SetMaximumFrameLatency(UINT) override { return D3D_OK; }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* shared) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** texture, void* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             void* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, void* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, void* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    void* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, void* shared) override;

  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const POINT* dest_point) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                      const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetScissorRect(const RECT* rect) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int base_vertex, UINT min_index, UINT vertex_count,
                               UINT start_index, UINT primitive_count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                 const void* indices, D3DFORMAT index_format, const void* vertices,
                                 UINT stride) override;

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT first, const float* values, UINT count) override;
  HRESULT SetVertexShaderConstantI(UINT first, const int* values, UINT count) override;
  HRESULT SetVertexShaderConstantB(UINT first, const BOOL* values, UINT count) override;
  HRESULT SetPixelShaderConstantF(UINT first, const float* values, UINT count) override;
  HRESULT SetPixelShaderConstantI(UINT first, const int* values, UINT count) override;
  HRESULT SetPixelShaderConstantB(UINT first, const BOOL* values, UINT count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;

 private:
  // Object references the device holds (render target, textures...): set, releasing the old one.
  template <class T>
  static void Hold(T*& slot, T* value) {
    // AddRef the new value before releasing the old one, so that Hold(slot, slot) never lets the
    // count reach zero in between. Null is allowed on either side, and a null value clears the
    // slot.
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
  }

  // Makes the shared context current on the calling thread; the copy and draw methods call it
  // after their argument checks or at their start.
  bool Ready() { return context_->MakeCurrent(); }
  bool MakeBackBuffer();
  void FollowDisplayMode();
  void SetDefaultStates();
  // The render target and depth surface attached to the draw framebuffer; false when incomplete.
  bool BindDrawTarget();
  RECT ClipRect() const;  // viewport, and scissor rectangle when that test is on
  // Parses fvf, binds the target and sets scissor, depth, blend, cull, fill, dither, the stage
  // program with its uniforms, and the samplers; false refuses the draw.
  bool ApplyDrawState(DWORD fvf);
  // Common end of the four draw calls. vertices already points at the first vertex the draw may
  // use, and vertex_bytes is how much of it is uploaded; null indices mean a non-indexed draw of
  // vertex_bytes / stride vertices.
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const uint8_t* vertices, size_t vertex_bytes, UINT stride,
               const void* indices, D3DFORMAT index_format, UINT index_count);
  void ShowPicture(HWND window);

  std::shared_ptr<GlContext> context_;
  HWND window_;
  D3DPRESENT_PARAMETERS parameters_;
  bool lost_ = false;
  bool in_scene_ = false;
  bool set_display_mode_ = false;  // this device's full screen set the display mode, and gives it back

  GlSurface* back_buffer_ = nullptr;
  // Colour target and depth surface read by BindDrawTarget; a null render_target_ makes every draw
  // and clear return D3DERR_INVALIDCALL.
  GlSurface* render_target_ = nullptr;
  GlSurface* depth_ = nullptr;
  // What the draw framebuffer holds; unknown after a target change, so that it is attached again.
  static constexpr GLuint kUnknownAttachment = 0xFFFFFFFFu;
  // Compared with the current texture and depth renderbuffer so that attachment happens only on a
  // change. A depth value of 0 means none is attached, which turns depth testing off and refuses a
  // Z clear.
  GLuint attached_color_ = kUnknownAttachment;
  GLuint attached_depth_ = kUnknownAttachment;

  // Indexed directly by D3DRENDERSTATETYPE; every entry is zero until a state is written.
  DWORD render_states_[kRenderStateCount] = {};
  DWORD stage_states_[kStageCount][kStageStateCount] = {};
  DWORD sampler_states_[kStageCount][kSamplerStateCount] = {};
  // ApplyDrawState reads these through dynamic_cast to GlTexture or GlVolumeTexture; any other
  // object, or one with no GL texture name, leaves the stage untextured.
  IDirect3DBaseTexture9* textures_[kStageCount] = {};
  // Sets the clip rectangle for draws and clears, and, for untransformed vertices, the program's
  // viewport and depth-range uniforms.
  D3DVIEWPORT9 viewport_{};
  // Intersected with the viewport only while D3DRS_SCISSORTESTENABLE is non-zero.
  RECT scissor_{};
  // Combined as world × view × projection, in row-vector order, before each draw of untransformed
  // vertices.
  D3DMATRIX world_{}, view_{}, projection_{};
  D3DMATRIX texture_transforms_[kStageCount] = {};
  D3DMATERIAL9 material_{};
  std::vector<D3DLIGHT9> lights_;
  std::vector<BOOL> light_enabled_;
  DWORD fvf_ = 0;
  IDirect3DVertexDeclaration9* declaration_ = nullptr;
  IDirect3DVertexShader9* vertex_shader_ = nullptr;
  IDirect3DPixelShader9* pixel_shader_ = nullptr;
  float vertex_constants_[256][4] = {};
  float pixel_constants_[224][4] = {};
  // Stream 0 only: DrawPrimitive and DrawIndexedPrimitive read its bytes from stream_offset_
  // onward, one vertex every stream_stride_ bytes. A null stream or a zero stride refuses those
  // draws.
  GlVertexBuffer* stream_ = nullptr;
  UINT stream_offset_ = 0, stream_stride_ = 0;
  // Its format field picks 32-bit indices for D3DFMT_INDEX32 and 16-bit ones otherwise; null
  // refuses DrawIndexedPrimitive.
  GlIndexBuffer* indices_ = nullptr;
  // Stage programs looked up by ProgramKey; ApplyDrawState fails the draw when Get returns null.
  StageProgramCache programs_;
};

// The device's swap chain 0: presents and raster status go to the device.
class GlSwapChain final : public RefCounted<IDirect3DSwapChain9> {
 public:
  // Holds a reference to the device so that the device outlives every swap chain it hands out.
  explicit GlSwapChain(GlDevice* device) : device_(device) { device_->AddRef(); }
  ~GlSwapChain() override { device_->Release(); }
  // The flags argument is dropped, and the call always goes to the device's own Present.
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty_region, DWORD) override {
    return device_->Present(source, dest, window, dirty_region);
  }
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override {
    return device_->GetBackBuffer(0, index, type, surface);
  }
  HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override { return device_->GetRasterStatus(0, status); }

 private:
  GlDevice* device_;
};

}  // namespace tervalo::platform::d3d9
