// sound_play_test.cpp -- the sound system end to end on the headless device: handles, loading, playing,
// overlap, loops, volume, streams through the ring buffer, and bad files.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/sound_system.h"
#include "platform/audio/mixer.h"
#include "platform/backend.h"
#include "support/audio_codecs.h"
#include "support/vorbis_fixture.h"

using namespace tervalo;
using namespace audio_fixtures;

namespace {

// Each test runs on the headless backend with the sound system started. TearDown needs the system
// to end with 0 and the tracked memory block count to be back at its value from before the start,
// so a test, or the sound system itself, that keeps a tracked block fails there.
class SoundTest : public ::testing::Test {
 protected:
  // The backend is chosen before StartSoundSystem. The block count is read before the start, so
  // the blocks the system takes for itself must also be freed by EndSoundSystem.
  void SetUp() override {
    platform::SetBackend(platform::Backend::Headless);
    blocks_before_ = GetTrackedMemoryBlockCount();
    ASSERT_EQ(StartSoundSystem(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(EndSoundSystem(), 0);
    EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks_before_);
  }

  // The left channel of the next frames of the device's output.
  static std::vector<int16_t> RenderLeft(int frames) {
    // Render writes interleaved stereo, two samples per frame, so the buffer holds twice the
    // frames and the left channel sits at the even indices.
    std::vector<int16_t> out(frames * 2);
    g_SoundState.direct_sound->Render(out.data(), frames);
    std::vector<int16_t> left(frames);
    for (int i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
  }

  // Renders in pieces of 50 ms, refilling the stream after each, as the feeder thread would.
  static std::vector<int16_t> RenderStream(int sound, int frames) {
    std::vector<int16_t> all;
    while (static_cast<int>(all.size()) < frames) {
      // 2205 frames is 50 ms at 44100 Hz. The last piece is cut short so the result holds exactly
      // `frames` samples.
      int n = std::min(2205, frames - static_cast<int>(all.size()));
      std::vector<int16_t> piece = RenderLeft(n);
      all.insert(all.end(), piece.begin(), piece.end());
      // The refill runs after every piece, so playback never gets more than 50 ms past the point
      // the stream was last topped up.
      RefillStreamSound(sound);
    }
    return all;
  }

  // Wraps mono 16-bit 44100 Hz samples in a WAV image and loads it from memory. `buffers` is
  // passed straight through as the loader's buffer count, which the overlap test relies on being
  // 3.
  static int LoadWave(const std::vector<int16_t>& mono, int buffers = 3) {
    std::vector<uint8_t> file = MakeWave(PcmFormatBody(1, 44100, 16), SamplesToBytes(mono));
    return LoadSoundHandleFromImage(file.data(), static_cast<int>(file.size()), buffers, -1);
  }

  int blocks_before_ = 0;
};

// Values start at -10000, rise by `step` and wrap every 20000, so they stay in -10000..9999. For
// example, step 7 at i = 3000 gives 21000 % 20000 - 10000 = -9000. Neighbouring samples differ, so
// a shifted or dropped frame shows up.
std::vector<int16_t> Ramp(int frames, int step = 1) {
  std::vector<int16_t> samples(frames);
  for (int i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(((i * step) % 20000) - 10000);
  return samples;
}

}  // namespace

// A handle, as these checks show, holds the slot index in its low 16 bits and a check value with
// 0x1000 set above bit 16.
TEST_F(SoundTest, HandlesAreCheckedCountedAndTheirCheckValuesWrap) {
  // With the counter at 2047, the first handle gets check 2047 and the next wraps to 0.
  g_SoundState.next_check = 2047;
  int a = AddSoundData(-1);
  int b = AddSoundData(-1);
  EXPECT_EQ(a, (0 | ((2047 | 0x1000) << 16)));
  EXPECT_EQ(b, (1 | ((0 | 0x1000) << 16)));
  // end_index is one past the highest slot in use.
  EXPECT_EQ(g_SoundState.end_index, 2);
  EXPECT_EQ(DeleteSoundHandle(b, 0), 0);
  EXPECT_EQ(g_SoundState.end_index, 1);
  // A stale handle is refused with -1 and changes nothing.
  EXPECT_EQ(DeleteSoundHandle(b, 0), -1);  // gone
  int c = AddSoundData(-1);
  // c reuses the freed slot 1 but carries a new check value, so the old handle b no longer matches
  // that slot.
  EXPECT_EQ(c & 0xFFFF, 1);
  EXPECT_NE(c, b);
  EXPECT_EQ(IsSoundHandlePlaying(b), -1);
  EXPECT_EQ(DeleteSoundHandle(c, 0), 0);
  // Given a handle, AddSoundData rebuilds exactly that handle, slot and check value both.
  EXPECT_EQ(AddSoundData(b), b);  // made again in its free slot with its own check value
  EXPECT_EQ(DeleteSoundHandle(a, 0), 0);
  // Freeing slot 0 cannot lower end_index while slot 1 is still in use.
  EXPECT_EQ(g_SoundState.end_index, 2);  // slot 1 still holds a sound
  // Deleting everything resets both end_index and count to 0.
  EXPECT_EQ(DeleteAllSoundHandles(0), 0);
  EXPECT_EQ(g_SoundState.end_index, 0);
  EXPECT_EQ(g_SoundState.count, 0);
}

TEST_F(SoundTest, SettingsAndVolumeLaw) {
  EXPECT_EQ(SetSoundStoreMode(1), 0);
  EXPECT_EQ(GetSoundStoreMode(), 0);
  // The out-of-range modes 4 and -1 are refused and leave the mode unchanged.
  EXPECT_EQ(SetSoundStoreMode(4), -1);
  EXPECT_EQ(SetSoundStoreMode(-1), -1);
  EXPECT_EQ(GetSoundStoreMode(), 0);
  // A frame count at its own rate gives 1000 ms. 0x7FFFFFFF frames at 1000 Hz must come back as
  // 0x7FFFFFFF, so the conversion may not overflow int on the way.
  EXPECT_EQ(ScaleToMilliseconds(44100, 44100), 1000);
  EXPECT_EQ(ScaleToMilliseconds(0x7FFFFFFF, 1000), 0x7FFFFFFF);

  int sound = LoadWave(Ramp(1000));
  ASSERT_NE(sound, -1);
  struct Case {
    int volume;
    int hundredths;
  };
  // The volume law in hundredths of a dB: 255 and above give 0, 128 gives -299, 1 gives -2406, and
  // 0 or below gives the floor of -10000. Each value must land in the record and on every one of
  // its buffers.
  for (Case c : {Case{300, 0}, Case{255, 0}, Case{128, -299}, Case{1, -2406}, Case{0, -10000}, Case{-5, -10000}}) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(SetSoundHandleVolume(c.volume, sound), 0);
    SoundRecord* record = GetSoundRecord(sound);
    EXPECT_EQ(record->volume, c.hundredths);
    for (int i = 0; i < record->buffer_count; ++i) {
      // The start value 1 matches none of the expected values, so a GetVolume that writes nothing
      // fails the check.
      int32_t volume = 1;
      record->buffers[i].buffer->GetVolume(&volume);
      EXPECT_EQ(volume, c.hundredths);
    }
  }
  // Adding 1 changes the slot index in the low bits, so no sound matches and the call returns -1.
  EXPECT_EQ(SetSoundHandleVolume(100, sound + 1), -1);
  // 1000 / 44100 s is 22.68 ms, which is truncated to 22.
  EXPECT_EQ(GetSoundHandleLength(sound), 22);  // 1000 frames at 44100 Hz
  EXPECT_EQ(GetSoundLengthFrames(sound), 1000);
}

TEST_F(SoundTest, PlaysOnceExactlyThenEnds) {
  std::vector<int16_t> samples = Ramp(3000, 7);
  int sound = LoadWave(samples);
  ASSERT_NE(sound, -1);
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1), 0);
  EXPECT_EQ(IsSoundHandlePlaying(sound), 1);
  // 100 extra frames check that silence follows the last sample, not a repeat or leftover data.
  std::vector<int16_t> out = RenderLeft(3100);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 3000), samples);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + 3000, out.end()), std::vector<int16_t>(100, 0));
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
}

