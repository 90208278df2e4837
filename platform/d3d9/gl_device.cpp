// gl_device.cpp -- making the device, its back buffer and objects, and the states it only keeps.
#include "platform/d3d9/gl_device.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/d3d9/gl_format.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/display.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window.h"

namespace tervalo::platform::d3d9 {

namespace {

// Every live GlDevice: added in its constructor and removed in its destructor, so LoseAllDevices
// reaches each one.
std::vector<GlDevice*> g_devices;

// The default for world, view, projection and every stage's texture transform.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// On failure the half-made object is released and the caller's pointer is left untouched, which
// the callers have already set to null. On success the caller receives the object as made.
template <class Object>
HRESULT Hand(Object* made, bool ok, Object** out) {
  if (!ok) {
    made->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *out = made;
  return D3D_OK;
}

}  // namespace

// The bool argument is ignored. A side above 8192 is refused before any context is made. A side of
// 0 passes here and Initialize then takes the window's client size.
HRESULT CreateGlDevice(HWND window, const D3DPRESENT_PARAMETERS& parameters, bool, IDirect3DDevice9Ex** device) {
  *device = nullptr;
  if (parameters.BackBufferWidth > 8192 || parameters.BackBufferHeight > 8192) return D3DERR_INVALIDCALL;
  std::shared_ptr<GlContext> context = CreateGlContext(GetNativeWindow(window));
  if (context == nullptr) return D3DERR_NOTAVAILABLE;
  // A device whose Initialize fails is released instead of handed out, and the caller gets
  // D3DERR_NOTAVAILABLE.
  auto* made = new GlDevice(context, window, parameters);
  if (!made->Initialize()) {
    made->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *device = made;
  return D3D_OK;
}

// Each registered device is told it is lost. In this file lost_ is cleared only by Reset, and
// until then TestCooperativeLevel reports D3DERR_DEVICENOTRESET.
void LoseAllDevices() {
  for (GlDevice* device : g_devices) device->Lose();
}

GlDevice::GlDevice(std::shared_ptr<GlContext> context, HWND window, const D3DPRESENT_PARAMETERS& parameters)
    : context_(std::move(context)), window_(window), parameters_(parameters) {
  g_devices.push_back(this);
}

// Every held object is dropped first. The shared GL objects are deleted only when the context can
// still be made current; otherwise the program cache is abandoned, since no GL call can reach its
// names.
GlDevice::~GlDevice() {
  g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), this), g_devices.end());
  for (auto*& texture : textures_) Hold<IDirect3DBaseTexture9>(texture, nullptr);
  Hold<GlSurface>(render_target_, nullptr);
  Hold<GlSurface>(depth_, nullptr);
  Hold<GlSurface>(back_buffer_, nullptr);
  Hold<IDirect3DVertexDeclaration9>(declaration_, nullptr);
  Hold<IDirect3DVertexShader9>(vertex_shader_, nullptr);
  Hold<IDirect3DPixelShader9>(pixel_shader_, nullptr);
  Hold<GlVertexBuffer>(stream_, nullptr);
  Hold<GlIndexBuffer>(indices_, nullptr);
  if (context_->MakeCurrent()) {
    programs_.DeleteAll();
    GlContext& c = *context_;
    GLuint framebuffers[] = {c.draw_fbo, c.read_fbo, c.write_fbo};
    gl.DeleteFramebuffers(3, framebuffers);
    gl.DeleteVertexArrays(1, &c.vertex_array);
    GLuint buffers[] = {c.vertex_buffer, c.index_buffer};
    gl.DeleteBuffers(2, buffers);
    gl.DeleteSamplers(8, c.samplers);
    if (c.picture_texture != 0) gl.DeleteTextures(1, &c.picture_texture);
    if (c.present_program != 0) gl.DeleteProgram(c.present_program);
  } else {
    programs_.Abandon();
  }
  // Objects still held by the caller skip their OpenGL clean-up from now on.
  context_->alive = false;
  // The desktop mode comes back only if this device changed it.
  if (set_display_mode_) ChangeDisplaySettingsA(nullptr);
}

