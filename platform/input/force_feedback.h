// force_feedback.h -- joypad effects over rumble motors: a constant force drives the strong motor, a sine the weak.
#pragma once

#include <cstdint>

#include "platform/input/direct_input.h"
#include "platform/kernel/sync.h"  // INFINITE

namespace tervalo::platform {

enum class EffectGuid : uint32_t { ConstantForce = 1, Sine = 2 };
inline constexpr EffectGuid GUID_ConstantForce = EffectGuid::ConstantForce;
inline constexpr EffectGuid GUID_Sine = EffectGuid::Sine;

inline constexpr uint32_t DIEFF_OBJECTOFFSETS = 0x02, DIEFF_CARTESIAN = 0x10, DIEFF_POLAR = 0x20;
inline constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFFu;
inline constexpr int32_t DI_FFNOMINALMAX = 10000;

struct DIENVELOPE {
  uint32_t dwSize;
  uint32_t dwAttackLevel;
  uint32_t dwAttackTime;
  uint32_t dwFadeLevel;
  uint32_t dwFadeTime;
};
struct DICONSTANTFORCE {
  int32_t lMagnitude;
};
struct DIPERIODIC {
  uint32_t dwMagnitude;
  int32_t lOffset;
  uint32_t dwPhase;
  uint32_t dwPeriod;
};
struct DIEFFECT {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwDuration;
  uint32_t dwSamplePeriod;
  uint32_t dwGain;
  uint32_t dwTriggerButton;
  uint32_t dwTriggerRepeatInterval;
  uint32_t cAxes;
  const uint32_t* rgdwAxes;
  const int32_t* rglDirection;
  const DIENVELOPE* lpEnvelope;
  uint32_t cbTypeSpecificParams;
  const void* lpvTypeSpecificParams;
  uint32_t dwStartDelay;
};

// One effect of one pad. Started, it holds its motor at the effect's level until stopped; motors have no
// endless setting, so a running effect is renewed at SDL's longest duration by RenewJoypadEffects.
class DirectInputEffect {
 public:
  int Start(uint32_t iterations, uint32_t flags);
  int Stop();
  uint32_t Release();

 private:
  friend class DirectInputDevice;
  DirectInputEffect(int pad_id, EffectGuid guid, uint16_t level) : pad_id_(pad_id), guid_(guid), level_(level) {}
  int pad_id_;
  EffectGuid guid_;
  uint16_t level_;
};

// Sends every pad's motor levels again (each frame): keeps endless effects going.
void RenewJoypadEffects();

}  // namespace tervalo::platform
