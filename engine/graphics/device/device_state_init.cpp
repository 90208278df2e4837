// device_state_init.cpp -- a new device's first states, and sending the whole cache again after a reset.
#include <cstring>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;

namespace {

// A new device starts with its own stage states: what the cache held of the old one no longer holds.
void ForgetStageStates() {
  DeviceStateCache& c = g_DeviceRoom.states;
  // With no stages in use, the filter and anisotropy setters touch no samplers until stages_in_use
  // is raised again.
  c.stages_in_use = 0;
  for (TextureStageRecord& stage : c.stages) {
    stage = TextureStageRecord{};
    stage.alpha_arg1 = D3DTA_TEXTURE;
    stage.alpha_arg2 = D3DTA_DIFFUSE;
    stage.alpha_op = D3DTOP_DISABLE;
    stage.color_arg1 = D3DTA_TEXTURE;
    stage.color_arg2 = D3DTA_DIFFUSE;
    stage.color_op = D3DTOP_DISABLE;
  }
}

DeviceStateCache& Cache() { return g_DeviceRoom.states; }

// Float render states such as fog start and end take the float's raw bits in a DWORD; memcpy
// copies them without any numeric conversion.
DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A new device's samplers all take one filter value (POINT, LINEAR or ANISOTROPIC for modes 0-2) in all
// three slots, so the first real filter setting differs and is sent.
void SendSamplerFilters(int sampler, int mode) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  // Mode 0 sends 1, 1 sends 2 and 2 sends 3; anything else, such as 3, falls back to 1.
  DWORD value = static_cast<DWORD>((mode >= 0 && mode <= 2 ? mode : 0) + 1);
  c.sampler_mag[sampler] = c.sampler_min[sampler] = c.sampler_mip[sampler] = static_cast<int>(value);
  d->SetSamplerState(sampler, D3DSAMP_MAGFILTER, value);
  d->SetSamplerState(sampler, D3DSAMP_MINFILTER, value);
  d->SetSamplerState(sampler, D3DSAMP_MIPFILTER, value);
}

}  // namespace

int ResetDeviceShaderStates() {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  FlushVertexBatch();
  // Only the first four samplers get U and V addressing resent from the cache, unconditionally; W
  // is left alone.
  for (int s = 0; s < 4; ++s) {
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, c.address_u[s]);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, c.address_v[s]);
  }
  // Stages 0 and 3 read coordinate set 0 and stages 1 and 2 read set 1, and the cache is updated
  // to match.
  const int indices[4] = {0, 1, 1, 0};
  for (int s = 0; s < 4; ++s) {
    d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, indices[s]);
    c.stages[s].texcoord_index = indices[s];
    // The result argument is sent only when the device supports the temp register.
    if (g_DeviceRoom.device.temp_arg_supported != 0) {
      d->SetTextureStageState(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
      c.stages[s].result_to_temp = 0;
    }
  }
  d->SetRenderState(D3DRS_SHADEMODE, c.shade_mode);
  d->SetRenderState(D3DRS_LIGHTING, c.lighting);
  // Culling is forced off on the device without changing cull_mode, so the cache can differ from
  // the device until the cull setter next sends.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_DITHERENABLE, 0);
  const float vertex_c0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixel_c0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  // Register 0 of each shader gets fixed constants; the first four vertex floats are 0, 1, 0, 0.
  SetVertexShaderConstants(1, 0, vertex_c0);
  SetPixelShaderConstants(1, 0, pixel_c0);
  // Clearing the cached shaders, declaration and FVF makes the next shader selection send all of
  // them.
  if (c.vertex_shader != nullptr) d->SetVertexShader(nullptr);
  if (c.pixel_shader != nullptr) d->SetPixelShader(nullptr);
  c.vertex_shader = nullptr;
  c.pixel_shader = nullptr;
  c.declaration = nullptr;
  c.fvf = 0;
  return 0;
}

int ReapplyBaseDeviceStates() {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  // With resend set, every setter below sends its cached value; viewport and scissor go first, and
  // the flag is cleared only at the end.
  c.resend = 1;
  // The setters receive copies of the cached viewport and scissor, not pointers into the cache
  // they write back to.
  D3DVIEWPORT9 viewport = c.viewport;
  SetDeviceViewport(&viewport);
  RECT scissor = c.scissor;
  SetDeviceScissorRect(&scissor);
  ResetDeviceShaderStates();
  SetDeviceTextureFilter(c.filter_mode);
  ApplyBlendStates(1, nullptr, 0);
  SetDeviceZEnable(c.z_enable);
  SetDeviceZWriteEnable(c.z_write);
  SetDeviceZFunc(c.z_func);
  SetDeviceDepthBias(c.depth_bias);
  SetDeviceFillMode(c.fill_mode);
  SetDeviceCullMode(c.cull_mode);
  SetDeviceShadeMode(c.shade_mode);
  c.resend = 0;
  return 0;
}

