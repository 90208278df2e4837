// device_state_cache.cpp -- render, sampler, viewport and transform setters that send only what changed.
#include "engine/graphics/device/device_state_cache.h"

#include "engine/core/log.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;


namespace {

// Every setter in this file reads and writes the single state cache held in g_DeviceRoom, so two
// calls always see each other's stored values.
DeviceStateCache& Cache() { return g_DeviceRoom.states; }

// A nonzero resend makes every comparison report a change, which lets a reapply pass push the
// whole cache to a fresh device through the same setters.
bool Unchanged(int cached, int value) { return cached == value && Cache().resend == 0; }

// The common shape of a cached render state: compare, flush, send, store.
int SendRenderState(int* cached, int value, D3DRENDERSTATETYPE state, DWORD device_value, int no_device_result) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return no_device_result;
  if (Unchanged(*cached, value)) return 0;
  FlushVertexBatch();
  HRESULT result = d->SetRenderState(state, device_value);
  *cached = value;
  return FAILED(result) ? -1 : 0;
}

// The three sampler filters that one filter mode stands for.
struct FilterTriple {
  DWORD mag, min, mip;
};

// Mode 0 gives point filtering, mode 1 linear filtering without mipmaps, and mode 2 anisotropic
// minification with linear mip blending; any other mode returns false and leaves out unset.
bool FilterFor(int mode, FilterTriple* out) {
  switch (mode) {
    case 0: *out = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE}; return true;
    case 1: *out = {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE}; return true;
    case 2: *out = {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR}; return true;
    default: return false;
  }
}

// This does no device check of its own, so callers must have confirmed a device first.
void SendSampler(int sampler, D3DSAMPLERSTATETYPE type, int* cached, int value) {
  if (Unchanged(*cached, value)) return;
  FlushVertexBatch();
  Device()->SetSamplerState(sampler, type, value);
  *cached = value;
}

// A sampler of -1 means all eight samplers, 0 to 7, and anything outside -1 to 7 returns -1; one
// failed device call makes the result -1, but the cache entry is still updated for that sampler
// and the loop goes on.
int SendAddress(int mode, int sampler, D3DSAMPLERSTATETYPE type, int* cache) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  if (sampler > 7 || sampler < -1) return -1;
  int first = sampler == -1 ? 0 : sampler;
  int last = sampler == -1 ? 7 : sampler;
  int result = 0;
  for (int s = first; s <= last; ++s) {
    if (Unchanged(cache[s], mode)) continue;
    FlushVertexBatch();
    if (FAILED(d->SetSamplerState(s, type, mode))) result = -1;
    cache[s] = mode;
  }
  return result;
}

// Viewport, scissor and render-target changes end any open scene first; nothing here begins a new
// one.
void EndOpenScene() {
  if (Cache().in_scene != 0) {
    Device()->EndScene();
    Cache().in_scene = 0;
  }
}

// Rows and columns swap, so out[1] takes m[1][0], giving the layout that the vertex shader
// constants receive.
void Transposed(const Matrix4F* m, float out[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m->m[c][r];
  }
}

}  // namespace

int SetDeviceTextureFilter(int mode) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  FilterTriple f;
  // An unknown mode is stored in filter_mode but sends nothing and returns -1.
  if (!FilterFor(mode, &f)) {
    c.filter_mode = mode;
    return -1;
  }
  c.filter_mode = mode;
  // Only samplers below stages_in_use get the new filters, with a cap of 8; the others keep their
  // cached values.
  for (int s = 0; s < c.stages_in_use && s < 8; ++s) {
    SendSampler(s, D3DSAMP_MAGFILTER, &c.sampler_mag[s], static_cast<int>(f.mag));
    SendSampler(s, D3DSAMP_MINFILTER, &c.sampler_min[s], static_cast<int>(f.min));
    SendSampler(s, D3DSAMP_MIPFILTER, &c.sampler_mip[s], static_cast<int>(f.mip));
  }
  return 0;
}

int SetDeviceMaxAnisotropy(int n) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  // A count below 1 is raised to 1, so 0 or -5 both send 1.
  if (n < 1) n = 1;
  c.max_anisotropy = n;
  for (int s = 0; s < c.stages_in_use && s < 8; ++s) SendSampler(s, D3DSAMP_MAXANISOTROPY, &c.sampler_anisotropy[s], n);
  return 0;
}