// Each play takes the next of the three buffers. The 10-frame renders between plays leave them 20,
// 10 and 0 frames in. Quartering keeps samples within ±2500, so the sum of three (at most 7500)
// never saturates and the mix must equal the plain sum.
TEST_F(SoundTest, ThreeBuffersOverlapAndTheFourthPlayRestartsTheOldest) {
  std::vector<int16_t> samples = Ramp(2000, 3);
  for (auto& s : samples) s /= 4;
  int sound = LoadWave(samples);
  ASSERT_NE(sound, -1);
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  RenderLeft(10);
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  RenderLeft(10);
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  std::vector<int16_t> out = RenderLeft(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], samples[20 + i] + samples[10 + i] + samples[i]) << i;
  // The fourth play reuses buffer one from frame 0, while the other two are now 20 and 10 frames
  // in.
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);  // the first buffer again, from the start
  out = RenderLeft(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], samples[i] + samples[20 + i] + samples[10 + i]) << i;
  // Restart 0 while the next buffer still plays: left alone.
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_MODE_ASYNC, 0), 0);
  // One frame: buffer one is 10 frames in, buffer two 30 and buffer three 20. Nothing was started
  // again from 0.
  out = RenderLeft(1);
  EXPECT_EQ(out[0], samples[10] + samples[30] + samples[20]);
}

