// d3d9_test.h -- what tests set on the Direct3D 9 stand-in (missing features, failures, a lost device) and
// the device calls it counts.
#pragma once

#include <cstdint>
#include <vector>

namespace tervalo::platform {

class IDirect3DTexture9;

struct D3D9TestSwitches {
  bool no_ex = false;                 // Direct3DCreate9Ex fails: only the plain object exists
  uint32_t vertex_shader_version = 0;  // 0: 2.0; else the D3DVS_VERSION value reported
  uint32_t pixel_shader_version = 0;   // 0: 2.0; else the D3DPS_VERSION value reported
  bool no_blend_op = false;           // D3DPMISCCAPS_BLENDOP not reported (D3DRS_BLENDOP then ignored)
  bool square_only = false;           // D3DPTEXTURECAPS_SQUAREONLY reported, non-square textures refused
  bool create_device_fails = false;   // CreateDevice(Ex) fails with D3DERR_NOTAVAILABLE
  int buffers_before_failure = -1;    // >= 0: after that many vertex/index buffers (counted in create_buffer)
                                      // further creations fail with D3DERR_OUTOFVIDEOMEMORY
  int lock_fails_from_level = 0;      // > 0: a texture's LockRect of this level or a later one fails
};

// Set before the objects are made; they read the switches at each call.
void SetD3D9TestSwitches(const D3D9TestSwitches& switches);
void ResetD3D9TestSwitches();

// Every live device becomes lost: Present fails with D3DERR_DEVICELOST and TestCooperativeLevel answers
// D3DERR_DEVICENOTRESET until Reset succeeds or the device is released and made again.
void LoseD3D9Devices();

struct D3D9CallCounts {
  int create_device;
  int present;
  int set_render_state;
  int set_sampler_state;
  int set_texture_stage_state;
  int set_texture;
  int set_fvf;
  int draw_primitive;  // every Draw*Primitive* call
  int clear;
  int set_viewport;
  int set_transform;
  int begin_scene;
  int end_scene;
  int programs_built;  // texture-stage programs compiled (cache misses)
  int create_buffer;   // Create(Vertex|Index)Buffer calls with valid arguments
};
D3D9CallCounts GetD3D9CallCounts();
void ResetD3D9CallCounts();

// One level of a texture as the device samples it (its OpenGL level; a system-memory texture's own
// pixels), rows packed, in the texture's format. False when the texture has no such level.
bool ReadD3D9TextureLevel(IDirect3DTexture9* texture, unsigned level, std::vector<uint8_t>* pixels);

// Objects of the stand-in alive now (devices, textures, surfaces, shaders...), for leak checks.
int CountLiveD3D9Objects();

}  // namespace tervalo::platform