bool GlDevice::Initialize() {
  // An unknown format becomes the desktop's. A zero side becomes the client size, clamped to at
  // least 1, so a collapsed window with 0 width gives a 1-pixel-wide back buffer.
  if (parameters_.BackBufferFormat == D3DFMT_UNKNOWN) parameters_.BackBufferFormat = DesktopFormat();
  if (parameters_.BackBufferWidth == 0 || parameters_.BackBufferHeight == 0) {
    RECT client{};
    GetClientRect(window_, &client);
    parameters_.BackBufferWidth = static_cast<UINT>(std::max(1, client.right - client.left));
    parameters_.BackBufferHeight = static_cast<UINT>(std::max(1, client.bottom - client.top));
  }
  if (!IsRenderTargetFormat(parameters_.BackBufferFormat)) {
    LogLine("back buffer format %u refused", parameters_.BackBufferFormat);
    return false;
  }
  // The back buffer is made before the display mode changes, so a failed buffer leaves the display
  // alone.
  if (!Ready() || !MakeBackBuffer()) return false;
  FollowDisplayMode();
  if (!parameters_.Windowed && !IsHeadless()) {
    SetFullScreenOnDesktop(context_->window, true);
  }
  // Immediate presentation turns vsync off; every other interval waits for one refresh.
  SDL_GL_SetSwapInterval(parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  SetDefaultStates();
  return GlCheck("device start");
}

// Builds a lockable-or-not render-target texture surface of the back buffer's size and format. On
// failure it returns false without touching back_buffer_ or render_target_. On success the local
// reference is released once back_buffer_ holds the surface, and render_target_ is pointed at the
// new back buffer.
bool GlDevice::MakeBackBuffer() {
  D3DSURFACE_DESC desc{};
  desc.Format = parameters_.BackBufferFormat;
  desc.Type = D3DRTYPE_SURFACE;
  desc.Usage = D3DUSAGE_RENDERTARGET;
  desc.Pool = D3DPOOL_DEFAULT;
  desc.Width = parameters_.BackBufferWidth;
  desc.Height = parameters_.BackBufferHeight;
  auto* surface = new GlSurface(context_, desc, nullptr);
  if (!surface->AllocateTexture(0, 0, true)) {
    surface->Release();
    return false;
  }
  surface->set_lockable((parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
  Hold<GlSurface>(back_buffer_, surface);
  surface->Release();
  Hold<GlSurface>(render_target_, back_buffer_);
  return true;
}

// A full-screen device takes its back buffer's size and depth as the display mode (kept virtual by the window
// layer, as a full-screen start in software does) and gives the desktop back when it goes or turns windowed.
// A mode the display does not offer leaves the display alone: the back buffer is still shown centred.
void GlDevice::FollowDisplayMode() {
  if (parameters_.Windowed) {
    if (set_display_mode_) ChangeDisplaySettingsA(nullptr);
    set_display_mode_ = false;
    return;
  }
  // Only the three 16-bit formats ask for 16 bits; every other format asks for 32. Example:
  // 800x600 R5G6B5 at 60 Hz asks for 800x600x16 at 60.
  D3DFORMAT f = parameters_.BackBufferFormat;
  int bits = f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 ? 16 : 32;
  DEVMODEA mode{static_cast<int>(parameters_.BackBufferWidth), static_cast<int>(parameters_.BackBufferHeight), bits,
                static_cast<int>(parameters_.FullScreen_RefreshRateInHz)};
  VirtualMode now = CurrentVirtualMode();
  // The same size and depth already active as a virtual mode needs no change, but it still counts
  // as set by this device so it is given back later. The refresh rate is not compared.
  if (now.active && now.mode.width == mode.width && now.mode.height == mode.height && now.mode.bits == bits) {
    set_display_mode_ = true;
    return;
  }
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
    set_display_mode_ = true;
  } else if (set_display_mode_) {
    ChangeDisplaySettingsA(nullptr);
    set_display_mode_ = false;
  }
}

// Every render state starts at 0, and only the non-zero defaults follow. Viewport and scissor
// cover the whole back buffer, whatever the current render target is.
void GlDevice::SetDefaultStates() {
  std::fill(std::begin(render_states_), std::end(render_states_), 0u);
  DWORD* rs = render_states_;
  // The depth test is on only when the device was made with an automatic depth surface.
  rs[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_FOGEND] = 0x3F800000u;  // 1.0f
  for (int stage = 0; stage < kStageCount; ++stage) {
    DWORD* ts = stage_states_[stage];
    // Stage 0 modulates texture by the current colour and takes the texture's alpha. Higher stages
    // start disabled, each with its own stage number as its texture coordinate index.
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
    DWORD* ss = sampler_states_[stage];
    ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
    texture_transforms_[stage] = Identity();
  }
  world_ = view_ = projection_ = Identity();
  viewport_ = {0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0.0f, 1.0f};
  scissor_ = {0, 0, static_cast<int>(parameters_.BackBufferWidth), static_cast<int>(parameters_.BackBufferHeight)};
}

// Reports lost until Reset clears the flag.
HRESULT GlDevice::TestCooperativeLevel() { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = MakeCaps();
  return D3D_OK;
}

// Hands out a new swap chain object on every call; only index 0 exists.
HRESULT GlDevice::GetSwapChain(UINT index, IDirect3DSwapChain9** swap_chain) {
  if (swap_chain == nullptr || index != 0) return D3DERR_INVALIDCALL;
  *swap_chain = new GlSwapChain(this);
  return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  // Only the first back buffer of the only swap chain exists, and the caller receives its own
  // reference.
  if (surface == nullptr || swap_chain != 0 || index != 0 || back_buffer_ == nullptr) return D3DERR_INVALIDCALL;
  back_buffer_->AddRef();
  *surface = back_buffer_;
  return D3D_OK;
}

// The new parameters are checked as they will be used, with an unknown format taken as the
// desktop's. Invalid ones restore the old parameters and change nothing else.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (parameters == nullptr || !Ready()) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS previous = parameters_;
  parameters_ = *parameters;
  if (parameters_.BackBufferFormat == D3DFMT_UNKNOWN) parameters_.BackBufferFormat = DesktopFormat();
  if (!IsRenderTargetFormat(parameters_.BackBufferFormat) || parameters_.BackBufferWidth == 0 ||
      parameters_.BackBufferHeight == 0 || parameters_.BackBufferWidth > 8192 || parameters_.BackBufferHeight > 8192) {
    parameters_ = previous;
    return D3DERR_INVALIDCALL;
  }
  // Textures and the depth surface are dropped. The attachment caches are cleared because the
  // names behind them may be reused.
  for (auto*& texture : textures_) Hold<IDirect3DBaseTexture9>(texture, nullptr);
  Hold<GlSurface>(depth_, nullptr);
  attached_color_ = attached_depth_ = kUnknownAttachment;
  // If the new back buffer cannot be made, the old parameters return and a back buffer of the old
  // kind is made again, but the caller is told the device is lost.
  if (!MakeBackBuffer()) {
    parameters_ = previous;
    MakeBackBuffer();
    return D3DERR_DEVICELOST;
  }
  FollowDisplayMode();
  SetDefaultStates();
  // A scene left open before Reset counts as closed.
  in_scene_ = false;
  lost_ = false;
  return D3D_OK;
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void*) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!Ready()) return D3DERR_DEVICELOST;
  auto* made = new GlTexture(context_, width, height, levels, usage, format, pool);
  // Create's result decides through Hand whether the caller receives the texture.
  return Hand<IDirect3DTexture9>(made, made->Create(), texture);
}