int InitDeviceStates() {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  DrawState& s = g_DrawState;
  // Sampler and render states go to the device directly first; the cache is filled afterwards and
  // then pushed as a whole by ReapplyBaseDeviceStates.
  PrefillVertexBatches();
  for (int i = 0; i < 8; ++i) {
    // An addressing mode of 0 in the draw state is replaced by clamp, and the draw state keeps the
    // replacement.
    if (s.texture_address_u[i] == 0) s.texture_address_u[i] = D3DTADDRESS_CLAMP;
    if (s.texture_address_v[i] == 0) s.texture_address_v[i] = D3DTADDRESS_CLAMP;
    if (s.texture_address_w[i] == 0) s.texture_address_w[i] = D3DTADDRESS_CLAMP;
    d->SetSamplerState(i, D3DSAMP_ADDRESSU, s.texture_address_u[i]);
    d->SetSamplerState(i, D3DSAMP_ADDRESSV, s.texture_address_v[i]);
    d->SetSamplerState(i, D3DSAMP_ADDRESSW, s.texture_address_w[i]);
    // The samplers take the filter_mode held before this call; it is overwritten only further
    // down.
    SendSamplerFilters(i, c.filter_mode);
    c.sampler_anisotropy[i] = 1;
  }
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_LIGHTING, 1);
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  d->SetRenderState(D3DRS_DITHERENABLE, 0);
  d->SetRenderState(D3DRS_SPECULARENABLE, 1);
  d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
  d->SetRenderState(D3DRS_FOGENABLE, 0);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  d->SetRenderState(D3DRS_FOGCOLOR, 0);
  d->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
  d->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));

  // The blend record starts at zero, so the first blend application compares against zeros.
  c.alpha_test_enable = c.alpha_ref = c.alpha_func = c.alpha_blend_enable = 0;
  c.texture_factor = 0;
  c.source_blend = c.destination_blend = c.blend_op = 0;
  ForgetStageStates();
  // A new device starts drawing to its back buffer with a full-screen viewport.
  c.render_target = g_DeviceRoom.device.back_buffer;
  c.viewport = D3DVIEWPORT9{0, 0, static_cast<DWORD>(g_GraphicsState.screen_width),
                            static_cast<DWORD>(g_GraphicsState.screen_height), 0.0f, 1.0f};
  // -1 marks both transition values as unset.
  c.transition_param = -1;
  c.transition_range = -1;
  for (int i = 0; i < 8; ++i) {
    c.address_u[i] = s.texture_address_u[i];
    c.address_v[i] = s.texture_address_v[i];
    c.address_w[i] = s.texture_address_w[i];
  }
  // The values below are what ReapplyBaseDeviceStates sends next, since it replays the cache.
  c.z_enable = 1;
  c.z_write = 0;
  c.z_func = 4;
  c.depth_bias = 0;
  c.fill_mode = 3;
  c.cull_mode = 0;
  c.specular_enable = 1;
  c.lighting = 1;
  c.shade_mode = 1;
  c.vertex_color = c.vertex_alpha = c.blend_mode = c.texture_alpha = c.alpha_test = 0;
  // blend_dirty is set so that the blend application after SetupDrawStates always runs at least
  // once.
  c.blend_dirty = 1;
  c.texture_dirty = 0;
  c.blend_graph_opaque = 0;
  c.filter_mode = 3;
  c.max_anisotropy = 1;
  c.fog_enable = c.fog_mode = 0;
  c.fog_color = 0;
  c.fog_start = 0.0f;
  c.fog_end = 1.0f;
  c.draw_texture = nullptr;
  c.blend_texture = nullptr;
  c.in_scene = 0;
  // The batch's vertex color is worked out again for the new device.
  g_DeviceRoom.batch.vertex_color = ComputeVertexColor();

  ReapplyBaseDeviceStates();
  BeginDeviceScene();
  SetupDrawStates(nullptr, nullptr, 0);
  if (c.blend_dirty != 0 || c.texture_dirty != 0) ApplyBlendStates(1, nullptr, 0);
  // One point at the origin leaves the pipeline primed with the plain layout.
  int saved_kind = g_DeviceRoom.batch.format_kind;
  FlushVertexBatch();
  g_DeviceRoom.batch.format_kind = VERTEX_FORMAT_PLAIN;
  g_DeviceRoom.batch.write = g_DeviceRoom.batch.buffers[VERTEX_FORMAT_PLAIN];
  // The point is only queued and stays in the batch until the next flush, with the plain vertex
  // layout left current.
  auto* v = reinterpret_cast<PlainVertex*>(AppendToVertexBatch(1, D3DPT_POINTLIST));
  v->x = 0.0f;
  v->y = 0.0f;
  v->z = 0.0f;
  v->diffuse = 0;
  (void)saved_kind;
  return 0;
}