int SetDeviceBlendMode(int mode, int texture_alpha, int alpha_test) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  // Nothing reaches the device here; a change only sets blend_dirty, and the values are sent later
  // by the blend-state application.
  if (c.blend_mode == mode && c.texture_alpha == texture_alpha && c.alpha_test == alpha_test && c.resend == 0) {
    return 0;
  }
  c.blend_mode = mode;
  c.texture_alpha = texture_alpha;
  c.alpha_test = alpha_test;
  c.blend_dirty = 1;
  return 0;
}

int SetDeviceZEnable(int flag) {
  return SendRenderState(&Cache().z_enable, flag, D3DRS_ZENABLE, flag == 1 ? D3DZB_TRUE : D3DZB_FALSE, -1);
}
int SetDeviceZWriteEnable(int flag) {
  return SendRenderState(&Cache().z_write, flag, D3DRS_ZWRITEENABLE, static_cast<DWORD>(flag), -1);
}
int SetDeviceZFunc(int func) { return SendRenderState(&Cache().z_func, func, D3DRS_ZFUNC, static_cast<DWORD>(func), -1); }
int SetDeviceDepthBias(int bias) {
  return SendRenderState(&Cache().depth_bias, bias, D3DRS_DEPTHBIAS, static_cast<DWORD>(bias), -1);
}
int SetDeviceFillMode(int mode) {
  return SendRenderState(&Cache().fill_mode, mode, D3DRS_FILLMODE, static_cast<DWORD>(mode), -1);
}
int SetDeviceShadeMode(int mode) {
  return SendRenderState(&Cache().shade_mode, mode, D3DRS_SHADEMODE, static_cast<DWORD>(mode), -1);
}
int SetDeviceSpecularEnable(int flag) {
  return SendRenderState(&Cache().specular_enable, flag, D3DRS_SPECULARENABLE, static_cast<DWORD>(flag), -1);
}

int SetDeviceDrawTexture(IDirect3DTexture9* texture) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  if (c.draw_texture == texture && c.resend == 0) return 0;
  // Moving between some texture and none changes the blend setup, so blend_dirty is set; swapping
  // one texture for another only marks texture_dirty.
  if ((c.draw_texture == nullptr) != (texture == nullptr)) c.blend_dirty = 1;
  c.draw_texture = texture;
  c.texture_dirty = 1;
  return 0;
}

int SetDeviceBlendGraph(int range, IDirect3DTexture9* texture, int parameter) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  // When the old and new blend textures are both null, nothing changes, whatever the range and
  // parameter are.
  if (texture == nullptr && c.blend_texture == nullptr) return 0;
  if (texture == c.blend_texture && parameter == c.transition_param && range == c.transition_range) return 0;
  c.blend_texture = texture;
  // A -1 keeps the stored value; the early return above compares the raw arguments, so a -1 call
  // on the same texture still marks blend_dirty unless the stored value is also -1.
  if (parameter != -1) c.transition_param = parameter;
  if (range != -1) c.transition_range = range;
  c.blend_dirty = 1;
  return 0;
}

// With no device, the material-source and cull setters return 0 rather than -1.
int SetDeviceDiffuseSource(int flag) {
  return SendRenderState(&Cache().diffuse_source, flag, D3DRS_DIFFUSEMATERIALSOURCE,
                         flag != 0 ? D3DMCS_COLOR1 : D3DMCS_MATERIAL, 0);
}
int SetDeviceSpecularSource(int flag) {
  return SendRenderState(&Cache().specular_source, flag, D3DRS_SPECULARMATERIALSOURCE,
                         flag != 0 ? D3DMCS_COLOR2 : D3DMCS_MATERIAL, 0);
}
int SetDeviceCullMode(int mode) {
  // Mode 0 turns culling off, mode 2 culls clockwise faces, and any other mode, 1 included, culls
  // counter-clockwise faces; the result of sending is ignored and 0 is always returned.
  DWORD value = mode == 0 ? D3DCULL_NONE : (mode == 2 ? D3DCULL_CW : D3DCULL_CCW);
  SendRenderState(&Cache().cull_mode, mode, D3DRS_CULLMODE, value, 0);
  return 0;
}

