// device_lighting.cpp -- fog, lighting, device lights, material and ambient, with their shader constants.
#include <cmath>
#include <cstring>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;

namespace {

DeviceStateCache& Cache() { return g_DeviceRoom.states; }

// Packs vertex-shader register 10 from the cached fog range: end/(end-start), -1/(end-start),
// density and a fixed constant, with zeros for the first two when start equals end. For start 10
// and end 110 these are 1.1 and -0.01, so 1.1 - 0.01*z runs from 1 at z=10 to 0 at z=110.
void FogConstants() {
  DeviceStateCache& c = Cache();
  float span = c.fog_end - c.fog_start;
  float values[4] = {span != 0.0f ? c.fog_end / span : 0.0f, span != 0.0f ? -1.0f / span : 0.0f, c.fog_density,
                     2.7182817f};
  SetVertexShaderConstants(1, 10, values);
}

// Writes one boolean vertex-shader register as 0 or 1, and does nothing while shaders are not in
// use or there is no device.
void SetBool(int reg, int value) {
  if (Cache().shaders_in_use != 0 && Device() != nullptr) {
    BOOL b = value != 0 ? 1 : 0;
    Device()->SetVertexShaderConstantB(reg, &b, 1);
  }
}

float Mul(float a, float b) { return a * b; }

void AmbientTimesMaterial(float out[4]) {
  const DeviceStateCache& c = Cache();
  out[0] = Mul(c.ambient[0], c.material.Ambient.r);
  out[1] = Mul(c.ambient[1], c.material.Ambient.g);
  out[2] = Mul(c.ambient[2], c.material.Ambient.b);
  out[3] = Mul(c.ambient[3], c.material.Ambient.a);
}

int KindOf(uint32_t type) { return type == D3DLIGHT_DIRECTIONAL ? 2 : (type != 0 ? 1 : 0); }

}  // namespace

ShaderKeys GetShaderKeys() { return g_DeviceRoom.shader_keys; }

// Leaves the keys unchanged while shaders are not in use. Only lights 0 to 2 count, and only with
// lighting on. With lighting on, light 0 directional (type 3), the others off and fog off, the
// vertex key is 3*128 + 24576 + 4096 = 29056 and the pixel key 1728 + 432 + 2*72 = 2304.
void UpdateShaderKeys() {
  const DeviceStateCache& c = Cache();
  if (c.shaders_in_use == 0) return;
  int l = c.lighting != 0 ? 1 : 0;
  int t[3] = {0, 0, 0};
  int any = 0;
  for (int i = 0; i < 3; ++i) {
    if (l != 0 && c.light_enabled[i] != 0) {
      t[i] = static_cast<int>(c.lights[i].Type);
      any = 1;
    }
  }
  int fog = c.fog_enable != 0 ? (c.fog_mode & 0x7FFFFF) : 0;
  g_DeviceRoom.shader_keys.vertex_key = t[2] * 8 + t[0] * 128 + l * 24576 + any * 4096 + t[1] * 32 + fog * 512;
  g_DeviceRoom.shader_keys.pixel_key = l * 1728 + any * 432 + KindOf(t[0]) * 72 + KindOf(t[1]) * 24 + KindOf(t[2]) * 8;
}

// Covers lights 0 to 3 up to highest_light, skipping disabled ones. Each light's ambient times
// material ambient goes to vertex register 18+7i, the fifth register of that light's block from
// SetDeviceLight, and to pixel register 11+3i; global ambient times material ambient plus emissive
// goes to register 1 of both.
void UpdateLightingConstants() {
  DeviceStateCache& c = Cache();
  float am[4];
  AmbientTimesMaterial(am);
  for (int i = 0; i < 4 && i <= c.highest_light; ++i) {
    if (c.light_enabled[i] == 0) continue;
    const D3DCOLORVALUE& a = c.lights[i].Ambient;
    float v[4] = {a.r * c.material.Ambient.r, a.g * c.material.Ambient.g, a.b * c.material.Ambient.b,
                  a.a * c.material.Ambient.a};
    SetVertexShaderConstants(1, 18 + 7 * i, v);
    SetPixelShaderConstants(1, 11 + 3 * i, v);
  }
  float c1[4] = {am[0] + c.material.Emissive.r, am[1] + c.material.Emissive.g, am[2] + c.material.Emissive.b,
                 am[3] + c.material.Emissive.a};
  SetVertexShaderConstants(1, 1, c1);
  SetPixelShaderConstants(1, 1, c1);
}

