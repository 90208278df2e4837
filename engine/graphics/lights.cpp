// lights.cpp -- light handles in the draw state's light table, and their packing into device slots.
#include "engine/graphics/lights.h"

#include "engine/core/startup.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/draw_state.h"

namespace tervalo {

namespace {

// Every light record lives in the light table of g_DrawState.
LightTable& Table() { return g_DrawState.lights; }

LightRecord* Lookup(int light) { return LookupHandle(Table(), light); }

// Type stays zero here. ApplyLightTable sends only directional, spot and point records, so a light
// takes a device slot only once its type is set.
void SetDefaults(platform::D3DLIGHT9* l) {
  *l = platform::D3DLIGHT9{};
  l->Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  l->Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  l->Ambient = {0.33f, 0.33f, 0.33f, 0.33f};
  l->Range = 2000.0f;
  l->Falloff = 1.0f;
  l->Attenuation0 = 0.1f;
  l->Theta = 2.0f;
  l->Phi = 2.0f;
}

}  // namespace

const LightRecord* LookupLightRecord(int light) { return Lookup(light); }

int CreateLight() {
  LightTable& t = Table();
  int slot = NextFreeSlot(t);
  if (slot < 0) return -1;  // every slot taken: no light can be made
  auto* record = static_cast<LightRecord*>(AllocTrackedMemoryZeroed(sizeof(LightRecord), __FILE__, __LINE__));
  if (record == nullptr) ExitWithFatalError("ライト用のメモリの確保に失敗しました");
  SetDefaults(&record->light);
  // A device_index of -1 means the light has no device slot yet, so the first apply sends it.
  record->device_index = -1;
  record->check = TakeHandleCheck(t);
  record->handle = MakeHandleValue(HANDLE_KIND_LIGHT, record->check, slot);
  PlaceHandleRecord(t, slot, record);
  record->enabled = 1;
  record->changed = 1;
  // The table flag makes the next ApplyLightTable repack every slot.
  t.lights_changed = 1;
  return record->handle;
}

int CreateDirectionalLight(const Vector3F* direction) {
  float length = SqrtFloat(VecDot(direction, direction));
  // A direction of no length points nowhere.
  if (!(length > 0.0f)) return -1;
  int light = CreateLight();
  LightRecord* record = Lookup(light);
  // The lookup gives null when CreateLight returned -1.
  if (record == nullptr) return -1;
  record->light.Type = platform::D3DLIGHT_DIRECTIONAL;
  // The direction is stored normalised, so (1, -1, 1) of length √3 becomes about (0.577, -0.577,
  // 0.577).
  record->light.Direction = {direction->x / length, direction->y / length, direction->z / length};
  return light;
}

int DeleteLight(int light) {
  LightRecord* record = Lookup(light);
  if (record == nullptr) return -1;
  LightTable& t = Table();
  RemoveHandleRecord(t, HandleIndexOf(light));
  FreeTrackedMemory(record);
  // The flag makes the next apply repack the remaining lights and switch off the slot this one
  // left.
  t.lights_changed = 1;
  return 0;
}

int DeleteAllLights() {
  LightTable& t = Table();
  ForEachHandleRecord(t, [&t](int light, LightRecord*) {
    // The default light is spared here; only DeleteDefaultLight removes it.
    if (light != t.default_light) DeleteLight(light);
  });
  return 0;
}

int CreateDefaultLight() {
  Vector3F direction{1.0f, -1.0f, 1.0f};
  Table().default_light = CreateDirectionalLight(&direction);
  return Table().default_light;
}

int DeleteDefaultLight() {
  DeleteLight(Table().default_light);
  // With -1 stored, DeleteAllLights no longer spares any handle.
  Table().default_light = -1;
  return 0;
}

int ApplyLightTable() {
  LightTable& t = Table();
  // Lighting on or off is sent on every call, even when no light has changed.
  SetDeviceLighting(g_DrawState.lighting_off == 0 ? 1 : 0);
  if (t.lights_changed == 0 && t.lights_resend == 0) return 0;
  // The old highest index is kept so that slots no longer used can be switched off afterwards.
  int previous_highest = t.highest_device_index;
  int counter = 0;
  int highest = -1;
  // All directional lights come first, then spot, then point, each group in slot order, so device
  // indices run without gaps from 0.
  const uint32_t kOrder[3] = {platform::D3DLIGHT_DIRECTIONAL, platform::D3DLIGHT_SPOT, platform::D3DLIGHT_POINT};
  for (uint32_t type : kOrder) {
    for (int slot = 0; slot < t.end_index; ++slot) {
      LightRecord* record = t.slots[slot];
      if (record == nullptr || record->enabled == 0 || record->light.Type != type) continue;
      // A light is sent only when its index moved, it changed, or the whole table is resent. If
      // the first of three directional lights is deleted, the other two move from 1 and 2 to 0 and
      // 1, are sent again, and slot 2 is switched off below.
      if (record->device_index != counter || record->changed == 1 || t.lights_resend == 1) {
        record->device_index = counter;
        record->changed = 0;
        ApplyDeviceLightSlot(counter, 1, &record->light);
      }
      highest = counter;
      ++counter;
    }
  }
  for (int index = highest + 1; index <= previous_highest; ++index) ApplyDeviceLightSlot(index, 0, nullptr);
  t.device_slot_count = counter;
  t.highest_device_index = highest;
  t.lights_changed = 0;
  t.lights_resend = 0;
  return 0;
}

}  // namespace tervalo