HRESULT GlDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DVolumeTexture9** texture, void*) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!Ready()) return D3DERR_DEVICELOST;
  auto* made = new GlVolumeTexture(context_, width, height, depth, levels, format, pool);
  return Hand<IDirect3DVolumeTexture9>(made, made->Create(), texture);
}

namespace {

// Counts a buffer creation; false when the tests' switch makes this one fail.
bool BufferCreationAllowed() {
  // The counter grows even for refused creations. A negative switch means no limit; with 2
  // allowed, the third creation fails.
  int made = ++Counts().create_buffer;
  int allowed = Switches().buffers_before_failure;
  return allowed < 0 || made <= allowed;
}

}  // namespace

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void*) {
  // Lengths are capped at 1 << 26 = 67,108,864 bytes. Buffers are made without the context, so no
  // Ready check is needed here.
  if (buffer == nullptr || length == 0 || length > (1u << 26)) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (!BufferCreationAllowed()) return D3DERR_OUTOFVIDEOMEMORY;
  auto* made = new GlVertexBuffer(length, usage, pool);
  made->fvf = fvf;
  *buffer = made;
  return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void*) {
  if (buffer == nullptr || length == 0 || length > (1u << 26) ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
    return D3DERR_INVALIDCALL;
  }
  *buffer = nullptr;
  if (!BufferCreationAllowed()) return D3DERR_OUTOFVIDEOMEMORY;
  auto* made = new GlIndexBuffer(length, usage, pool);
  // The index format is one of the two checked above.
  made->format = format;
  *buffer = made;
  return D3D_OK;
}