// The fog and lighting setters share one pattern: skip when the cache holds the value and resend
// is 0, flush the vertex batch so queued vertices draw with the old state, then set the device and
// the cache.
int SetDeviceFogEnable(int flag) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (c.fog_enable == flag && c.resend == 0) return 0;
  FlushVertexBatch();
  Device()->SetRenderState(D3DRS_FOGENABLE, static_cast<DWORD>(flag));
  c.fog_enable = flag;
  UpdateShaderKeys();
  return 0;
}

int SetDeviceFogMode(int mode) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (c.fog_mode == mode && c.resend == 0) return 0;
  FlushVertexBatch();
  SetBool(0, mode == static_cast<int>(D3DFOG_LINEAR));
  SetBool(1, mode == static_cast<int>(D3DFOG_EXP));
  SetBool(2, mode == static_cast<int>(D3DFOG_EXP2));
  SetBool(3, mode != static_cast<int>(D3DFOG_NONE));
  Device()->SetRenderState(D3DRS_FOGVERTEXMODE, static_cast<DWORD>(mode));
  c.fog_mode = mode;
  UpdateShaderKeys();
  return 0;
}

int SetDeviceFogColor(uint32_t color) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (c.fog_color == color && c.resend == 0) return 0;
  FlushVertexBatch();
  Device()->SetRenderState(D3DRS_FOGCOLOR, color);
  c.fog_color = color;
  return 0;
}

int SetDeviceFogRange(float start, float end) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  // Unlike the other setters this flushes even when neither bound changes. Each changed bound is
  // stored before FogConstants runs, so the constants use it; the float reaches the render state
  // as its bit pattern.
  FlushVertexBatch();
  if (c.fog_start != start || c.resend == 1) {
    c.fog_start = start;
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    Device()->SetRenderState(D3DRS_FOGSTART, bits);
    FogConstants();
  }
  if (c.fog_end != end || c.resend == 1) {
    c.fog_end = end;
    DWORD bits;
    std::memcpy(&bits, &end, 4);
    Device()->SetRenderState(D3DRS_FOGEND, bits);
    FogConstants();
  }
  return 0;
}

int SetDeviceFogDensity(float density) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (c.fog_density == density && c.resend == 0) return 0;
  FlushVertexBatch();
  c.fog_density = density;
  FogConstants();
  DWORD bits;
  std::memcpy(&bits, &density, 4);
  Device()->SetRenderState(D3DRS_FOGDENSITY, bits);
  return 0;
}

int SetDeviceLighting(int flag) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return 0;
  if (c.lighting == flag && c.resend == 0) return 0;
  FlushVertexBatch();
  Device()->SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(flag));
  c.lighting = flag;
  UpdateShaderKeys();
  return 0;
}

