// mixer.h -- mixes playing voices into 16-bit stereo with integer resampling, gain, pan and saturation.
#pragma once

#include <cstdint>

namespace tervalo::platform {

// One playing buffer as the mixer sees it.
struct MixVoice {
  const uint8_t* data;
  uint32_t frames;        // length in sample frames
  int channels;           // 1 or 2
  int bits;               // 8 (unsigned) or 16 (signed little-endian)
  uint64_t position;      // in frames, 16.16 fixed point
  uint32_t step;          // frames advanced per output frame, 16.16
  int32_t gain_left;      // Q16: 65536 is 0 dB
  int32_t gain_right;
  bool playing;
  bool looping;
};

// Q16 gain of an attenuation in hundredths of a decibel (amplitude law 10^(v/2000)); -10000 or less is 0.
int32_t GainFromHundredthsDb(int32_t hundredths_of_db);

// Left and right Q16 gains of a volume and a pan: a positive pan attenuates the left side by that many
// hundredths of a decibel, a negative one the right side.
void GainsFromVolumeAndPan(int32_t volume, int32_t pan, int32_t* left, int32_t* right);

// 16.16 step of a buffer played at `rate` on an output of `output_rate`.
uint32_t StepFromRates(uint32_t rate, uint32_t output_rate);

// Renders `frames` stereo frames: each voice's sample (linear between neighbours, from the 16.16
// position) times its gain, shifted right by 16, summed per side and saturated to 16 bits. A voice that is
// not looping stops at its end and goes back to frame 0.
void RenderVoices(MixVoice* const* voices, int count, int16_t* out, int frames);

}  // namespace tervalo::platform
