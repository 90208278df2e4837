// direct_sound_test.cpp -- the sound device: buffers, duplicates, wrapped locks, play, stop, cursors, volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/direct_sound.h"
#include "platform/backend.h"
#include "platform/kernel/clock.h"

using namespace tervalo::platform;

namespace {

// Block align and rate derive the byte figures. For example, 2 channels of 16 bits give 4 bytes
// per frame and 176400 bytes per second at 44100 Hz.
WAVEFORMATEX Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * rate;
  return format;
}

// Each test gets a fresh headless device. Output is taken only through explicit Render calls, so
// positions depend on the frames requested and not on time.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Headless);
    ASSERT_EQ(DirectSoundCreate(&device_, false), DS_OK);
    ASSERT_EQ(device_->Initialize(nullptr), DS_OK);
  }
  void TearDown() override { device_->Release(); }

  // The buffer holds two bytes per sample. A single lock from offset 0 over the whole buffer needs
  // no second region, so only p1 is filled.
  DirectSoundBuffer* MakeBuffer(const WAVEFORMATEX& format, const std::vector<int16_t>& samples) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, static_cast<uint32_t>(samples.size() * 2), 0, &format};
    DirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    EXPECT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, samples.data(), n1);
    buffer->Unlock(p1, n1, p2, n2);
    return buffer;
  }

  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(frames * 2);
    device_->Render(out.data(), frames);
    return out;
  }

  DirectSound* device_ = nullptr;
};

}  // namespace

TEST_F(DeviceTest, LockReturnsTheWrappedRegions) {
  WAVEFORMATEX format = Format(2, 44100, 16);
  DirectSoundBuffer* buffer = MakeBuffer(format, std::vector<int16_t>(16, 0));
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // Bytes 24 to 40 on a 32-byte buffer wrap around: 8 bytes at the end (24 to 31) and 8 at the
  // start (0 to 7).
  ASSERT_EQ(buffer->Lock(24, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(n2, 8u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  void* q1 = nullptr;
  void* q2 = nullptr;
  uint32_t m1 = 0, m2 = 0;
  // A second lock may be taken while the first is still open. This region does not reach the end,
  // so its second part is null with size 0.
  ASSERT_EQ(buffer->Lock(12, 8, &q1, &m1, &q2, &m2, 0), DS_OK);  // a second lock before the first ends
  EXPECT_EQ(m1, 8u);
  EXPECT_EQ(m2, 0u);
  EXPECT_EQ(q2, nullptr);
  std::memset(q1, 0x33, m1);
  EXPECT_EQ(buffer->Unlock(q1, m1, q2, m2), DS_OK);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  // Each lock can be ended only once, so unlocking the same regions again fails.
  EXPECT_NE(buffer->Unlock(p1, n1, p2, n2), DS_OK);  // already ended
  // The first region is the end of the buffer, the second its start.
  ASSERT_EQ(buffer->Lock(0, 32, &p1, &n1, &p2, &n2, 0), DS_OK);
  std::vector<uint8_t> expected(32, 0);
  std::fill(expected.begin(), expected.begin() + 8, 0x22);
  std::fill(expected.begin() + 12, expected.begin() + 20, 0x33);
  // Bytes 0 to 7 come from the wrapped part of the first lock, 12 to 19 from the second lock, and
  // 24 to 31 from the first part. Bytes 8 to 11 and 20 to 23 keep their zeros.
  std::fill(expected.begin() + 24, expected.end(), 0x11);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1), expected);
  buffer->Unlock(p1, 0, p2, 0);
  // An offset equal to the size is outside the buffer, and 33 bytes exceed its 32, so both locks
  // are refused.
  EXPECT_NE(buffer->Lock(32, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_NE(buffer->Lock(0, 33, &p1, &n1, &p2, &n2, 0), DS_OK);
}

TEST_F(DeviceTest, OneShotStopsAtItsEndAndLoopKeepsGoing) {
  WAVEFORMATEX format = Format(1, 44100, 16);
  DirectSoundBuffer* buffer = MakeBuffer(format, {1, 2, 3, 4});
  // The status is seeded with 9 so that a GetStatus which wrote nothing could not pass as 0.
  uint32_t status = 9;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  buffer->Play(0, 0, 0);
  EXPECT_EQ(Render(2), (std::vector<int16_t>{1, 1, 2, 2}));
  uint32_t cursor = 0;
  buffer->GetCurrentPosition(&cursor, nullptr);
  // The cursor counts bytes: 2 mono 16-bit frames give 4.
  EXPECT_EQ(cursor, 4u);
  buffer->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // Two frames remain and then silence. After the end the buffer reports no status bits, so it has
  // stopped.
  EXPECT_EQ(Render(3), (std::vector<int16_t>{3, 3, 4, 4, 0, 0}));
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);

  buffer->Play(0, 0, DSBPLAY_LOOPING);
  // Play restarts a finished one-shot from the start. Looping wraps after the fourth frame.
  EXPECT_EQ(Render(6), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2}));
  buffer->Stop();
  buffer->GetCurrentPosition(&cursor, nullptr);
  // Six frames on a four-frame loop leave the cursor at frame 2, which is byte 4.
  EXPECT_EQ(cursor, 4u);  // stop keeps the position
  EXPECT_EQ(Render(1), (std::vector<int16_t>{0, 0}));
  buffer->Play(0, 0, 0);
  // Play after Stop resumes at byte 4, so the third sample comes next.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{3, 3}));
  buffer->Release();
}