int SetDeviceTextureAddress(int mode, int sampler) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (sampler > 7 || sampler < -1) return -1;
  // A call for all samplers returns early only when all 24 cached U, V and W entries already equal
  // the mode.
  if (sampler == -1 && c.resend == 0) {
    bool all = true;
    for (int s = 0; s < 8; ++s) all = all && c.address_u[s] == mode && c.address_v[s] == mode && c.address_w[s] == mode;
    if (all) return 0;
  }
  // Failures from the three axis sends are ignored; past the range check the result is always 0.
  SendAddress(mode, sampler, D3DSAMP_ADDRESSU, c.address_u);
  SendAddress(mode, sampler, D3DSAMP_ADDRESSV, c.address_v);
  SendAddress(mode, sampler, D3DSAMP_ADDRESSW, c.address_w);
  return 0;
}
int SetDeviceTextureAddressU(int mode, int sampler) { return SendAddress(mode, sampler, D3DSAMP_ADDRESSU, Cache().address_u); }
int SetDeviceTextureAddressV(int mode, int sampler) { return SendAddress(mode, sampler, D3DSAMP_ADDRESSV, Cache().address_v); }
int SetDeviceTextureAddressW(int mode, int sampler) { return SendAddress(mode, sampler, D3DSAMP_ADDRESSW, Cache().address_w); }

int SetDeviceTextureTransform(int stage, int flag, const Matrix4F* matrix) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  // A stage above 7 is ignored and reports success.
  if (stage > 7) return 0;
  // Stage -1 touches only stages 0 to 3, sends without comparing against the cache, and copies
  // matrix into each entry, so matrix must be valid even when disabling.
  if (stage == -1) {
    FlushVertexBatch();
    for (int s = 0; s < 4; ++s) {
      d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, flag == 1 ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
      if (flag == 1) d->SetTransform(D3DTS_TEXTURE0 + s, reinterpret_cast<const D3DMATRIX*>(matrix));
      c.texture_transform_flag[s] = flag == 1 ? 1 : 0;
      c.texture_transform[s] = *matrix;
    }
    return 0;
  }
  // Disabling a stage whose transform is already off does nothing; every other path copies *matrix
  // into the cache.
  if (c.texture_transform_flag[stage] == 0 && flag != 1) return 0;
  FlushVertexBatch();
  if (flag == 1) {
    // The flags state is sent only on the change from off to on; a stage that is already on just
    // gets the new matrix.
    if (c.texture_transform_flag[stage] == 0) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    d->SetTransform(D3DTS_TEXTURE0 + stage, reinterpret_cast<const D3DMATRIX*>(matrix));
  } else {
    d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
  c.texture_transform_flag[stage] = flag == 1 ? 1 : 0;
  c.texture_transform[stage] = *matrix;
  return 0;
}

int SetDeviceViewport(const D3DVIEWPORT9* viewport) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  // Only X, Y, Width and Height are compared, so a viewport that differs only in MinZ or MaxZ is
  // not sent.
  if (c.resend == 0 && c.viewport.X == viewport->X && c.viewport.Y == viewport->Y &&
      c.viewport.Width == viewport->Width && c.viewport.Height == viewport->Height) {
    return 0;
  }
  FlushVertexBatch();
  EndOpenScene();
  HRESULT result = d->SetViewport(viewport);
  // On failure the cached viewport keeps its old value, so the next identical call tries again.
  if (FAILED(result)) {
    WriteLogFormat("ビューポートのセットに失敗しました ErrorCode %x", static_cast<unsigned>(result));
    return -1;
  }
  c.viewport = *viewport;
  return 0;
}

int SetDeviceViewportRect(int x1, int y1, int x2, int y2) {
  // x2 and y2 are exclusive edges: (10, 20, 110, 70) gives X 10, Y 20, Width 100, Height 50, with
  // depth from 0 to 1.
  D3DVIEWPORT9 v{static_cast<DWORD>(x1), static_cast<DWORD>(y1), static_cast<DWORD>(x2 - x1),
                 static_cast<DWORD>(y2 - y1), 0.0f, 1.0f};
  return SetDeviceViewport(&v);
}