// One buffer looped at volume 128, which is -299 hundredths of a dB. Each output sample must be
// the source sample times the 16.16 fixed-point gain, shifted right by 16. 1200 frames covers two
// full loops of 500 plus 200 frames.
TEST_F(SoundTest, LoopsStopsAndPlaysAtTheVolumeSet) {
  std::vector<int16_t> samples = Ramp(500, 11);
  int sound = LoadWave(samples, 1);
  ASSERT_NE(sound, -1);
  SetSoundHandleVolume(128, sound);
  PlaySoundHandle(sound, PLAY_MODE_REPEAT, 1);
  std::vector<int16_t> out = RenderLeft(1200);
  int32_t gain = platform::GainFromHundredthsDb(-299);
  for (int i = 0; i < 1200; ++i) {
    ASSERT_EQ(out[i], static_cast<int16_t>((static_cast<int64_t>(samples[i % 500]) * gain) >> 16)) << i;
  }
  EXPECT_EQ(IsSoundHandlePlaying(sound), 1);
  EXPECT_EQ(StopSoundHandle(sound), 0);
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
  // After the stop, the output is silent straight away.
  EXPECT_EQ(RenderLeft(5), std::vector<int16_t>(5, 0));
}

TEST_F(SoundTest, LongSoundBecomesAStreamAndPlaysSeamlessly) {
  std::vector<int16_t> samples = Ramp(181 * 44100 / 10, 13);  // 18.1 s, repeated below to pass 180 s
  std::vector<int16_t> long_sound;
  for (int i = 0; i < 10; ++i) long_sound.insert(long_sound.end(), samples.begin(), samples.end());
  int sound = LoadWave(long_sound);
  ASSERT_NE(sound, -1);
  EXPECT_EQ(GetSoundStoreMode(), 0);
  // In store mode 0, a sound this long loads as kind 1, the stream kind that the other store modes
  // also give.
  EXPECT_EQ(GetSoundRecord(sound)->kind, 1);
  EXPECT_EQ(GetSoundLengthFrames(sound), static_cast<int>(long_sound.size()));
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  // Three seconds rendered in 50 ms pieces must match the data sample for sample, with no gap or
  // repeat where the ring buffer wraps.
  std::vector<int16_t> out = RenderStream(sound, 3 * 44100);
  EXPECT_EQ(out, std::vector<int16_t>(long_sound.begin(), long_sound.begin() + 3 * 44100));
  // The play time in ms must lie within 100 ms below the 3000 ms rendered.
  int time = GetSoundHandlePlayTime(sound);
  EXPECT_GE(time, 2900);
  EXPECT_LE(time, 3000);
}

TEST_F(SoundTest, StreamRepeatsSeamlesslyAndOnceEnds) {
  // Compressed mode turns even this 1.02 s sound into a stream. The mode is reset right after the
  // load so later loads in the test are unaffected.
  SetSoundStoreMode(SOUND_STORE_COMPRESSED);
  std::vector<int16_t> samples = Ramp(44100 + 777, 5);
  int sound = LoadWave(samples);
  SetSoundStoreMode(SOUND_STORE_PCM);
  ASSERT_NE(sound, -1);
  EXPECT_EQ(GetSoundRecord(sound)->kind, 1);

  PlaySoundHandle(sound, PLAY_MODE_REPEAT, 1);
  std::vector<int16_t> out = RenderStream(sound, 3 * 44100);
  // Three seconds wrap the 44877-frame data twice, so the output index is taken modulo the data
  // length.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], samples[i % samples.size()]) << i;
  // 132300 frames mod 44877 leaves 42546 frames, about 965 ms into the second pass.
  EXPECT_LT(GetSoundHandlePlayTime(sound), 1000);  // back near the start after the loop point

  // Once: the data, then silence, and the buffer stops when the cursor passes the end.
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  out = RenderStream(sound, 3 * 44100);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(samples.size())), samples);
  for (size_t i = samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
  // Ready to play again from the start.
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 0);
  out = RenderStream(sound, 1000);
  EXPECT_EQ(out, std::vector<int16_t>(samples.begin(), samples.begin() + 1000));
  // Stopping pauses; a play without restart goes on from there.
  StopSoundHandle(sound);
  EXPECT_EQ(RenderLeft(10), std::vector<int16_t>(10, 0));
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_MODE_ASYNC, 0), 0);
  out = RenderStream(sound, 1000);
  EXPECT_EQ(out, std::vector<int16_t>(samples.begin() + 1000, samples.begin() + 2000));
  // The refusal is -1, and the sound keeps playing.
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_MODE_ASYNC, 0), -1);  // already playing: refused, plays on
  EXPECT_EQ(IsSoundHandlePlaying(sound), 1);
}

