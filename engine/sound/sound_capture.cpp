// sound_capture.cpp -- the output captured into a WAVE file by the feeder, and the sound system's steps here.
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/sound/music.h"

namespace tervalo {

using namespace platform;

namespace {

// The RIFF size field must hold data + 38: the data stops short of 4 GiB - 46.
constexpr int64_t kCaptureDataLimit = 0xFFFFFFFFLL - CAPTURE_HEADER_BYTES;

void PutU32(uint8_t* at, uint32_t value) {
  // The bytes are written little-endian whatever the host order, as RIFF requires.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The header is built only when capture ends and the frame count is final. The RIFF size counts
// everything after its own field: the 38 header bytes plus the data. The 18-byte fmt chunk
// describes 16-bit stereo PCM at 44100 Hz, 176400 bytes a second, followed by the data chunk size.
void BuildCaptureHeader(uint8_t header[CAPTURE_HEADER_BYTES], int64_t frames) {
  const uint32_t data_bytes = static_cast<uint32_t>(frames * CAPTURE_BLOCK_ALIGN);
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, data_bytes + 38);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 18);
  PutU16(header + 20, WAVE_FORMAT_PCM);
  PutU16(header + 22, 2);
  PutU32(header + 24, 44100);
  PutU32(header + 28, 176400);
  PutU16(header + 32, CAPTURE_BLOCK_ALIGN);
  PutU16(header + 34, 16);
  PutU16(header + 36, 0);
  std::memcpy(header + 38, "data", 4);
  PutU32(header + 42, data_bytes);
}

// Moves what the device captured since the last call into the file (under the sound lock).
void WriteCapturedFrames() {
  MusicState& state = g_MusicState;
  DirectSound* device = g_SoundState.direct_sound;
  if (state.capture_active == 0 || device == nullptr) return;
  // A single static buffer, reused across calls, holds 4096 frames of two 16-bit samples.
  static std::vector<int16_t> chunk(4096 * 2);
  // The loop runs until the device has nothing left, so every call drains all pending frames.
  for (int frames; (frames = device->TakeCapturedFrames(chunk.data(), 4096)) > 0;) {
    // Room is counted in frames left before the RIFF size fields would overflow. Once it reaches
    // zero, frames are still taken from the device, so the tap keeps draining, but they are not
    // written.
    int64_t room = kCaptureDataLimit / CAPTURE_BLOCK_ALIGN - state.captured_frames;
    if (room <= 0) continue;  // full: what comes is dropped
    if (frames > room) frames = static_cast<int>(room);
    uint32_t written = 0;
    WriteFile(state.capture_file, chunk.data(), static_cast<uint32_t>(frames * CAPTURE_BLOCK_ALIGN), &written);
    // The count grows by what was actually written, so after a short write the header still
    // matches the file.
    state.captured_frames += written / CAPTURE_BLOCK_ALIGN;
  }
}

}  // namespace

int StartSoundCapture(const char* path) {
  MusicState& state = g_MusicState;
  if (g_SoundState.direct_sound == nullptr || state.capture_active != 0 || path == nullptr) return -1;
  // Any old file is removed first so CREATE_NEW can succeed. The zeroed header only reserves
  // space, which FinishSoundCapture overwrites.
  DeleteFileA(path);
  KernelFile file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_NONE, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) {
    WriteLogFormat("録音ファイルを作成できませんでした：%s", path);
    return -1;
  }
  uint8_t header[CAPTURE_HEADER_BYTES] = {};
  uint32_t written = 0;
  WriteFile(file, header, CAPTURE_HEADER_BYTES, &written);
  // The capture fields are set under the sound lock, after the file exists, so the feeder never
  // sees capture active without a file.
  SoundLockGuard lock;
  state.capture_file = file;
  state.captured_frames = 0;
  state.capture_active = 1;
  g_SoundState.direct_sound->SetCaptureTap(true);
  return 0;
}

int FinishSoundCapture() {
  MusicState& state = g_MusicState;
  if (state.capture_active == 0) return -1;
  SoundLockGuard lock;
  // Pending frames are flushed before the tap stops and before the header is built, so the count
  // in the header covers them.
  WriteCapturedFrames();
  if (g_SoundState.direct_sound != nullptr) g_SoundState.direct_sound->SetCaptureTap(false);
  uint8_t header[CAPTURE_HEADER_BYTES];
  BuildCaptureHeader(header, state.captured_frames);
  // The write position goes back to the start to overwrite the placeholder header.
  SetFilePointer(state.capture_file, 0);
  uint32_t written = 0;
  WriteFile(state.capture_file, header, CAPTURE_HEADER_BYTES, &written);
  CloseHandle(state.capture_file);
  state.capture_file = 0;
  state.capture_active = 0;
  return 0;
}

void StartMusicAndSamples() {
  MusicState& state = g_MusicState;
  std::memset(state.samples.slots, 0, sizeof state.samples.slots);
  state.samples.live_count = state.samples.end_index = 0;
  InitHandleLinkList(&state.players.head, &state.players.tail);
}

void EndMusicAndSamples() {
  // Capture is finished first, so its file gets a proper header and is closed. When no capture is
  // running this call just returns -1.
  FinishSoundCapture();
  DeleteAllSampleData();
  DeleteAllSamplePlayers();
  DeleteAllMusicHandles();
  if (g_MusicState.temp_midi_exists != 0) {
    DeleteFileA(g_MusicState.temp_midi_path);
    g_MusicState.temp_midi_exists = 0;
  }
}

void FeedPlayersAndCapture() {
  MusicState& state = g_MusicState;
  // The walk starts after head and stops before the node that has no next, so that last node is
  // never refilled. Captured output is moved to the file after all players have been refilled.
  for (HandleLink* node = state.players.head.next; node != nullptr && node->next != nullptr; node = node->next)
    RefillSamplePlayer(static_cast<SampleDataRecord*>(node->data));
  WriteCapturedFrames();
}

}  // namespace tervalo