int ReapplyDeviceStates() {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  DrawState& s = g_DrawState;
  // Dithering is turned off unconditionally, outside the cache.
  d->SetRenderState(D3DRS_DITHERENABLE, 0);
  c.resend = 1;
  // Dropping the cached draw texture and stage records makes the next draw bind its texture and
  // stage states again.
  c.draw_texture = nullptr;
  ForgetStageStates();
  // Queued vertices are dropped, not drawn; the write pointer goes back to the start of the
  // current format's buffer.
  g_DeviceRoom.batch.count = 0;
  g_DeviceRoom.batch.write = g_DeviceRoom.batch.buffers[g_DeviceRoom.batch.format_kind];
  SetDeviceBlendMode(c.blend_mode, c.texture_alpha, c.alpha_test);
  SetDeviceCullMode(c.cull_mode);
  SetDeviceTextureFilter(c.filter_mode);
  SetDeviceShadeMode(c.shade_mode);
  SetDeviceMaxAnisotropy(c.max_anisotropy);
  for (int i = 0; i < 8; ++i) {
    SetDeviceTextureAddressU(c.address_u[i], i);
    SetDeviceTextureAddressV(c.address_v[i], i);
    SetDeviceTextureAddressW(c.address_w[i], i);
  }
  SetDeviceFogEnable(c.fog_enable);
  SetDeviceFogMode(c.fog_mode);
  SetDeviceFogColor(c.fog_color);
  SetDeviceFogRange(c.fog_start, c.fog_end);
  SetDeviceFogDensity(c.fog_density);
  SetDeviceZEnable(c.z_enable);
  SetDeviceZWriteEnable(c.z_write);
  SetDeviceZFunc(c.z_func);
  SetDeviceDepthBias(c.depth_bias);
  SetDeviceFillMode(c.fill_mode);
  SetDeviceWorldTransform(&s.world);
  // world_sent is set because the world matrix has just been sent.
  s.world_sent = 1;
  // The view setter reads g_DrawState.view for the lights, and that is the same matrix passed
  // here.
  SetDeviceViewTransform(&s.view);
  Matrix4F projection = s.projection;
  Matrix4F viewport = s.screen_viewport;
  SetProjectionMatrix(&projection);
  SetScreenViewportMatrix(&viewport);
  D3DMATERIAL9 material = c.material;
  SetDeviceMaterial(&material);
  SetDeviceSpecularEnable(c.specular_enable);
  SetDeviceDiffuseSource(c.diffuse_source);
  SetDeviceSpecularSource(c.specular_source);
  // For example, ambient {1, 0.5, 0, 1} packs to 0xFF7F0000, because 0.5 * 255 truncates to 127.
  uint32_t ambient = (static_cast<uint32_t>(c.ambient[3] * 255.0f) << 24) |
                     (static_cast<uint32_t>(c.ambient[0] * 255.0f) << 16) |
                     (static_cast<uint32_t>(c.ambient[1] * 255.0f) << 8) | static_cast<uint32_t>(c.ambient[2] * 255.0f);
  SetDeviceAmbient(ambient);
  SetDeviceLighting(c.lighting);
  for (int i = 0; i < 256; ++i) {
    // Unused light slots, with Type 0, are skipped together with their enable flag.
    if (c.lights[i].Type == 0) continue;
    D3DLIGHT9 light = c.lights[i];
    SetDeviceLight(i, &light);
    SetDeviceLightEnable(i, c.light_enabled[i]);
  }
  const RECT& area = s.draw_area;
  // Viewport and scissor both come from the draw area, whose right and bottom are exclusive edges.
  SetDeviceViewportRect(area.left, area.top, area.right, area.bottom);
  SetDeviceScissorRect(&area);
  ResetTexCoordIndices();
  ApplyBlendStates(1, nullptr, 0);
  ReapplyBaseDeviceStates();
  c.resend = 0;
  return 0;
}

}  // namespace tervalo