int SetDeviceScissorRect(const RECT* rect) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  if (c.resend == 0 && c.scissor.left == rect->left && c.scissor.top == rect->top &&
      c.scissor.right == rect->right && c.scissor.bottom == rect->bottom) {
    return 0;
  }
  FlushVertexBatch();
  EndOpenScene();
  // The result of SetScissorRect is not checked; the cache is updated either way.
  d->SetScissorRect(rect);
  c.scissor = *rect;
  return 0;
}

int SetDeviceRenderTarget(IDirect3DSurface9* surface) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  // A null surface returns -1 and leaves the current target bound.
  if (d == nullptr || surface == nullptr) return -1;
  if (c.render_target == surface && c.resend == 0) return 0;
  FlushVertexBatch();
  EndOpenScene();
  d->SetRenderTarget(0, surface);
  c.render_target = surface;
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  D3DVIEWPORT9 v{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
  // Forcing resend sends the full-surface viewport even when the cached viewport already matches,
  // and restoring the saved value keeps a surrounding reapply pass, where resend is 1, intact.
  int saved = c.resend;
  // A new target always takes its own full viewport.
  c.resend = 1;
  int result = SetDeviceViewport(&v);
  c.resend = saved;
  return result;
}

int SetDeviceWorldTransform(const Matrix4F* matrix) {
  // The world matrix is sent straight to the device, with no cache, no batch flush and no shader
  // constants.
  if (Device() != nullptr) Device()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrix));
  return 0;
}

int SetDeviceViewTransform(const Matrix4F* matrix) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  FlushVertexBatch();
  // When user constants are loaded, the shader switches back to constant set 0 before the engine's
  // registers are written.
  if (Cache().user_constants_loaded != 0) SwitchShaderConstantSet(0);
  d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(matrix));
  float t[16];
  Transposed(matrix, t);
  // The transposed view fills four registers starting at vertex constant 6.
  SetVertexShaderConstants(4, 6, t);
  for (int i = 0; i < 4; ++i) {
    const D3DLIGHT9& l = Cache().lights[i];
    Vector3F position{l.Position.x, l.Position.y, l.Position.z};
    Vector3F direction{l.Direction.x, l.Direction.y, l.Direction.z};
    Vector3F p;
    Vector3F dir;
    // Lights go into view space with g_DrawState.view, not with the argument, so that field must
    // already hold the new view.
    TransformPoint3F(&p, &position, &g_DrawState.view);
    TransformDirection3F(&dir, &direction, &g_DrawState.view);
    float values[8] = {p.x, p.y, p.z, 1.0f, dir.x, dir.y, dir.z, 0.0f};
    // Each of the first four lights writes two registers starting at 14 + 7*i, so light 0 uses 14
    // and 15 and light 3 uses 35 and 36; the position has w 1 and the direction w 0.
    SetVertexShaderConstants(2, 14 + 7 * i, values);
  }
  return 0;
}

int SetDeviceProjectionTransform(const Matrix4F* matrix) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  FlushVertexBatch();
  d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(matrix));
  float t[16];
  Transposed(matrix, t);
  // The transposed projection fills four registers starting at vertex constant 2, just below the
  // view at 6.
  SetVertexShaderConstants(4, 2, t);
  return 0;
}

int ResetTexCoordIndices() {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  for (int s = 0; s < 8; ++s) {
    // Each stage s reads coordinate set s; with resend set, all eight stages are sent.
    if (Unchanged(c.stages[s].texcoord_index, s)) continue;
    FlushVertexBatch();
    d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    c.stages[s].texcoord_index = s;
  }
  return 0;
}

// stage must be 0 to 7 and a device must exist, since neither is checked before indexing and the
// device call.
void SendStageTexture(int stage, intptr_t texture) {
  DeviceStateCache& c = Cache();
  if (c.stages[stage].texture == texture && c.resend == 0) return;
  FlushVertexBatch();
  Device()->SetTexture(stage, reinterpret_cast<IDirect3DBaseTexture9*>(texture));
  c.stages[stage].texture = texture;
}

}  // namespace tervalo