HRESULT GlDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                     DWORD, BOOL lockable, IDirect3DSurface9** surface, void*) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Multisampled targets are refused outright rather than resolved.
  if (!IsRenderTargetFormat(format) || multisample != D3DMULTISAMPLE_NONE || width == 0 || height == 0 ||
      width > 8192 || height > 8192) {
    return D3DERR_INVALIDCALL;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multisample, 0, width, height};
  auto* made = new GlSurface(context_, desc, nullptr);
  made->set_lockable(lockable != 0);
  return Hand<IDirect3DSurface9>(made, made->AllocateTexture(0, 0, true), surface);
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multisample, DWORD, BOOL,
                                            IDirect3DSurface9** surface, void*) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // D16 is the only depth format accepted, and it is allocated as a renderbuffer.
  if (format != D3DFMT_D16 || multisample != D3DMULTISAMPLE_NONE || width == 0 || height == 0 || width > 8192 ||
      height > 8192) {
    return D3DERR_INVALIDCALL;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multisample, 0, width, height};
  auto* made = new GlSurface(context_, desc, nullptr);
  return Hand<IDirect3DSurface9>(made, made->AllocateDepth(), surface);
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void*) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Any format of known pixel size except D16, in any pool but managed.
  if (BytesPerPixel(format) == 0 || format == D3DFMT_D16 || width == 0 || height == 0 || pool == D3DPOOL_MANAGED) {
    return D3DERR_INVALIDCALL;
  }
  if (!Ready()) return D3DERR_DEVICELOST;
  D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  auto* made = new GlSurface(context_, desc, nullptr);
  // A default-pool surface needs a format OpenGL can hold and a texture; other pools keep the
  // pixels in client memory.
  bool ok = pool == D3DPOOL_DEFAULT ? GlFormatOf(format).internal_format != 0 && made->AllocateTexture(0, 0, true) : made->AllocateMemory();
  return Hand<IDirect3DSurface9>(made, ok, surface);
}

HRESULT GlDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  // The cast refuses null and surfaces from any other implementation. A target also needs a
  // texture and render-target usage, so a plain offscreen surface is refused.
  auto* target = dynamic_cast<GlSurface*>(surface);
  if (index != 0 || target == nullptr || target->texture() == 0 ||
      (target->desc().Usage & D3DUSAGE_RENDERTARGET) == 0) {
    return D3DERR_INVALIDCALL;
  }
  Hold<GlSurface>(render_target_, target);
  // OpenGL may hand a released target's name to a new texture: attach again rather than trust the name.
  attached_color_ = kUnknownAttachment;
  // As Direct3D does: the viewport and scissor rectangle become the whole new target.
  viewport_ = {0, 0, target->desc().Width, target->desc().Height, 0.0f, 1.0f};
  scissor_ = {0, 0, static_cast<int>(target->desc().Width), static_cast<int>(target->desc().Height)};
  return D3D_OK;
}

HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (index != 0 || surface == nullptr || render_target_ == nullptr) return D3DERR_INVALIDCALL;
  render_target_->AddRef();
  *surface = render_target_;
  return D3D_OK;
}

HRESULT GlDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  auto* depth = dynamic_cast<GlSurface*>(surface);
  // Null unbinds depth. Any other surface must carry a depth renderbuffer.
  if (surface != nullptr && (depth == nullptr || depth->renderbuffer() == 0)) return D3DERR_INVALIDCALL;
  Hold<GlSurface>(depth_, depth);
  attached_depth_ = kUnknownAttachment;
  return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = depth_;
  // *surface is written even when no depth surface is set, so the caller sees null together with
  // D3DERR_NOTFOUND.
  if (depth_ == nullptr) return D3DERR_NOTFOUND;
  depth_->AddRef();
  return D3D_OK;
}

HRESULT GlDevice::BeginScene() {
  // Counted before the check, so refused calls count too.
  ++Counts().begin_scene;
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return D3D_OK;
}