// Indices outside 0 to 255 return -1; any index in range is cached, but only lights 0 to 3 get
// shader constants. Position and direction use the view matrix current at this call and are not
// redone here when the view changes. The return follows the device's SetLight, after the cache is
// updated.
int SetDeviceLight(int index, const D3DLIGHT9* light) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  if (index < 0 || index > 255) return -1;
  FlushVertexBatch();
  c.lights[index] = *light;
  if (index < 4) {
    Vector3F position{light->Position.x, light->Position.y, light->Position.z};
    Vector3F direction{light->Direction.x, light->Direction.y, light->Direction.z};
    Vector3F p;
    Vector3F dir;
    TransformPoint3F(&p, &position, &g_DrawState.view);
    TransformDirection3F(&dir, &direction, &g_DrawState.view);
    const D3DCOLORVALUE& a = light->Ambient;
    const D3DMATERIAL9& m = c.material;
    float cos_half_phi = std::cos(light->Phi * 0.5f);
    float cos_half_theta = std::cos(light->Theta * 0.5f);
    float spread = cos_half_theta - cos_half_phi;
    // Seven registers: position, direction, diffuse, specular, ambient times material, then range
    // squared, falloff and attenuations 0 and 1, then attenuation 2, cos(phi/2) and
    // 1/(cos(theta/2) - cos(phi/2)). Theta 0.5 and phi 1.0 give 0.8776 and about 10.95.
    float v[28] = {p.x, p.y, p.z, 1.0f,
                   dir.x, dir.y, dir.z, 0.0f,
                   light->Diffuse.r, light->Diffuse.g, light->Diffuse.b, light->Diffuse.a,
                   light->Specular.r, light->Specular.g, light->Specular.b, light->Specular.a,
                   a.r * m.Ambient.r, a.g * m.Ambient.g, a.b * m.Ambient.b, a.a * m.Ambient.a,
                   light->Range * light->Range, light->Falloff, light->Attenuation0, light->Attenuation1,
                   light->Attenuation2, cos_half_phi, spread != 0.0f ? 1.0f / spread : 0.0f, 0.0f};
    SetVertexShaderConstants(7, 14 + 7 * index, v);
    SetPixelShaderConstants(2, 9 + 3 * index, v + 8);
    SetPixelShaderConstants(1, 11 + 3 * index, v + 16);
    UpdateLightingConstants();
    SetBool(5 + 3 * index, light->Type == D3DLIGHT_POINT || light->Type == D3DLIGHT_SPOT);
    SetBool(6 + 3 * index, light->Type == D3DLIGHT_SPOT);
  }
  UpdateShaderKeys();
  return FAILED(d->SetLight(index, light)) ? -1 : 0;
}

// Tracks highest_light: enabling above it raises it, disabling it scans down to the next enabled
// light or to 0. With lights 0, 2 and 5 on, disabling 5 leaves 2. Indices outside 0 to 255 skip
// the cache but still reach the device.
int SetDeviceLightEnable(int index, int flag) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  FlushVertexBatch();
  if (index >= 0 && index < 256) {
    c.light_enabled[index] = flag;
    if (flag == 1 && index > c.highest_light) c.highest_light = index;
    if (flag == 0 && index == c.highest_light) {
      int lower = index - 1;
      while (lower >= 0 && c.light_enabled[lower] == 0) --lower;
      c.highest_light = lower < 0 ? 0 : lower;
    }
    UpdateLightingConstants();
  }
  if (index >= 0 && index < 4) SetBool(4 + 3 * index, flag);
  UpdateShaderKeys();
  return FAILED(d->LightEnable(index, flag)) ? -1 : 0;
}

int SetDeviceMaterial(const D3DMATERIAL9* material) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  if (c.resend == 0 && std::memcmp(&c.material, material, sizeof(D3DMATERIAL9)) == 0) return 0;
  FlushVertexBatch();
  c.material = *material;
  // Diffuse, specular and power fill three registers, at vertex register 11 and pixel register 2.
  float v[12] = {material->Diffuse.r,  material->Diffuse.g,  material->Diffuse.b,  material->Diffuse.a,
                 material->Specular.r, material->Specular.g, material->Specular.b, material->Specular.a,
                 material->Power,      0.0f,                 0.0f,                 0.0f};
  SetVertexShaderConstants(3, 11, v);
  SetPixelShaderConstants(3, 2, v);
  UpdateLightingConstants();
  return FAILED(d->SetMaterial(material)) ? -1 : 0;
}

int SetDeviceAmbient(uint32_t color) {
  DeviceStateCache& c = Cache();
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  FlushVertexBatch();
  // The color is read as ARGB bytes: 0xFF808080 gives about 0.502 for red, green and blue and 1.0
  // for alpha. There is no cache check, so every call flushes and resends.
  c.ambient[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  c.ambient[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  c.ambient[2] = static_cast<float>(color & 0xFF) / 255.0f;
  c.ambient[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
  UpdateLightingConstants();
  return FAILED(d->SetRenderState(D3DRS_AMBIENT, color)) ? -1 : 0;
}

int ApplyDeviceLightSlot(int index, int enable, const D3DLIGHT9* light) {
  if (Device() == nullptr) return 0;
  if (enable == 1 && light != nullptr) SetDeviceLight(index, light);
  SetDeviceLightEnable(index, enable);
  return 0;
}

}  // namespace tervalo
