// device_state_cache.h -- every device state graphics sets, kept as last sent so that only changes reach it.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/graphics/device/blend_states.h"
#include "engine/graphics/matrix.h"
#include "platform/d3d9/d3d9.h"

namespace tervalo {

struct DeviceStateCache {
  // Nonzero while a reapply pass runs; each setter then sends its value even when the cache
  // already holds it.
  int resend;
  // The bound surface as last set through SetDeviceRenderTarget.
  platform::IDirect3DSurface9* render_target;
  platform::D3DVIEWPORT9 viewport;
  RECT scissor;
  platform::IDirect3DTexture9* draw_texture;
  platform::IDirect3DTexture9* blend_texture;
  // SetDeviceBlendGraph keeps the stored value whenever it is passed -1.
  int transition_param;  // -1 unset
  int transition_range;
  // As last sent by the blend-state application.
  int alpha_test_enable, alpha_ref, alpha_func, alpha_blend_enable;
  uint32_t texture_factor;
  int source_blend, destination_blend, blend_op;
  // How many samplers the filter and anisotropy setters update, capped at 8.
  int stages_in_use;
  // ForgetStageStates rewrites these whenever the device is new or its states must be sent again.
  TextureStageRecord stages[8];
  BlendInfoRecord user_blend;
  int user_blend_active;
  int user_blend_texture_only;
  // Modes 0 to 2 are the ones the filter setter can send.
  int filter_mode;
  int max_anisotropy;
  int sampler_anisotropy[8];
  int sampler_mag[8], sampler_min[8], sampler_mip[8];
  int z_enable, z_write, z_func, depth_bias;
  // 1 when a stage's texture transform is on, 0 when it is off.
  int texture_transform_flag[8];
  Matrix4F texture_transform[8];
  int texture_transform_request;
  int shade_mode, fill_mode, cull_mode;
  // Addressing mode per sampler, as last sent.
  int address_u[8], address_v[8], address_w[8];
  int fog_enable, fog_mode;
  uint32_t fog_color;
  float fog_start, fog_end, fog_density;
  int lighting;
  int highest_light;
  // Only the first four slots of lights are turned into view-space shader constants.
  int light_enabled[256];
  // A slot whose Type is 0 is treated as unused and skipped when states are sent again.
  platform::D3DLIGHT9 lights[256];
  // Red, green, blue and alpha in that order, each from 0 to 1; the reapply pass packs these into
  // one ARGB word.
  float ambient[4];
  platform::D3DMATERIAL9 material;
  int diffuse_source, specular_source;  // 255: not sent yet
  int specular_enable;
  int vertex_color, vertex_alpha, blend_mode, texture_alpha, alpha_test;
  // Set by the blend and draw-texture setters; the blend-state application runs when either flag
  // is set.
  int blend_dirty, texture_dirty;
  int blend_graph_opaque;
  // Nonzero while a scene is open on the device.
  int in_scene;
  int shaders_in_use;
  platform::IDirect3DVertexShader9* vertex_shader;
  platform::IDirect3DPixelShader9* pixel_shader;
  platform::IDirect3DVertexDeclaration9* declaration;
  uint32_t fvf;
  // One four-float entry per vertex shader register: 2 to 5 hold the projection, 6 to 9 the view,
  // and 14 onward the lights.
  float vertex_constants[256][4];
  float pixel_constants[32][4];
  // When nonzero, a view change first switches back to constant set 0.
  int user_constants_loaded;
};


int SetDeviceTextureFilter(int mode);
int SetDeviceMaxAnisotropy(int n);
int SetDeviceBlendMode(int mode, int texture_alpha, int alpha_test);
int SetDeviceZEnable(int flag);
int SetDeviceZWriteEnable(int flag);
int SetDeviceZFunc(int func);
int SetDeviceDepthBias(int bias);
int SetDeviceFillMode(int mode);
int SetDeviceShadeMode(int mode);
int SetDeviceSpecularEnable(int flag);
int SetDeviceDrawTexture(platform::IDirect3DTexture9* texture);
int SetDeviceBlendGraph(int range, platform::IDirect3DTexture9* texture, int parameter);
int SetDeviceDiffuseSource(int flag);
int SetDeviceSpecularSource(int flag);
int SetDeviceCullMode(int mode);
int SetDeviceTextureAddress(int mode, int sampler);
int SetDeviceTextureAddressU(int mode, int sampler);
int SetDeviceTextureAddressV(int mode, int sampler);
int SetDeviceTextureAddressW(int mode, int sampler);
int SetDeviceTextureTransform(int stage, int flag, const Matrix4F* matrix);
int SetDeviceFogEnable(int flag);
int SetDeviceFogMode(int mode);
int SetDeviceFogColor(uint32_t color);
int SetDeviceFogRange(float start, float end);
int SetDeviceFogDensity(float density);
int SetDeviceLighting(int flag);
int SetDeviceViewport(const platform::D3DVIEWPORT9* viewport);
int SetDeviceViewportRect(int x1, int y1, int x2, int y2);
int SetDeviceScissorRect(const RECT* rect);
int SetDeviceRenderTarget(platform::IDirect3DSurface9* surface);
int SetDeviceWorldTransform(const Matrix4F* matrix);
int SetDeviceViewTransform(const Matrix4F* matrix);
int SetDeviceProjectionTransform(const Matrix4F* matrix);
int ResetTexCoordIndices();
int SetDeviceLight(int index, const platform::D3DLIGHT9* light);
int SetDeviceLightEnable(int index, int flag);
int SetDeviceMaterial(const platform::D3DMATERIAL9* material);
int SetDeviceAmbient(uint32_t color);
int ApplyDeviceLightSlot(int index, int enable, const platform::D3DLIGHT9* light);
void UpdateLightingConstants();
void UpdateShaderKeys();
int ResetDeviceShaderStates();
int ReapplyBaseDeviceStates();
int InitDeviceStates();
int ReapplyDeviceStates();
// Binds one texture to one stage when it differs from the stage cache.
void SendStageTexture(int stage, intptr_t texture);

// The shader-selection keys last worked out (no draw selects shaders by them).
struct ShaderKeys {
  int vertex_key;
  int pixel_key;
};
// Returns the keys as last stored, whatever the draws bind.
ShaderKeys GetShaderKeys();

}  // namespace tervalo