HRESULT GlDevice::EndScene() {
  ++Counts().end_scene;
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  return D3D_OK;
}

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  ++Counts().set_transform;
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  if (state == D3DTS_WORLD) {
    world_ = *matrix;
  } else if (state == D3DTS_VIEW) {
    view_ = *matrix;
  } else if (state == D3DTS_PROJECTION) {
    projection_ = *matrix;
  } else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + kStageCount) {
    texture_transforms_[state - D3DTS_TEXTURE0] = *matrix;
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  if (state == D3DTS_WORLD) {
    *matrix = world_;
  } else if (state == D3DTS_VIEW) {
    *matrix = view_;
  } else if (state == D3DTS_PROJECTION) {
    *matrix = projection_;
  } else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + kStageCount) {
    *matrix = texture_transforms_[state - D3DTS_TEXTURE0];
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  ++Counts().set_viewport;
  if (viewport == nullptr || render_target_ == nullptr) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& desc = render_target_->desc();
  // The sums are taken in 64 bits so they cannot wrap: X = 0xFFFFFFF0 with Width = 0x20 would wrap
  // to 0x10 in 32 bits and slip past the check. MinZ and MaxZ are not checked.
  if (viewport->Width == 0 || viewport->Height == 0 || uint64_t{viewport->X} + viewport->Width > desc.Width ||
      uint64_t{viewport->Y} + viewport->Height > desc.Height) {
    return D3DERR_INVALIDCALL;
  }
  viewport_ = *viewport;
  return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  material_ = *material;
  return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  // Indices run from 0 to 255. Growing resizes both vectors together, so light_enabled_ always has
  // the same length as lights_, and new entries are zeroed and disabled.
  if (light == nullptr || index > 255) return D3DERR_INVALIDCALL;
  if (lights_.size() <= index) {
    lights_.resize(index + 1, D3DLIGHT9{});
    light_enabled_.resize(index + 1, 0);
  }
  lights_[index] = *light;
  return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
  if (index > 255) return D3DERR_INVALIDCALL;
  // SetLight grows both vectors before the flag below is written.
  if (lights_.size() <= index) {
    // Direct3D enables a light never set with its default: a white directional light.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    SetLight(index, &light);
  }
  light_enabled_[index] = enable != 0 ? 1 : 0;
  return D3D_OK;
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  ++Counts().set_render_state;
  // States at or past kRenderStateCount are refused instead of written outside the table.
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  render_states_[state] = value;
  return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= kRenderStateCount || value == nullptr) return D3DERR_INVALIDCALL;
  *value = render_states_[state];
  return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  ++Counts().set_texture;
  if (stage >= kStageCount) return D3DERR_INVALIDCALL;
  // Null clears the stage; the previous texture is let go.
  Hold<IDirect3DBaseTexture9>(textures_[stage], texture);
  return D3D_OK;
}

namespace {
// The per-stage and per-sampler state tables: store or read one entry, refusing indices outside.
template <size_t Stages, size_t States>
HRESULT StoreState(DWORD (&table)[Stages][States], DWORD index, DWORD type, DWORD value) {
  // Bounds come from the array types, so one check serves both the stage table and the sampler
  // table.
  if (index >= Stages || type >= States) return D3DERR_INVALIDCALL;
  table[index][type] = value;
  return D3D_OK;
}
// Same bounds as StoreState, plus a null output check.
template <size_t Stages, size_t States>
HRESULT ReadState(const DWORD (&table)[Stages][States], DWORD index, DWORD type, DWORD* value) {
  if (index >= Stages || type >= States || value == nullptr) return D3DERR_INVALIDCALL;
  *value = table[index][type];
  return D3D_OK;
}
}  // namespace

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  ++Counts().set_texture_stage_state;
  return StoreState(stage_states_, stage, type, value);
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  return ReadState(stage_states_, stage, type, value);
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  ++Counts().set_sampler_state;
  return StoreState(sampler_states_, sampler, type, value);
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  return ReadState(sampler_states_, sampler, type, value);
}

HRESULT GlDevice::SetScissorRect(const RECT* rect) {
  if (rect == nullptr) return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  return D3D_OK;
}

