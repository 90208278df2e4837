// blend_apply.cpp -- sends the blend states of the current draw (or a caller's record) through the cache.
#include "engine/graphics/device/blend_states.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;

namespace {

// ApplyBlendStates decides what blend state to send: a caller's record, a user override, only the
// drawn texture when nothing else changed, or a full set from ComputeBlendStates. SendRecord sends
// each render and texture-stage state only when it differs from the device state cache, unless
// resend forces it. Each change first flushes the vertex batch so queued vertices draw with the
// old states. SetUserBlendInfo installs or drops the override, and ApplyBlendInfo sends one
// record.
DeviceStateCache& Cache() { return g_DeviceRoom.states; }

// The batch is flushed before the change, because queued vertices belong to the old state.
void SendState(int* cached, int value, D3DRENDERSTATETYPE state, bool forced) {
  if (!forced && *cached == value) return;
  FlushVertexBatch();
  Device()->SetRenderState(state, static_cast<DWORD>(value));
  *cached = value;
}

// Blend factors and op: -1 leaves the device as it is; a forced send repeats a real cached value.
void SendBlendFactor(int* cached, int value, D3DRENDERSTATETYPE state, bool forced) {
  if (value == -1) {
    if (forced && *cached > 1) {
      FlushVertexBatch();
      Device()->SetRenderState(state, static_cast<DWORD>(*cached));
    }
    return;
  }
  SendState(cached, value, state, forced);
}

// Stage states are cached as 16-bit values; -1 leaves the stage as it is.
void SendStageState(int stage, int16_t* cached, int value, D3DTEXTURESTAGESTATETYPE type, bool forced) {
  if (value == -1) return;
  if (!forced && *cached == value) return;
  FlushVertexBatch();
  Device()->SetTextureStageState(stage, type, static_cast<DWORD>(value));
  *cached = static_cast<int16_t>(value);
}

void SendStageIndex(int stage, int* cached, int value, D3DTEXTURESTAGESTATETYPE type, bool forced) {
  if (value == -1) return;
  if (!forced && *cached == value) return;
  FlushVertexBatch();
  Device()->SetTextureStageState(stage, type, static_cast<DWORD>(value));
  *cached = value;
}

// With handles nonzero the word is a graph handle and is turned into that graphic's device
// texture; otherwise it is already a texture word.
intptr_t TextureWord(intptr_t word, int handles) {
  if (handles == 0) return word;
  return reinterpret_cast<intptr_t>(GetGraphDeviceTexture(static_cast<int>(word)));
}

intptr_t AsWord(IDirect3DTexture9* texture) {
  return reinterpret_cast<intptr_t>(static_cast<IDirect3DBaseTexture9*>(texture));
}

void SendRecord(const BlendInfoRecord& info, int texture_only) {
  DeviceStateCache& c = Cache();
  bool forced = c.resend != 0;
  // The stage count is clamped to 0..8, so 12 becomes 8.
  int count = info.stage_count < 0 ? 0 : (info.stage_count > 8 ? 8 : info.stage_count);
  // A change in stage count resends the filter and anisotropy with resend forced, so the newly
  // used stages get them too; the caller's resend flag is then restored.
  if (count != c.stages_in_use) {
    c.stages_in_use = count;
    int saved = c.resend;
    c.resend = 1;
    SetDeviceTextureFilter(c.filter_mode);
    SetDeviceMaxAnisotropy(c.max_anisotropy);
    c.resend = saved;
  }
  // Stages 0..count are sent, one past the last used stage, capped at 8. A count of 2 sends stages
  // 0, 1 and 2.
  int sent_stages = count < 8 ? count + 1 : 8;
  if (texture_only == 0) {
    SendState(&c.alpha_func, info.alpha_func, D3DRS_ALPHAFUNC, forced);
    SendState(&c.alpha_ref, info.alpha_ref, D3DRS_ALPHAREF, forced);
    SendState(&c.alpha_test_enable, info.alpha_test_enable, D3DRS_ALPHATESTENABLE, forced);
    SendState(&c.alpha_blend_enable, info.alpha_blend_enable, D3DRS_ALPHABLENDENABLE, forced);
    if (forced || c.texture_factor != info.texture_factor) {
      FlushVertexBatch();
      // The factor is also given to the pixel shader as constant 1, its bytes from low to high
      // each divided by 255.
      Device()->SetRenderState(D3DRS_TEXTUREFACTOR, info.texture_factor);
      c.texture_factor = info.texture_factor;
      uint32_t f = info.texture_factor;
      const float factor[4] = {static_cast<float>(f & 0xFF) / 255.0f, static_cast<float>((f >> 8) & 0xFF) / 255.0f,
                               static_cast<float>((f >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((f >> 24) & 0xFF) / 255.0f};
      SetPixelShaderConstants(1, 5, factor);
    }
    SendBlendFactor(&c.source_blend, info.source_blend, D3DRS_SRCBLEND, forced);
    SendBlendFactor(&c.destination_blend, info.destination_blend, D3DRS_DESTBLEND, forced);
    SendBlendFactor(&c.blend_op, info.blend_op, D3DRS_BLENDOP, forced);
  }
  for (int i = 0; i < sent_stages; ++i) {
    // From stage 2 on, sending stops after a stage whose alpha op disables; a texture-only send
    // walks every stage.
    if (i >= 2 && info.stages[i - 1].alpha_op == static_cast<int16_t>(D3DTOP_DISABLE) && texture_only == 0) break;
    const TextureStageRecord& s = info.stages[i];
    TextureStageRecord& cached = c.stages[i];
    SendStageTexture(i, s.texture);
    SendStageIndex(i, &cached.texcoord_index, s.texcoord_index, D3DTSS_TEXCOORDINDEX, forced);
    if (texture_only != 0) continue;
    // The result target is sent only when the device supports the temp argument and the record
    // sets it: nonzero means temp, 0 means current.
    if (g_DeviceRoom.device.temp_arg_supported != 0 && s.result_to_temp != -1) {
      int value = s.result_to_temp != 0 ? static_cast<int>(D3DTA_TEMP) : static_cast<int>(D3DTA_CURRENT);
      SendStageIndex(i, &cached.result_to_temp, value, D3DTSS_RESULTARG, forced);
    }
    SendStageState(i, &cached.alpha_op, s.alpha_op, D3DTSS_ALPHAOP, forced);
    SendStageState(i, &cached.alpha_arg1, s.alpha_arg1, D3DTSS_ALPHAARG1, forced);
    SendStageState(i, &cached.alpha_arg2, s.alpha_arg2, D3DTSS_ALPHAARG2, forced);
    SendStageState(i, &cached.color_op, s.color_op, D3DTSS_COLOROP, forced);
    SendStageState(i, &cached.color_arg1, s.color_arg1, D3DTSS_COLORARG1, forced);
    SendStageState(i, &cached.color_arg2, s.color_arg2, D3DTSS_COLORARG2, forced);
  }
}

void ApplyGivenRecord(const BlendInfoRecord& given, int handles, int texture_only) {
  // A copy is taken so that handle conversion does not change the caller's record.
  BlendInfoRecord record = given;
  for (TextureStageRecord& s : record.stages) s.texture = TextureWord(s.texture, handles);
  SendRecord(record, texture_only);
}

}  // namespace

int ApplyBlendStates(int handles, const BlendInfoRecord* info, int texture_only) {
  DeviceStateCache& c = Cache();
  if (Device() == nullptr) return -1;
  if (info != nullptr) {
    ApplyGivenRecord(*info, handles, texture_only);
    return 0;
  }
  if (c.user_blend_active != 0) {
    ApplyGivenRecord(c.user_blend, handles, c.user_blend_texture_only);
    return 0;
  }
  // With nothing forced or dirty, -1 means nothing was sent.
  if (c.resend == 0 && c.blend_dirty == 0) {
    if (c.texture_dirty == 0) return -1;
    // Only the drawn texture changed: it goes where the current stage set samples it.
    int stage = c.blend_texture == nullptr ? 0 : (c.texture_alpha == 1 ? 2 : 1);
    SendStageTexture(stage, AsWord(c.draw_texture));
    c.texture_dirty = 0;
    return 0;
  }
  BlendInputs in = {};
  in.blend_mode = c.blend_mode;
  in.draw_texture = AsWord(c.draw_texture);
  in.blend_texture = AsWord(c.blend_texture);
  in.transition_param = c.transition_param;
  in.transition_range = c.transition_range;
  in.texture_alpha = c.texture_alpha;
  in.alpha_test = c.alpha_test;
  in.vertex_color = c.vertex_color;
  in.vertex_alpha = c.vertex_alpha;
  in.z_enable = c.z_enable;
  in.blend_op_supported = g_DeviceRoom.device.blend_op_supported;
  in.cached_alpha_ref = c.alpha_ref;
  in.cached_alpha_func = c.alpha_func;
  in.cached_texture_factor = c.texture_factor;
  BlendComputation out;
  ComputeBlendStates(in, &out);
  // Dirty flags are cleared only once the full set has been computed.
  c.blend_dirty = 0;
  c.texture_dirty = 0;
  c.blend_graph_opaque = out.blend_graph_opaque;
  // Pending vertices were written in the old layout: send them before the layout changes.
  if (g_DeviceRoom.batch.format_kind != out.vertex_format) {
    FlushVertexBatch();
    g_DeviceRoom.batch.format_kind = out.vertex_format;
    // New vertices are written into the buffer for the new format.
    g_DeviceRoom.batch.write = g_DeviceRoom.batch.buffers[out.vertex_format];
  }
  SendRecord(out.info, 0);
  return 0;
}

int SetUserBlendInfo(const BlendInfoRecord* info, int texture_only) {
  DeviceStateCache& c = Cache();
  FlushVertexBatch();
  // A null record only turns the override off; its states stay on the device until the next apply.
  if (info == nullptr) {
    c.user_blend_active = 0;
    return 0;
  }
  c.user_blend = *info;
  c.user_blend_texture_only = texture_only;
  c.user_blend_active = 1;
  // The dirty marks outlast the override, so the first normal apply after it is dropped recomputes
  // everything.
  c.blend_dirty = 1;
  c.texture_dirty = 1;
  ApplyBlendStates(1, nullptr, 0);
  return 0;
}

int ApplyBlendInfo(const BlendInfoRecord* info, int texture_only, int handles) {
  DeviceStateCache& c = Cache();
  FlushVertexBatch();
  ApplyBlendStates(handles, info, texture_only);
  // Marking dirty makes the next normal apply recompute and resend the usual states over the ones
  // just sent.
  c.blend_dirty = 1;
  c.texture_dirty = 1;
  return 0;
}

}  // namespace tervalo
