// force_feedback.cpp -- effects as motor levels: each pad's two levels go out together in one rumble call.
#include "platform/input/force_feedback.h"

#include <map>
#include <mutex>

#include "platform/input/input_source.h"

namespace tervalo::platform {
namespace {

constexpr uint32_t kLongestRumbleMs = 0xFFFF;  // SDL's cap on a rumble's duration

struct Motors {
  uint16_t strong;
  uint16_t weak;
};

std::mutex g_mutex;
std::map<int, Motors> g_motors;  // pads with a running effect

// Forwards both motor levels in one backend rumble call, with the longest duration, and passes on
// the backend's result: 0 on success, -1 on failure.
int Send(int pad_id, const Motors& motors) {
  return SourceJoypadRumble(pad_id, motors.strong, motors.weak, kLongestRumbleMs);
}

int SetLevel(int pad_id, EffectGuid guid, uint16_t level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // operator[] adds a zeroed entry for a pad with no running effect; the ternary then sets only
  // the motor this effect drives, so the other motor keeps its level. Example: a constant force at
  // 40000, then a sine at 20000, sends (40000, 20000); stopping the constant force then sends (0,
  // 20000).
  Motors& motors = g_motors[pad_id];
  (guid == GUID_ConstantForce ? motors.strong : motors.weak) = level;
  Motors now = motors;
  // With both motors at 0 the pad is dropped from the map, so RenewJoypadEffects stops resending
  // it; the zero pair is still sent once to halt the motors.
  if (now.strong == 0 && now.weak == 0) g_motors.erase(pad_id);
  return Send(pad_id, now) == 0 ? DI_OK : DIERR_GENERIC;
}

// Magnitude x gain, both 0..10000, as a motor level 0..65535.
uint16_t LevelOf(const DIEFFECT* effect, EffectGuid guid) {
  // With no type-specific parameters, or a buffer too small for the struct, the effect runs at
  // full magnitude.
  int64_t magnitude = DI_FFNOMINALMAX;
  if (effect->lpvTypeSpecificParams != nullptr) {
    if (guid == GUID_ConstantForce && effect->cbTypeSpecificParams >= sizeof(DICONSTANTFORCE))
      magnitude = static_cast<const DICONSTANTFORCE*>(effect->lpvTypeSpecificParams)->lMagnitude;
    if (guid == GUID_Sine && effect->cbTypeSpecificParams >= sizeof(DIPERIODIC))
      magnitude = static_cast<const DIPERIODIC*>(effect->lpvTypeSpecificParams)->dwMagnitude;
  }
  // A negative constant force (the opposite direction) drives the motor as hard as a positive one.
  magnitude = magnitude < 0 ? -magnitude : magnitude;
  int64_t gain = effect->dwGain > DI_FFNOMINALMAX ? DI_FFNOMINALMAX : effect->dwGain;
  // Example: magnitude 5000 and gain 10000 give 5000 * 10000 * 65535 / 100000000 = 32767. A
  // magnitude above 10000 can exceed 65535, so the result is clamped below.
  int64_t level = magnitude * gain * 65535 / (int64_t{DI_FFNOMINALMAX} * DI_FFNOMINALMAX);
  return static_cast<uint16_t>(level > 65535 ? 65535 : level);
}

}  // namespace

int DirectInputDevice::CreateEffect(EffectGuid guid, const DIEFFECT* effect, DirectInputEffect** out, void*) {
  // *out is cleared before the other checks, so on every failure after this one the caller holds
  // null.
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (effect == nullptr || (guid != GUID_ConstantForce && guid != GUID_Sine)) return DIERR_INVALIDPARAM;
  // Rumble support is checked once, when the effect is created.
  if (kind_ != DeviceKind::Joystick || SourceJoypadHasRumble(id_) == 0) return DIERR_UNSUPPORTED;
  *out = new DirectInputEffect(id_, guid, LevelOf(effect, guid));
  return DI_OK;
}

// Iterations and flags are ignored: a started effect runs until Stop.
int DirectInputEffect::Start(uint32_t, uint32_t) { return SetLevel(pad_id_, guid_, level_); }
int DirectInputEffect::Stop() { return SetLevel(pad_id_, guid_, 0); }

uint32_t DirectInputEffect::Release() {
  delete this;
  return 0;
}

void RenewJoypadEffects() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Send results are ignored here; a pad that fails stays in the map and is tried again on the
  // next call.
  for (const auto& [pad_id, motors] : g_motors) Send(pad_id, motors);
}

}  // namespace tervalo::platform