HRESULT GlDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) {
  if (elements == nullptr || declaration == nullptr) return D3DERR_INVALIDCALL;
  std::vector<D3DVERTEXELEMENT9> list;
  // The list ends at the element whose Stream is 0xFF, which is not stored. More than 64 elements
  // before it are refused.
  for (int i = 0; elements[i].Stream != 0xFF; ++i) {
    if (i >= 64) return D3DERR_INVALIDCALL;
    list.push_back(elements[i]);
  }
  *declaration = new GlVertexDeclaration(std::move(list));
  return D3D_OK;
}

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  Hold<IDirect3DVertexDeclaration9>(declaration_, declaration);
  return D3D_OK;
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
  ++Counts().set_fvf;
  fvf_ = fvf;
  return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT GlDevice::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) {
  if (code == nullptr || shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  if (!Ready()) return D3DERR_DEVICELOST;
  // The code pointer is read as a GLSL source string, not as Direct3D bytecode. A compile failure
  // gives D3DERR_INVALIDCALL and no shader.
  GLuint compiled = CompileGlsl(GL_VERTEX_SHADER, reinterpret_cast<const char*>(code));
  if (compiled == 0) return D3DERR_INVALIDCALL;
  *shader = new GlShader<IDirect3DVertexShader9>(context_, compiled);
  return D3D_OK;
}

HRESULT GlDevice::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) {
  if (code == nullptr || shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  if (!Ready()) return D3DERR_DEVICELOST;
  GLuint compiled = CompileGlsl(GL_FRAGMENT_SHADER, reinterpret_cast<const char*>(code));
  if (compiled == 0) return D3DERR_INVALIDCALL;
  *shader = new GlShader<IDirect3DPixelShader9>(context_, compiled);
  return D3D_OK;
}

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  Hold<IDirect3DVertexShader9>(vertex_shader_, shader);
  return D3D_OK;
}

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  Hold<IDirect3DPixelShader9>(pixel_shader_, shader);
  return D3D_OK;
}

namespace {
// Constants are only kept: every draw of this system runs on the texture stages.
template <class Value, size_t Registers>
HRESULT KeepConstants(Value (&table)[Registers][4], UINT first, const Value* values, UINT count) {
  // first is checked on its own before count is compared with the registers left, so the
  // subtraction cannot wrap. Example with 8 registers: first 6 takes a count of 2, and a count of
  // 3 is refused.
  if (values == nullptr || first > Registers || count > Registers - first) return D3DERR_INVALIDCALL;
  std::memcpy(table[first], values, sizeof(Value) * 4 * count);
  return D3D_OK;
}
}  // namespace

HRESULT GlDevice::SetVertexShaderConstantF(UINT first, const float* values, UINT count) {
  return KeepConstants(vertex_constants_, first, values, count);
}
HRESULT GlDevice::SetPixelShaderConstantF(UINT first, const float* values, UINT count) {
  return KeepConstants(pixel_constants_, first, values, count);
}
HRESULT GlDevice::SetVertexShaderConstantI(UINT first, const int* values, UINT count) {
  // Integer and boolean constants are only checked against 16 registers and then dropped.
  return values != nullptr && first + count <= 16 ? D3D_OK : D3DERR_INVALIDCALL;
}
HRESULT GlDevice::SetVertexShaderConstantB(UINT first, const BOOL* values, UINT count) {
  return values != nullptr && first + count <= 16 ? D3D_OK : D3DERR_INVALIDCALL;
}
HRESULT GlDevice::SetPixelShaderConstantI(UINT first, const int* values, UINT count) {
  return values != nullptr && first + count <= 16 ? D3D_OK : D3DERR_INVALIDCALL;
}
HRESULT GlDevice::SetPixelShaderConstantB(UINT first, const BOOL* values, UINT count) {
  return values != nullptr && first + count <= 16 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  auto* memory = dynamic_cast<GlVertexBuffer*>(buffer);
  // Only stream 0 exists, and a non-null buffer must come from this implementation. Offset and
  // stride are kept as given.
  if (stream != 0 || (buffer != nullptr && memory == nullptr)) return D3DERR_INVALIDCALL;
  Hold<GlVertexBuffer>(stream_, memory);
  stream_offset_ = offset;
  stream_stride_ = stride;
  return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* memory = dynamic_cast<GlIndexBuffer*>(buffer);
  // Null clears the index buffer; a buffer from any other implementation is refused.
  if (buffer != nullptr && memory == nullptr) return D3DERR_INVALIDCALL;
  Hold<GlIndexBuffer>(indices_, memory);
  return D3D_OK;
}

}  // namespace tervalo::platform::d3d9
