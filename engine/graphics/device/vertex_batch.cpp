// vertex_batch.cpp -- the pending vertex batch, its flush, the scene, and the per-draw device state set-up.
#include "engine/graphics/device/vertex_batch.h"

#include <cstring>

#include "engine/core/system_state.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/lights.h"

namespace tervalo {

using namespace platform;

namespace {

// Converts a vertex count to a primitive count: 6 vertices make 2 triangles in a list but 4 in a
// strip, and an unknown type gives 0.
int PrimitiveCount(int type, int count) {
  switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count / 2;
    case D3DPT_LINESTRIP: return count - 1;
    case D3DPT_TRIANGLELIST: return count / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count - 2;
    default: return 0;
  }
}

// Gives an index 0..5 into buffers: the format kind, plus 3 for a 3D batch.
int Kind() { return g_DeviceRoom.batch.format_kind + 3 * g_DeviceRoom.batch.three_d; }

void SendBatch() {
  VertexBatch& b = g_DeviceRoom.batch;
  DeviceStateCache& c = g_DeviceRoom.states;
  IDirect3DDevice9* d = Device();
  int kind = Kind();
  // 2D kinds read the format tables; 3D kinds use fixed FVF and stride values.
  uint32_t fvf = kind < 3 ? BATCH_FVF[kind] : (kind == 3 ? 0x042u : 0x142u);
  int stride = kind < 3 ? BATCH_VERTEX_SIZE[kind] : (kind == 3 ? 16 : 24);
  if (c.fvf != fvf) {
    d->SetFVF(fvf);
    c.fvf = fvf;
  }
  // 3D batch vertices are drawn under an identity world transform, and the draw state's world is
  // put back for later draws.
  if (b.three_d != 0) d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&kIdentityMatrix4F));
  d->DrawPrimitiveUP(b.primitive_type, PrimitiveCount(b.primitive_type, b.count), b.buffers[kind], stride);
  if (b.three_d != 0) d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&g_DrawState.world));
}

void RewindBatch() {
  g_DeviceRoom.batch.count = 0;
  g_DeviceRoom.batch.write = g_DeviceRoom.batch.buffers[Kind()];
}

}  // namespace

// Kinds 3 and 4 share storage, and kind 5 has none. Every 2D slot gets z 0 and rhw 1 through the
// PlainVertex view, which assumes those offsets match in all three layouts; blend slots also get
// white specular.
void PrefillVertexBatches() {
  VertexBatch& b = g_DeviceRoom.batch;
  b.buffers[0] = b.plain_storage;
  b.buffers[1] = b.textured_storage;
  b.buffers[2] = b.blend_storage;
  b.buffers[3] = b.three_d_storage;
  b.buffers[4] = b.three_d_storage;
  b.buffers[5] = nullptr;
  for (int kind = 0; kind < 3; ++kind) {
    for (int i = 0; i < BATCH_CAPACITY[kind]; ++i) {
      auto* v = reinterpret_cast<PlainVertex*>(b.buffers[kind] + i * BATCH_VERTEX_SIZE[kind]);
      v->z = 0.0f;
      v->rhw = 1.0f;
      if (kind == VERTEX_FORMAT_BLEND) reinterpret_cast<BlendVertex*>(v)->specular = 0xFFFFFFFFu;
    }
  }
  b.three_d = 0;
  b.format_kind = VERTEX_FORMAT_TEXTURED;
  b.primitive_type = D3DPT_TRIANGLELIST;
  RewindBatch();
}

uint8_t* AppendToVertexBatch(int n, int primitive_type) {
  VertexBatch& b = g_DeviceRoom.batch;
  int capacity = BATCH_CAPACITY[b.format_kind];
  // Sends and restarts when the batch held 3D data, the type changes or n would reach capacity:
  // capacity 100, count 96, n 4 sends first.
  if (b.three_d != 0 || b.primitive_type != primitive_type || b.count + n >= capacity) {
    if (b.count != 0) SendBatch();
    b.three_d = 0;
    RewindBatch();
  }
  // The returned pointer covers n slots, which the caller fills before the next flush.
  b.primitive_type = primitive_type;
  uint8_t* at = b.write;
  b.write += n * BATCH_VERTEX_SIZE[b.format_kind];
  b.count += n;
  return at;
}