TEST_F(DeviceTest, DuplicatesShareDataButNotCursorsOrVolume) {
  WAVEFORMATEX format = Format(1, 44100, 16);
  DirectSoundBuffer* original = MakeBuffer(format, {1000, 2000, 3000, 4000});
  DirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), DS_OK);
  original->Play(0, 0, 0);
  Render(2);
  copy->SetVolume(-10000);
  copy->Play(0, 0, 0);
  // The original is at frame 2 after the first render. The copy starts at frame 0 but at -10000 it
  // has a gain of 0, so only 3000 is heard.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{3000, 3000}));
  copy->SetVolume(0);
  // A write through one is heard through the other.
  void* p1 = nullptr;
  uint32_t n1 = 0;
  // Byte 6 is the fourth sample. Passing no second-region pointers is allowed for a lock that
  // cannot wrap.
  ASSERT_EQ(original->Lock(6, 2, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  int16_t loud = 100;
  std::memcpy(p1, &loud, 2);
  ASSERT_EQ(original->Unlock(p1, n1, nullptr, 0), DS_OK);  // the write is heard once it is unlocked
  // The original now plays its changed fourth sample, 100, while the copy, back at full volume,
  // plays its second sample, 2000.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{100 + 2000, 100 + 2000}));
  original->Release();  // while the duplicate plays on
  // Releasing the original leaves the shared data readable: the copy plays on with its frames 3
  // and 4, including the changed sample.
  EXPECT_EQ(Render(2), (std::vector<int16_t>{3000, 3000, 100, 100}));
  copy->Release();
}

TEST_F(DeviceTest, FrequencyVolumeAndPanChangeTheMix) {
  WAVEFORMATEX format = Format(1, 22050, 16);
  DirectSoundBuffer* buffer = MakeBuffer(format, {0, 4000, 8000, 8000});
  buffer->Play(0, 0, 0);
  // 22050 Hz on the device's output advances half a frame per output frame, so positions 0, 0.5
  // and 1 give 0, 2000 and 4000.
  EXPECT_EQ(Render(3), (std::vector<int16_t>{0, 0, 2000, 2000, 4000, 4000}));
  buffer->SetFrequency(44100);
  // Position 1.5 at a full-frame step interpolates halfway from frame 1 to frame 2.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{6000, 6000}));  // half-way between 4000 and 8000
  // Frequency 0 takes the format's own rate again. This is accepted, unlike the out-of-range 50
  // below.
  buffer->SetFrequency(0);
  buffer->SetPan(DSBPAN_RIGHT);
  buffer->SetVolume(-2000);
  // (8000 * 6554) >> 16 = 800 on the right; the left gets nothing.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{0, 800}));
  // Volume above 0, pan beyond 10000 and a frequency of 50 are each refused with
  // DSERR_INVALIDPARAM.
  EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetFrequency(50), DSERR_INVALIDPARAM);
  buffer->Release();
}

TEST_F(DeviceTest, RefusesFormatsAndSizesItCannotPlay) {
  DirectSoundBuffer* buffer = nullptr;
  // A three-channel format is refused at creation.
  WAVEFORMATEX bad = Format(3, 44100, 16);
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 600, 0, &bad};
  EXPECT_NE(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  WAVEFORMATEX odd = Format(2, 44100, 16);
  desc.lpwfxFormat = &odd;
  // 602 bytes is not a multiple of the 4-byte stereo frame, so the buffer is refused.
  desc.dwBufferBytes = 602;  // not whole frames
  EXPECT_NE(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  ASSERT_EQ(device_->CreateSoundBuffer(&primary, &buffer, nullptr), DS_OK);
  // The primary buffer takes no format at creation, and SetFormat on it is accepted, but its
  // memory cannot be locked.
  EXPECT_EQ(buffer->SetFormat(&odd), DS_OK);
  void* p1 = nullptr;
  uint32_t n1 = 0;
  EXPECT_NE(buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  buffer->Release();
}

TEST(HeadlessAudioOutput, CursorFollowsTheVirtualClock) {
  SetBackend(Backend::Headless);
  DirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(&device, true), DS_OK);
  device->Initialize(nullptr);
  WAVEFORMATEX format = Format(2, 44100, 16);
  // The buffer holds one second of stereo 16-bit audio, so the 100 ms of clock below fits without
  // wrapping.
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 44100 * 4, 0, &format};
  DirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  int64_t start = device->RenderedFrames();
  Sleep(100);  // the main thread moves the virtual clock by 100 ms
  // This polls for up to 2000 waits of 1 ms until 4410 frames, 100 ms at 44100 Hz, have been
  // rendered, since output here runs apart from the test thread.
  for (int i = 0; i < 2000 && device->RenderedFrames() - start < 4410; ++i) {
    std::this_thread::yield();
    struct timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
  }
  uint32_t cursor = 0;
  buffer->GetCurrentPosition(&cursor, nullptr);
  // The cursor must cover at least those 4410 frames of 4 bytes. The upper bound allows up to 1024
  // further frames to have been mixed ahead.
  EXPECT_GE(cursor, 4410u * 4);
  EXPECT_LT(cursor, 4410u * 4 + 1024 * 4 + 4);
  // A buffer may be released while it is still playing, ahead of the device.
  buffer->Release();  // while playing
  device->Release();
}