// A stereo Ogg Vorbis image loads through the same memory loader. Looped, its 50000 interleaved
// output frames must match an independent decode exactly, both channels, across the loop seam. The
// test is skipped when no encoder is found.
TEST_F(SoundTest, OggVorbisPlaysLoopedAsMusic) {
  std::vector<uint8_t> ogg = EncodeVorbis(TestSignal(20000, 2, 44100), 2, 44100);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc is not installed";
  std::vector<int16_t> reference = DecodeVorbisDirectly(ogg);
  int sound = LoadSoundHandleFromImage(ogg.data(), static_cast<int>(ogg.size()), 3, -1);
  ASSERT_NE(sound, -1);
  PlaySoundHandle(sound, PLAY_MODE_REPEAT, 1);
  std::vector<int16_t> out(50000 * 2);
  g_SoundState.direct_sound->Render(out.data(), 50000);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], reference[i % reference.size()]) << i;
}

TEST_F(SoundTest, WaitModeReturnsWhenTheSoundHasEnded) {
  g_SystemState.run.quit = 0;  // an engine ended earlier in this process leaves its quit flag set
  int sound = LoadWave(Ramp(4410));
  ASSERT_NE(sound, -1);
  // Wait mode returns only after the 4410 frames (100 ms) have played, so the sound no longer
  // reports as playing.
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_MODE_WAIT, 1), 0);
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
}

// Junk bytes are refused with 3 and with 11 buffers, as is a WAV with sample rate 0. count stays
// 0, so a refused load keeps no record.
TEST_F(SoundTest, BadFilesLeaveNothingBehind) {
  std::vector<uint8_t> junk(3000, 0x37);
  EXPECT_EQ(LoadSoundHandleFromImage(junk.data(), static_cast<int>(junk.size()), 3, -1), -1);
  EXPECT_EQ(LoadSoundHandleFromImage(junk.data(), static_cast<int>(junk.size()), 11, -1), -1);
  std::vector<uint8_t> zero_rate = MakeWave(PcmFormatBody(1, 0, 16), std::vector<uint8_t>(100, 1));
  EXPECT_EQ(LoadSoundHandleFromImage(zero_rate.data(), static_cast<int>(zero_rate.size()), 3, -1), -1);
  EXPECT_EQ(g_SoundState.count, 0);
  // A data chunk longer than the file: a short sound of what is there.
  std::vector<int16_t> samples = Ramp(100);
  std::vector<uint8_t> file = MakeWave(PcmFormatBody(1, 44100, 16), SamplesToBytes(samples));
  uint32_t huge = 0x40000000;
  // Offset 40 is the "data" size field: a 12-byte RIFF header, 8 bytes of "fmt " header, a 16-byte
  // body, then 4 bytes of "data" id. The field now claims 1 GiB, and the loader must take the 200
  // bytes present as 100 frames.
  std::memcpy(file.data() + 40, &huge, 4);
  int sound = LoadSoundHandleFromImage(file.data(), static_cast<int>(file.size()), 3, -1);
  ASSERT_NE(sound, -1);
  EXPECT_EQ(GetSoundLengthFrames(sound), 100);
  EXPECT_EQ(LoadSoundHandleFromFile("/nonexistent/folder/none.wav", 3, -1), -1);
}