int FlushVertexBatch() {
  if (Device() == nullptr) return -1;
  VertexBatch& b = g_DeviceRoom.batch;
  // On a quit request, or with blend_graph_opaque set, nothing is sent, yet the rewind still drops
  // the queued vertices.
  if (b.count != 0 && IsQuitRequested() == 0) {
    BeginDeviceScene();
    if (g_DeviceRoom.states.blend_graph_opaque == 0) SendBatch();
  }
  RewindBatch();
  return 0;
}

int BeginDeviceScene() {
  DeviceStateCache& c = g_DeviceRoom.states;
  // in_scene is set even when BeginScene fails, and the result is returned.
  if (g_DeviceRoom.device.d3d == nullptr || Device() == nullptr || c.in_scene != 0) return 0;
  HRESULT result = Device()->BeginScene();
  c.in_scene = 1;
  return result;
}

int EndDeviceScene() {
  DeviceStateCache& c = g_DeviceRoom.states;
  if (g_DeviceRoom.device.d3d == nullptr || Device() == nullptr || c.in_scene == 0) return 0;
  // Flushing while in_scene is still 1 keeps the flush's BeginDeviceScene from opening a scene
  // again.
  FlushVertexBatch();
  c.in_scene = 0;
  return Device()->EndScene();
}

uint32_t ComputeVertexColor() {
  const DrawState& s = g_DrawState;
  // Alpha is blend_param's low byte when blending or vertex alpha is on, otherwise 255;
  // blend_param 128 with tint 0xFF8040 gives 0x80FF8040.
  uint32_t alpha = (s.blend_mode != BLEND_MODE_NONE || s.vertex_alpha_without_blend != 0)
                       ? static_cast<uint32_t>(s.blend_param & 0xFF)
                       : 255u;
  return (alpha << 24) | (s.draw_tint & 0xFFFFFF);
}

void RefreshVertexColor() { g_DeviceRoom.batch.vertex_color = ComputeVertexColor(); }

