// direct_sound.h -- the sound device: primary and secondary buffers mixed to the output by our own mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/wave_format.h"

namespace tervalo::platform {

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

inline constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
inline constexpr uint32_t DSSCL_PRIORITY = 2;

inline constexpr uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
inline constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
inline constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x00000004;
inline constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
inline constexpr uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
inline constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;
inline constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x00000400;
inline constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x00000800;

inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBPAN_LEFT = -10000;
inline constexpr int32_t DSBPAN_RIGHT = 10000;
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 200000;

// Results: 0 success, negative failure.
inline constexpr int DS_OK = 0;
inline constexpr int DSERR_INVALIDPARAM = -1;
inline constexpr int DSERR_INVALIDCALL = -2;
inline constexpr int DSERR_OUTOFMEMORY = -3;
inline constexpr int DSERR_NODRIVER = -4;

// The rate and layout every backend outputs.
inline constexpr int AUDIO_OUTPUT_RATE = 44100;
inline constexpr int AUDIO_OUTPUT_CHANNELS = 2;

struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  const WAVEFORMATEX* lpwfxFormat;
};

struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
};

class DirectSound;
class AudioOutput;

// A source of ready frames (16-bit stereo at the output rate) mixed in after the buffers: a sequencer.
class AudioGenerator {
 public:
  virtual ~AudioGenerator() = default;
  virtual void Generate(int16_t* out, int frames) = 0;  // called under the device's lock
};

// One buffer. Duplicates share the sample bytes and keep their own cursor, state, volume, pan and frequency.
class DirectSoundBuffer {
 public:
  int Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2, uint32_t* size2,
           uint32_t flags);
  int Unlock(void* region1, uint32_t size1, void* region2, uint32_t size2);
  int Play(uint32_t reserved1, uint32_t priority, uint32_t flags);
  int Stop();
  int GetStatus(uint32_t* status);
  // The play cursor in bytes; the audio thread alone advances it.
  int GetCurrentPosition(uint32_t* play_cursor, uint32_t* write_cursor);
  int SetCurrentPosition(uint32_t offset);
  int SetVolume(int32_t hundredths_of_db);
  int SetPan(int32_t pan);
  int SetFrequency(uint32_t hertz);  // 0: the data's own rate
  int GetVolume(int32_t* volume);
  int SetFormat(const WAVEFORMATEX* format);  // primary buffer only
  // Safe while playing: the buffer leaves the mix before it goes.
  uint32_t Release();

 private:
  friend class DirectSound;
  struct SampleData {
    std::vector<uint8_t> bytes;
    WAVEFORMATEX format;
  };
  DirectSoundBuffer(DirectSound* device, bool primary, std::shared_ptr<SampleData> data);
  void UpdateMixSettings();  // under the device lock

  // A locked span is a private copy that Unlock publishes under the device lock: the output thread mixes
  // from the shared bytes at the same time, and must never read bytes while they are being written.
  // Of two overlapping locks, the one unlocked last decides the shared bytes.
  struct LockedSpan {
    uint32_t offset;
    uint32_t first;  // bytes up to the buffer's end; the rest wraps to its start
    std::vector<uint8_t> copy;
  };

  DirectSound* device_;
  bool primary_;
  std::shared_ptr<SampleData> data_;
  std::vector<LockedSpan> locked_;
  MixVoice voice_{};
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;
};

class DirectSound {
 public:
  int Initialize(const void* device_guid);
  int SetCooperativeLevel(void* window, uint32_t level);
  int CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** buffer, void* outer);
  int DuplicateSoundBuffer(DirectSoundBuffer* original, DirectSoundBuffer** duplicate);
  int GetCaps(DSCAPS* caps);
  // Stops the output and frees every buffer still made.
  uint32_t Release();

  // Mixes the next frames of every playing buffer into 16-bit stereo at AUDIO_OUTPUT_RATE and advances
  // their cursors. The output backends call it; tests call it to check samples.
  void Render(int16_t* out, int frames);
  int64_t RenderedFrames();

  // Generators join the mix; a detach returns once the generator is out of it.
  void AttachGenerator(AudioGenerator* generator);
  void DetachGenerator(AudioGenerator* generator);
  // While the tap is on every rendered frame is also kept, until taken (the capture of the output).
  void SetCaptureTap(bool on);
  int TakeCapturedFrames(int16_t* out, int max_frames);
  // Whether the output has rendered all that is due (always, but for a headless output behind its clock).
  bool OutputCaughtUp();
  // The device whose output runs (made with start_output), or null.
  static DirectSound* Active();

 private:
  friend class DirectSoundBuffer;
  friend int DirectSoundCreate(DirectSound** device, bool start_output);
  DirectSound() = default;
  ~DirectSound();

  std::mutex mutex_;
  std::vector<DirectSoundBuffer*> buffers_;
  std::vector<MixVoice*> playing_;
  std::vector<AudioGenerator*> generators_;
  std::vector<int16_t> generated_;  // scratch
  bool capture_tap_ = false;
  std::vector<int16_t> captured_;
  std::unique_ptr<AudioOutput> output_;
  bool initialized_ = false;
  int64_t rendered_frames_ = 0;
  WAVEFORMATEX primary_format_{};
};

// Makes a device; with start_output the backend chosen by platform/backend.h consumes its output
// (sdl: an SDL2 audio device; headless: a thread following the virtual clock). Without it only
// Render moves the cursors.
int DirectSoundCreate(DirectSound** device, bool start_output = true);

using DSENUMCALLBACKA = int (*)(void* guid, const char* description, const char* module, void* context);
// Lists the one output device.
int DirectSoundEnumerateA(DSENUMCALLBACKA callback, void* context);

}  // namespace tervalo::platform
