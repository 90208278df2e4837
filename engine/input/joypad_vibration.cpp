// joypad_vibration.cpp -- the constant force and sine effects of each pad, started and stopped per frame.
#include "engine/input/joypad_vibration.h"

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/window_helpers.h"
#include "engine/input/input_system.h"
#include "platform/input/force_feedback.h"

namespace tervalo {

using namespace platform;

namespace {

// Both effects act on the X and Y axes.
constexpr uint32_t kAxes[2] = {DIJOFS_X, DIJOFS_Y};
constexpr int32_t kDirection[2] = {0, 0};

// Fills the fields the two effects share: an endless duration, nominal maximum gain, no trigger
// button and two axes. Only the coordinate flags, the envelope and the type parameters differ. The
// struct keeps their addresses, so what they point at must outlive the call.
DIEFFECT EffectOf(uint32_t flags, const DIENVELOPE* envelope, uint32_t parameter_size, const void* parameters) {
  return DIEFFECT{sizeof(DIEFFECT), flags, INFINITE, 0, DI_FFNOMINALMAX, DIEB_NOTRIGGER, 0, 2, kAxes, kDirection,
                  envelope, parameter_size, parameters, 0};
}

// Start plays once with no flags. Since duration is INFINITE, that single iteration lasts until
// Stop.
void Run(DirectInputEffect* effect, int on) {
  if (on != 0) {
    effect->Start(1, 0);
  } else {
    effect->Stop();
  }
}

}  // namespace

// Creates the sine effect (with its envelope) and the constant force into the pad's two slots,
// without starting either; ApplyJoypadVibration starts them. Only the constant force's result is
// checked.
void CreateJoypadEffects(DirectInputDevice* device, JoypadRecord* pad) {
  // Static, so the addresses EffectOf stores stay valid.
  static const DIENVELOPE envelope{sizeof(DIENVELOPE), 0, 500000, 0, 1000000};
  static const DIPERIODIC periodic{10000, 0, 0, 1500000};
  static const DICONSTANTFORCE constant{10000};
  DIEFFECT sine = EffectOf(DIEFF_POLAR | DIEFF_OBJECTOFFSETS, &envelope, sizeof periodic, &periodic);
  device->CreateEffect(GUID_Sine, &sine, &pad->sine_effect, nullptr);
  DIEFFECT force = EffectOf(DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS, nullptr, sizeof constant, &constant);
  int result = device->CreateEffect(GUID_ConstantForce, &force, &pad->constant_force_effect, nullptr);
  // A pad without motors has no effects to make; only a pad that has them and refuses is worth a line.
  if (result < 0 && result != DIERR_UNSUPPORTED) WriteLogText("周期的エフェクトの作成に失敗しました。\n");
}

void ReleaseJoypadEffects(JoypadRecord* pad) {
  // Each effect is stopped before release and its pointer nulled, so ApplyJoypadVibration and a
  // repeated release skip it.
  for (DirectInputEffect** effect : {&pad->constant_force_effect, &pad->sine_effect}) {
    if (*effect == nullptr) continue;
    (*effect)->Stop();
    (*effect)->Release();
    *effect = nullptr;
  }
}

// Brings each pad's two effects in line with vibration_play and vibration_power. Start or Stop is
// called only when the wanted state differs from the *_running field, so calling every frame costs
// nothing when nothing changed. While the window is inactive, running effects are stopped and the
// running flags cleared, so they restart on return if play is still set.
int ApplyJoypadVibration() {
  if (!IsDirectInputMode()) return 0;
  InputState& state = g_InputState;
  bool active = IsWindowActive() == 1;
  for (int i = 0; i < state.pad_count && i < MAX_JOYPADS; ++i) {
    JoypadRecord& pad = state.joypads[i];
    if (pad.device == nullptr) continue;
    if (!active) {
      if (pad.constant_force_running != 0 && pad.constant_force_effect != nullptr) pad.constant_force_effect->Stop();
      if (pad.sine_running != 0 && pad.sine_effect != nullptr) pad.sine_effect->Stop();
      pad.constant_force_running = pad.sine_running = 0;
      continue;
    }
    if (pad.constant_force_effect != nullptr && pad.vibration_play != pad.constant_force_running) {
      Run(pad.constant_force_effect, pad.vibration_play);
      pad.constant_force_running = pad.vibration_play;
    }
    // The sine runs only above half power. Example: power 8000 plays both effects, while 5000 or
    // less plays the constant force alone.
    int wanted = pad.vibration_play == 1 && pad.vibration_power > 5000 ? 1 : 0;
    if (pad.sine_effect != nullptr && wanted != pad.sine_running) {
      Run(pad.sine_effect, wanted);
      pad.sine_running = wanted;
    }
  }
  // The motors' endless setting is a renewed longest duration.
  RenewJoypadEffects();
  return 0;
}

// Takes a device id as ReadInputDeviceState does: the keyboard flag is ignored and pad n is index
// n-1. It clears play, restores full power and lets ApplyJoypadVibration stop the effects. A pad
// that is not vibrating, or has no constant force effect, is left as it is.
int StopJoypadVibration(int input_device) {
  WaitWhileInactive();
  if (!IsInputStarted()) return StartInputForQuery();
  if (!IsDirectInputMode()) return 0;
  InputState& state = g_InputState;
  int index = (input_device & ~INPUT_DEVICE_KEYBOARD) - 1;
  if (index < 0 || index >= state.pad_count || index >= MAX_JOYPADS) return 0;
  JoypadRecord& pad = state.joypads[index];
  if (pad.device != nullptr && pad.constant_force_effect != nullptr && pad.vibration_play != 0) {
    pad.vibration_play = 0;
    pad.vibration_power = 10000;
    ApplyJoypadVibration();
  }
  return 0;
}

// Once per frame, adds the milliseconds since the last tick to each playing pad with a nonnegative
// duration, stops any pad that has reached its duration, then applies. Example: started at 1000
// with duration 300, ticks at 1120, 1250 and 1310 give 120, 250 and 310, so it stops at 1310.
int TickJoypadVibration() {
  if (!IsDirectInputMode()) return 0;
  InputState& state = g_InputState;
  uint32_t now = static_cast<uint32_t>(GetTickMilliseconds(0));
  for (int i = 0; i < state.pad_count && i < MAX_JOYPADS; ++i) {
    JoypadRecord& pad = state.joypads[i];
    // A negative duration plays until stopped.
    if (pad.vibration_play == 0 || pad.device == nullptr || pad.vibration_duration < 0) continue;
    if (now != pad.vibration_last_tick) {
      // If the clock went backwards, the counting restarts from now and adds 0 this tick.
      if (now < pad.vibration_last_tick) pad.vibration_last_tick = now;
      pad.vibration_elapsed += static_cast<int>(now - pad.vibration_last_tick);
      pad.vibration_last_tick = now;
    }
    if (pad.vibration_elapsed >= pad.vibration_duration) StopJoypadVibration(i + 1);
  }
  ApplyJoypadVibration();
  return 0;
}

// pad_number is 1-based. Power is clamped to 0..10000, and the elapsed time restarts from this
// call.
int StartJoypadVibration(int pad_number, int power, int milliseconds) {
  if (!IsDirectInputMode()) return -1;
  InputState& state = g_InputState;
  int index = pad_number - 1;
  if (index < 0 || index >= state.pad_count || index >= MAX_JOYPADS) return -1;
  JoypadRecord& pad = state.joypads[index];
  if (pad.device == nullptr) return -1;
  pad.vibration_play = 1;
  pad.vibration_power = power < 0 ? 0 : power > 10000 ? 10000 : power;
  pad.vibration_duration = milliseconds;
  pad.vibration_elapsed = 0;
  pad.vibration_last_tick = static_cast<uint32_t>(GetTickMilliseconds(0));
  ApplyJoypadVibration();
  return 0;
}

}  // namespace tervalo
