// mixer.cpp -- mixes the playing buffers into the output format; integer arithmetic only in the loop.
#include "platform/audio/mixer.h"

#include <cmath>

namespace tervalo::platform {
namespace {

// Mono voices read channel 0 for both sides. An 8-bit sample is unsigned around 128 and is moved
// into the 16-bit range: 255 becomes (255 - 128) << 8 = 32512. A 16-bit sample is built from two
// bytes, low byte first, and then sign-extended through int16_t.
int32_t ReadSample(const MixVoice& voice, uint32_t frame, int channel) {
  if (voice.channels == 1) channel = 0;
  if (voice.bits == 8) return (static_cast<int32_t>(voice.data[frame * voice.channels + channel]) - 128) << 8;
  const uint8_t* p = voice.data + (static_cast<size_t>(frame) * voice.channels + channel) * 2;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// The sample between frame and frame + 1 at the 16-bit fraction; past the end of a one-shot the last
// frame is held.
int32_t InterpolatedSample(const MixVoice& voice, uint32_t frame, uint32_t fraction, int channel) {
  int32_t s0 = ReadSample(voice, frame, channel);
  if (fraction == 0) return s0;
  uint32_t next = frame + 1;
  // On the last frame, a looping voice blends toward frame 0 rather than holding.
  if (next >= voice.frames) {
    if (!voice.looping) return s0;
    next = 0;
  }
  int32_t s1 = ReadSample(voice, next, channel);
  // Linear blend with a Q16 fraction: s0 = 1000, s1 = 2000 and fraction 0x8000 give 1000 + (1000 *
  // 32768 >> 16) = 1500.
  return s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * fraction) >> 16);
}

// Clamps the summed voices to the int16_t range, so loud mixes clip instead of wrapping.
int16_t Saturate(int64_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

}  // namespace

// Positive values clamp to 0 dB, so gain never goes above unity. For example, -600 gives 65536 *
// 10^(-0.3), which rounds to 32846, about half amplitude.
int32_t GainFromHundredthsDb(int32_t hundredths_of_db) {
  if (hundredths_of_db <= -10000) return 0;
  if (hundredths_of_db >= 0) return 65536;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredths_of_db / 2000.0)));
}

void GainsFromVolumeAndPan(int32_t volume, int32_t pan, int32_t* left, int32_t* right) {
  // Only one side is cut. Volume -200 with pan 300 gives -500 on the left and -200 on the right.
  int32_t left_cut = pan > 0 ? pan : 0;
  int32_t right_cut = pan < 0 ? -pan : 0;
  *left = GainFromHundredthsDb(volume - left_cut);
  *right = GainFromHundredthsDb(volume - right_cut);
}

// 22050 played on 44100 gives (22050 << 16) / 44100 = 32768, half a frame per output frame. An
// output rate of 0 yields step 0 instead of dividing by zero.
uint32_t StepFromRates(uint32_t rate, uint32_t output_rate) {
  if (output_rate == 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(rate) << 16) / output_rate);
}

void RenderVoices(MixVoice* const* voices, int count, int16_t* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    int64_t left = 0;
    int64_t right = 0;
    for (int v = 0; v < count; ++v) {
      MixVoice& voice = *voices[v];
      if (!voice.playing || voice.frames == 0 || voice.data == nullptr) continue;
      // The high bits of the 16.16 position are the frame; the low 16 bits are the fraction passed
      // to the blend.
      uint32_t frame = static_cast<uint32_t>(voice.position >> 16);
      uint32_t fraction = static_cast<uint32_t>(voice.position & 0xFFFF);
      left += (static_cast<int64_t>(InterpolatedSample(voice, frame, fraction, 0)) * voice.gain_left) >> 16;
      right += (static_cast<int64_t>(InterpolatedSample(voice, frame, fraction, 1)) * voice.gain_right) >> 16;
      voice.position += voice.step;
      uint64_t end = static_cast<uint64_t>(voice.frames) << 16;
      if (voice.position >= end) {
        if (voice.looping) {
          // The modulo keeps the overshoot, so a loop wraps without losing its fractional phase.
          voice.position %= end;
        } else {
          voice.playing = false;
          voice.position = 0;
        }
      }
    }
    // Output is interleaved left and right, two int16_t per frame.
    out[2 * i] = Saturate(left);
    out[2 * i + 1] = Saturate(right);
  }
}

}  // namespace tervalo::platform