// The same file loaded in each store mode with 12 buffers. PCM mode gives kind 0 with 10 buffers;
// the other modes give kind 1 with one buffer. Every mode must play the 20000 frames exactly.
TEST_F(SoundTest, LoadsFromAFileInEachStoreMode) {
  std::vector<int16_t> samples = Ramp(20000, 9);
  std::string path = TempPath(".wav");
  WriteFileBytes(path, MakeWave(PcmFormatBody(1, 44100, 16), SamplesToBytes(samples)));
  for (int mode : {SOUND_STORE_PCM, SOUND_STORE_COMPRESSED, SOUND_STORE_FILE}) {
    SCOPED_TRACE(mode);
    SetSoundStoreMode(mode);
    int sound = LoadSoundHandleFromFile(path.c_str(), 12, -1);
    SetSoundStoreMode(SOUND_STORE_PCM);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(GetSoundRecord(sound)->kind, mode == SOUND_STORE_PCM ? 0 : 1);
    EXPECT_EQ(GetSoundRecord(sound)->buffer_count, mode == SOUND_STORE_PCM ? 10 : 1);
    PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
    EXPECT_EQ(RenderStream(sound, 20000), samples);
    EXPECT_EQ(DeleteSoundHandle(sound, 0), 0);
  }
  unlink(path.c_str());
}

// This is not a fixture test, so nothing has started the sound system, and every entry point must
// return -1.
TEST(SoundNotStarted, EveryCallRefuses) {
  EXPECT_EQ(EndSoundSystem(), -1);
  EXPECT_EQ(LoadSoundHandleFromFile("x.wav", 3, -1), -1);
  EXPECT_EQ(PlaySoundHandle(0x10000000, PLAY_MODE_ASYNC, 1), -1);
  EXPECT_EQ(DeleteAllSoundHandles(0), -1);
}

TEST_F(SoundTest, StreamStopsOnTimeWhenItsEndLiesJustBeforeTheWrap) {
  SetSoundStoreMode(SOUND_STORE_COMPRESSED);
  std::vector<int16_t> samples = Ramp(44100 - 500, 3);  // ends 1000 bytes before the one-second ring wraps
  int sound = LoadWave(samples);
  SetSoundStoreMode(SOUND_STORE_PCM);
  ASSERT_NE(sound, -1);
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  std::vector<int16_t> out;
  // Each 100 ms piece moves the cursor 8820 bytes. The data (87200 bytes in an 88200-byte ring)
  // ends 1000 bytes before the wrap, so one step carries the cursor past both the end and the wrap
  // before the next refill. The stop must still come exactly at the end.
  for (int piece = 0; piece < 10; ++piece) {  // 100 ms pieces: the cursor jumps over the end and the wrap
    std::vector<int16_t> left = RenderLeft(4410);
    out.insert(out.end(), left.begin(), left.end());
    RefillStreamSound(sound);
  }
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(samples.size())), samples);
  // 10 pieces of 4410 frames is 44100 frames. After the 43600 data frames, exactly 500 silent
  // frames must follow.
  EXPECT_EQ(std::vector<int16_t>(out.begin() + static_cast<long>(samples.size()), out.end()), std::vector<int16_t>(500, 0));
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
}

TEST(SoundSystem, EndsWhileTheCallerHoldsTheSoundLock) {
  // A fatal exit inside a loader runs the end with the sound lock held: the feeder must still answer.
  platform::SetBackend(platform::Backend::Headless);
  ASSERT_EQ(StartSoundSystem(), 0);
  // EndSoundSystem runs with the lock held, and the lock is released only after it returns.
  EnterSoundLock();
  EXPECT_EQ(EndSoundSystem(), 0);
  LeaveSoundLock();
  EXPECT_EQ(StartSoundSystem(), 0);  // and it starts again
  // A second start while the system runs is refused.
  EXPECT_EQ(StartSoundSystem(), -1);
  EXPECT_EQ(EndSoundSystem(), 0);
}