void SetupDrawStates(const GraphFormatRequest* request, IDirect3DTexture9* texture, int flags) {
  DeviceStateCache& c = g_DeviceRoom.states;
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return;
  const DrawState& s = g_DrawState;
  // Unbinding a shader flushes first, so queued vertices draw under the state they were queued
  // with; clearing the cached declaration and FVF forces them to be set again.
  if ((flags & DRAW_SETUP_KEEP_SHADERS) == 0) {
    if (c.vertex_shader != nullptr) {
      FlushVertexBatch();
      d->SetVertexShader(nullptr);
      c.vertex_shader = nullptr;
      c.declaration = nullptr;
      c.fvf = 0;
    }
    if (c.pixel_shader != nullptr) {
      FlushVertexBatch();
      d->SetPixelShader(nullptr);
      c.pixel_shader = nullptr;
    }
  }
  // Lighting is on only for 3D draws with lighting_off clear. Changed lights go through
  // ApplyLightTable; otherwise lighting is just switched on.
  if ((flags & DRAW_SETUP_3D) != 0 && s.lighting_off == 0) {
    if (s.lights.lights_changed != 0 || s.lights.lights_resend != 0) {
      ApplyLightTable();
    } else {
      SetDeviceLighting(1);
    }
    if (s.material_changed != 0) {
      SetDeviceMaterial(reinterpret_cast<const D3DMATERIAL9*>(&s.material));
      g_DrawState.material_changed = 0;
    }
    SetDeviceDiffuseSource(s.diffuse_from_material == 0 ? 1 : 0);
    SetDeviceSpecularSource(s.specular_from_material == 0 ? 1 : 0);
  } else {
    SetDeviceLighting(0);
  }
  SetDeviceSpecularEnable(((flags & DRAW_SETUP_SPECULAR) != 0 && s.specular_off == 0) ? 1 : 0);
  // Each depth set holds enable, write, function and bias, and enable 0 leaves the other three
  // unset.
  const int* depth = (flags & DRAW_SETUP_DEPTH_SET_B) != 0 ? s.depth_3d : s.depth_2d;
  if (depth[0] == 0) {
    SetDeviceZEnable(0);
  } else {
    SetDeviceZEnable(depth[0]);
    SetDeviceZWriteEnable(depth[1]);
    SetDeviceZFunc(depth[2]);
    SetDeviceDepthBias(depth[3]);
  }
  SetDeviceFillMode(s.fill_mode);
  SetDeviceFogEnable((flags & DRAW_SETUP_FOG) != 0 ? s.fog_enable : 0);
  if ((flags & DRAW_SETUP_NO_TEXTURE) == 0) {
    int alpha = 0;
    int alpha_test = 0;
    if (texture != nullptr && request != nullptr && (flags & DRAW_SETUP_TRANSPARENT) != 0 &&
        (request->alpha != 0 || request->alpha_test != 0)) {
      // Transparent textures keep the request's alpha and alpha test only with no blend or
      // keep-dest, and with either integer coordinates or a non-bilinear filter; otherwise plain
      // alpha is used without alpha test.
      if ((s.blend_mode == BLEND_MODE_NONE || s.blend_mode == BLEND_MODE_KEEP_DEST) &&
          ((flags & DRAW_SETUP_INT_COORDS) != 0 || s.texture_filter != FILTER_MODE_BILINEAR)) {
        alpha = request->alpha;
        alpha_test = request->alpha_test;
      } else {
        alpha = 1;
      }
    }
    int tint = ((flags & DRAW_SETUP_FORCE_TINT) != 0 || (s.draw_tint & 0xFFFFFF) != 0xFFFFFF) ? 1 : 0;
    int vertex_alpha = ((flags & DRAW_SETUP_FORCE_VERTEX_ALPHA) != 0 || s.blend_mode != BLEND_MODE_NONE ||
                        s.vertex_alpha_without_blend != 0)
                           ? 1
                           : 0;
    // A change in tint or vertex alpha flushes the batch under the old states and marks the blend
    // states dirty.
    if (tint != c.vertex_color || vertex_alpha != c.vertex_alpha) {
      FlushVertexBatch();
      c.vertex_color = tint;
      c.vertex_alpha = vertex_alpha;
      c.blend_dirty = 1;
    }
    SetDeviceDrawTexture(texture);
    SetDeviceBlendMode(s.blend_mode, alpha, alpha_test);
    if (c.blend_dirty != 0 || c.texture_dirty != 0) ApplyBlendStates(1, nullptr, 0);
  }
  SetDeviceShadeMode((flags & DRAW_SETUP_GOURAUD) != 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
  SetDeviceTextureFilter(s.texture_filter);
  SetDeviceMaxAnisotropy(s.max_anisotropy);
  SetDeviceCullMode(s.cull_mode);
  if (c.texture_transform_request != 0) SetDeviceTextureTransform(-1, s.texture_transform_flag, &s.texture_transform);
  // With stage addressing, all 8 stages take the draw state's modes; otherwise stages 0..3 go back
  // to clamp only where the cache differs.
  if ((flags & DRAW_SETUP_STAGE_ADDRESSING) != 0) {
    for (int i = 0; i < 8; ++i) {
      SetDeviceTextureAddressU(s.texture_address_u[i], i);
      SetDeviceTextureAddressV(s.texture_address_v[i], i);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      if (c.address_u[i] != static_cast<int>(D3DTADDRESS_CLAMP) || c.address_v[i] != static_cast<int>(D3DTADDRESS_CLAMP)) {
        SetDeviceTextureAddress(D3DTADDRESS_CLAMP, i);
      }
    }
  }
}

}  // namespace tervalo
