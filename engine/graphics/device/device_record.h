// device_record.h -- the device room's state in one record: the device's objects, capabilities and formats, the
// states set on it, the vertex batch and the open target lock.
#pragma once

#include <cstdint>

#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/vertex_batch.h"
#include "platform/d3d9/d3d9.h"

namespace tervalo {

inline constexpr int DEVICE_FORMAT_TABLE_SIZE = 17;
inline constexpr int DEVICE_FORMAT_RENDER_TARGET = 14;
inline constexpr int DEVICE_FORMAT_ALPHA_TEST = 15;
inline constexpr int DEVICE_FORMAT_DEPTH = 16;
inline constexpr int VERTEX_DECLARATION_COUNT = 54;

struct DeviceRecord {
  platform::IDirect3D9* d3d;
  platform::IDirect3D9Ex* d3d_ex;      // the same object when the Ex entry point answered
  platform::IDirect3DDevice9* device;
  platform::IDirect3DDevice9Ex* device_ex;
  platform::IDirect3DSwapChain9* swap_chain;
  platform::IDirect3DSurface9* back_buffer;
  platform::IDirect3DSurface9* sub_back_buffer;
  platform::IDirect3DSurface9* depth_surface;
  int depth_width, depth_height;
  platform::D3DFORMAT back_buffer_format;
  platform::D3DFORMAT formats[DEVICE_FORMAT_TABLE_SIZE];
  platform::D3DCAPS9 caps;
  int temp_arg_supported;
  int blend_op_supported;
  int max_texture_width;
  int max_texture_height;
  int max_texture_size;               // the smaller of the two; 0 until a device reports them
  int shader_model_2;
  int vertex_shader_2;
  int pixel_shader_2;
  int direct_back_buffer_lock;
  int raster_refresh_ms;
  platform::IDirect3DVolumeTexture9* brightness_volume;
  platform::IDirect3DVertexDeclaration9* declarations[VERTEX_DECLARATION_COUNT];
};

// A draw target's pixels read back: the surface whose LockRect is open and its system-memory copy.
struct TargetLock {
  platform::IDirect3DSurface9* locked;
  platform::IDirect3DSurface9* copy;  // released on unlock
};

// Everything the device room keeps between calls. The shader table is not here: it is one of the engine's
// handle tables, kept (with the pack its shaders are read from) by shaders.cpp.
struct DeviceRoomState {
  DeviceRecord device;
  DeviceStateCache states;  // what is set on the device now, so a draw sets only what changes
  ShaderKeys shader_keys;
  VertexBatch batch;
  TargetLock target_lock;
};

extern DeviceRoomState g_DeviceRoom;

inline platform::IDirect3DDevice9* Device() { return g_DeviceRoom.device.device; }

// Releases a device object held in a field and clears the field.
template <typename T>
void ReleaseAndClear(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace tervalo
