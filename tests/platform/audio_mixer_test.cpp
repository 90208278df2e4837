// audio_mixer_test.cpp -- the mixer's integer formulas: identity at 0 dB, gain, pan, resampling, overlap.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/mixer.h"

using namespace tervalo::platform;

namespace {

// A step of 65536 advances one source frame per output frame, and a gain of 65536 is unity; both
// are 16.16 fixed point. The voice points into `samples`, so that vector must outlive every render
// of it.
MixVoice Voice16(const std::vector<int16_t>& samples, int channels) {
  MixVoice voice{};
  voice.data = reinterpret_cast<const uint8_t*>(samples.data());
  voice.frames = static_cast<uint32_t>(samples.size() / channels);
  voice.channels = channels;
  voice.bits = 16;
  voice.step = 65536;
  voice.gain_left = voice.gain_right = 65536;
  voice.playing = true;
  return voice;
}

// The output is filled with 0x5555 first, so any stereo slot the mixer leaves unwritten, silence
// included, shows up as a wrong value.
std::vector<int16_t> Render(std::vector<MixVoice*> voices, int frames) {
  std::vector<int16_t> out(frames * 2, 0x5555);
  RenderVoices(voices.data(), static_cast<int>(voices.size()), out.data(), frames);
  return out;
}

}  // namespace

TEST(Mixer, UnityGainAtOutputRateCopiesSamplesThenSilenceAfterOneShot) {
  std::vector<int16_t> stereo = {100, -200, 32767, -32768, -1, 1};
  MixVoice voice = Voice16(stereo, 2);
  auto out = Render({&voice}, 4);
  // The three source frames come out unchanged, and the fourth output frame is silence once the
  // one-shot has run out.
  EXPECT_EQ(out, (std::vector<int16_t>{100, -200, 32767, -32768, -1, 1, 0, 0}));
  EXPECT_FALSE(voice.playing);
  // A finished one-shot stops playing and has its position reset to the first frame.
  EXPECT_EQ(voice.position, 0u);
}

TEST(Mixer, MonoGoesToBothSidesAndEightBitIsCentredOn128) {
  std::vector<int16_t> mono = {7, -9};
  MixVoice voice = Voice16(mono, 1);
  EXPECT_EQ(Render({&voice}, 2), (std::vector<int16_t>{7, 7, -9, -9}));
  const uint8_t bytes[] = {0, 128, 255};
  MixVoice eight{};
  eight.data = bytes;
  eight.frames = 3;
  eight.channels = 1;
  eight.bits = 8;
  eight.step = 65536;
  eight.gain_left = eight.gain_right = 65536;
  eight.playing = true;
  // Unsigned 8-bit samples become (b - 128) << 8, so 0, 128 and 255 give -32768, 0 and 127 * 256 =
  // 32512.
  EXPECT_EQ(Render({&eight}, 3), (std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512}));
}

TEST(Mixer, LoopWrapsAndOverlapSaturates) {
  std::vector<int16_t> a = {30000, 30000, -30000, -30000};
  std::vector<int16_t> b = {10000, -10000, -10000, 500};
  MixVoice va = Voice16(a, 2);
  MixVoice vb = Voice16(b, 2);
  va.looping = vb.looping = true;
  auto out = Render({&va, &vb}, 4);
  // The voices are summed per side and then clamped: 30000 + 10000 = 40000 becomes 32767, and
  // -30000 - 10000 becomes -32768. Both two-frame loops wrap, so frames 3 and 4 repeat frames 1
  // and 2.
  EXPECT_EQ(out, (std::vector<int16_t>{32767, 20000, -32768, -29500, 32767, 20000, -32768, -29500}));
  EXPECT_TRUE(va.playing);
}

TEST(Mixer, GainAndPanFollowTheDecibelLaw) {
  EXPECT_EQ(GainFromHundredthsDb(0), 65536);
  EXPECT_EQ(GainFromHundredthsDb(-10000), 0);
  // The gain is 65536 * 10^(hundredths / 2000), rounded. -2000 gives 6553.6, which rounds to 6554,
  // and -600 gives 32845.8, which rounds to 32846. -10000 gives exactly 0, not the formula's
  // fraction.
  EXPECT_EQ(GainFromHundredthsDb(-2000), 6554);  // -20 dB: a tenth
  EXPECT_EQ(GainFromHundredthsDb(-600), 32846);  // -6 dB
  int32_t left = 0, right = 0;
  // A positive pan attenuates only the left side, by the pan's hundredths of a dB, while the right
  // stays at the volume's gain.
  GainsFromVolumeAndPan(0, 2000, &left, &right);
  EXPECT_EQ(left, 6554);
  EXPECT_EQ(right, 65536);
  // The volume's -6 dB reaches the left, and a pan of -10000 silences the right.
  GainsFromVolumeAndPan(-600, -10000, &left, &right);
  EXPECT_EQ(left, 32846);
  EXPECT_EQ(right, 0);

  std::vector<int16_t> stereo = {1000, -1000};
  MixVoice voice = Voice16(stereo, 2);
  voice.gain_left = 6554;
  voice.gain_right = 32846;
  // (1000 * 6554) >> 16 = 100; (-1000 * 32846) >> 16 = -502 (arithmetic shift rounds down).
  EXPECT_EQ(Render({&voice}, 1), (std::vector<int16_t>{100, -502}));
}

TEST(Mixer, ResamplingInterpolatesLinearlyOnTheFixedPointPosition) {
  // The step is source rate / output rate in 16.16 fixed point, so 22050 into 44100 gives half a
  // frame, 32768.
  EXPECT_EQ(StepFromRates(22050, 44100), 32768u);
  EXPECT_EQ(StepFromRates(44100, 44100), 65536u);
  EXPECT_EQ(StepFromRates(11025, 44100), 16384u);
  std::vector<int16_t> mono = {0, 1000, -1000};
  MixVoice voice = Voice16(mono, 1);
  voice.step = 16384;  // a quarter frame a step
  auto out = Render({&voice}, 12);
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  // Past the last frame of a one-shot the last sample is held until the end.
  EXPECT_EQ(left, (std::vector<int16_t>{0, 250, 500, 750, 1000, 500, 0, -500, -1000, -1000, -1000, -1000}));
  EXPECT_FALSE(voice.playing);
}