// No refills from the test: only the feeder thread can keep this looping stream ahead of the
// output.
TEST_F(SoundTest, FeederThreadKeepsALoopingStreamAhead) {
  SetSoundStoreMode(SOUND_STORE_COMPRESSED);
  std::vector<int16_t> samples = Ramp(2 * 44100 - 123, 17);
  int sound = LoadWave(samples);
  SetSoundStoreMode(SOUND_STORE_PCM);
  ASSERT_NE(sound, -1);
  PlaySoundHandle(sound, PLAY_MODE_REPEAT, 1);
  SoundRecord* record = GetSoundRecord(sound);
  int ring = record->stream_buffer_bytes;
  std::vector<int16_t> out;
  for (int piece = 0; piece < 50; ++piece) {
    // Only the feeder refills here: wait (really) until it has written 0.3 s past the cursor.
    for (int i = 0; i < 1000; ++i) {
      // The lock keeps the feeder from moving write_position while the cursor and the position are
      // read together.
      EnterSoundLock();
      uint32_t cursor = 0;
      GetSoundBufferCursor(&record->buffers[0], &cursor);
      // Ring distance from the cursor to the write position. C++ % can be negative when the write
      // position has wrapped below the cursor, so adding `ring` and taking % again keeps the
      // result in 0..ring-1.
      int ahead = ((record->write_position - static_cast<int>(cursor)) % ring + ring) % ring;
      LeaveSoundLock();
      if (ahead >= 26460) break;
      timespec ts{0, 5000000};
      nanosleep(&ts, nullptr);
    }
    std::vector<int16_t> left = RenderLeft(4410);
    out.insert(out.end(), left.begin(), left.end());
  }
  // 50 pieces of 4410 frames (220500) pass the 88077-frame loop point twice.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], samples[i % samples.size()]) << i;
}

TEST_F(SoundTest, StreamEntriesPlayInTurnWithTheirLoopCounts) {
  std::vector<int16_t> a = Ramp(5000, 3);
  std::vector<int16_t> b = Ramp(7000, 29);
  std::vector<uint8_t> file_a = MakeWave(PcmFormatBody(1, 44100, 16), SamplesToBytes(a));
  std::vector<uint8_t> file_b = MakeWave(PcmFormatBody(1, 44100, 16), SamplesToBytes(b));
  std::vector<uint8_t> stereo = MakeWave(PcmFormatBody(2, 44100, 16), SamplesToBytes(b));
  // An empty record with no data, which AddStreamDataFromMemory then fills entry by entry.
  int sound = AddSoundData(-1);
  ASSERT_EQ(AddStreamDataFromMemory(file_a.data(), static_cast<int>(file_a.size()), 1, sound, 2, -1), 0);
  ASSERT_EQ(AddStreamDataFromMemory(file_b.data(), static_cast<int>(file_b.size()), 0, sound, 0, -1), 0);
  // The stereo image and the later image with last argument 2 are refused. entry_count and
  // total_frames count only the three accepted entries.
  EXPECT_EQ(AddStreamDataFromMemory(stereo.data(), static_cast<int>(stereo.size()), 0, sound, 2, -1), -1);
  ASSERT_EQ(AddStreamDataFromMemory(file_a.data(), static_cast<int>(file_a.size()), 0, sound, 3, -1), 0);
  EXPECT_EQ(AddStreamDataFromMemory(file_a.data(), static_cast<int>(file_a.size()), 0, sound, 2, -1), -1);
  SoundRecord* record = GetSoundRecord(sound);
  EXPECT_EQ(record->entry_count, 3);
  // total_frames counts each entry once, ignoring loop counts: 5000 + 7000 + 5000.
  EXPECT_EQ(record->total_frames, 5000 + 7000 + 5000);
  // A record built entry by entry is made ready with PrepareStreamSound before it plays.
  ASSERT_EQ(PrepareStreamSound(sound), 0);

  // The first entry twice (loop count 1), then the second, then the third, then silence.
  std::vector<int16_t> expected;
  // 5000 + 5000 + 7000 + 5000 = 22000 frames, so the rest of the 44100 rendered must be silence.
  for (const auto* part : {&a, &a, &b, &a}) expected.insert(expected.end(), part->begin(), part->end());
  PlaySoundHandle(sound, PLAY_MODE_ASYNC, 1);
  std::vector<int16_t> out = RenderStream(sound, 44100);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
  for (size_t i = expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(IsSoundHandlePlaying(sound), 0);
}

TEST(SoundSystem, EndsInAForkedCopyThatHasNoneOfItsThreads) {
  // A fatal exit in a forked child (as death tests make) ends sound without the parent's feeder thread.
  platform::SetBackend(platform::Backend::Headless);
  ASSERT_EQ(StartSoundSystem(), 0);
  // EXPECT_EXIT forks, and the child holds only the calling thread. Its first EndSoundSystem must
  // finish without the feeder. The second must return -1 because the system is already ended, and
  // exit code 7 reports that case.
  EXPECT_EXIT(
      {
        EndSoundSystem();
        _exit(EndSoundSystem() == -1 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
  // The parent's own system, feeder included, is untouched by the child and ends normally.
  EXPECT_EQ(EndSoundSystem(), 0);
}
