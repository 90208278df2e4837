// sound_loader.cpp -- loading sound files into handles (whole PCM in buffers, or streams) and playing them.
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "platform/kernel/clock.h"

namespace tervalo {

namespace {

// Keeps the sound as a stream over a copy of the compressed image, under store mode 2 for the moment.
int LoadAsStream(const void* image, int size, int sound, int share_handle) {
  // The store mode is forced to compressed while the stream is added and prepared, then restored,
  // so the caller's setting survives.
  int saved = g_SoundState.store_mode;
  g_SoundState.store_mode = SOUND_STORE_COMPRESSED;
  int result = AddStreamDataFromMemory(image, size, 0, sound, SOUND_STORE_COMPRESSED, share_handle);
  if (result == 0) result = PrepareStreamSound(sound);
  g_SoundState.store_mode = saved;
  return result;
}

int CopyPcmIntoBuffers(SoundRecord* record) {
  // Every buffer of the sound receives the whole PCM block. The second region is copied only when
  // the lock wrapped.
  for (int i = 0; i < record->buffer_count; ++i) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (LockSoundBuffer(&record->buffers[i], 0, record->pcm_bytes, &p1, &n1, &p2, &n2) != 0) {
      WriteLogText("サウンドデータの転送に失敗しました_1");
      return -1;
    }
    CopyBytes(p1, record->pcm, n1);
    if (p2 != nullptr) CopyBytes(p2, record->pcm + n1, n2);
    if (UnlockSoundBuffer(&record->buffers[i], p1, n1, p2, n2) != 0) {
      WriteLogText("サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return 0;
}

}  // namespace

int LoadSoundHandleFromFile(const char* path, int buffer_count, int share_handle) {
  return LoadSoundHandleFromFileCore(path, buffer_count, share_handle);
}

int LoadSoundHandleFromFileCore(const char* path, int buffer_count, int share_handle) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundLockGuard lock;
  // The buffer count is capped at SOUND_BUFFER_MAX on this path; LoadSoundHandleFromImage refuses
  // counts over the limit instead.
  if (buffer_count > SOUND_BUFFER_MAX) buffer_count = SOUND_BUFFER_MAX;
  int result = -1;
  // Any store mode other than PCM streams straight from the file. PCM mode loads the whole file
  // and decodes it through the image path, with no shared handle.
  if (g_SoundState.store_mode != SOUND_STORE_PCM) {
    int sound = AddSoundData(-1);
    if (sound != -1) {
      if (AddStreamDataFromFile(path, 0, sound, g_SoundState.store_mode, share_handle) == 0 &&
          PrepareStreamSound(sound) == 0) {
        result = sound;
      } else {
        // A handle that failed to load is deleted, so no half-made handle is returned.
        DeleteSoundHandle(sound, 0);
      }
    }
  } else {
    uint8_t* image = nullptr;
    int size = 0;
    if (LoadWholeFile(path, &image, &size) != 0) {
      WriteLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", path);
    } else {
      result = LoadSoundHandleFromImage(image, size, buffer_count, -1);
      FreeTrackedMemory(image);
      if (result == -1) WriteLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", path);
    }
  }
  return result;
}

int LoadWholeFile(const char* path, uint8_t** block, int* size) {
  FileHandle file = OpenFileHandle(path, 0, 1, 0);
  if (file == 0) {
    WriteLogFormat("右記のファイルのオープンに失敗しました：%s", path);
    return -1;
  }
  SeekFileHandle(file, 0, 2);
  int bytes = TellFileHandle(file);
  SeekFileHandle(file, 0, 0);
  // A negative size fails the load. An empty file gets a 1-byte block with size 0, so the caller
  // still has something to free.
  uint8_t* data = bytes >= 0 ? static_cast<uint8_t*>(AllocTrackedMemory(bytes > 0 ? bytes : 1, __FILE__, __LINE__)) : nullptr;
  if (data == nullptr) {
    WriteLogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
    CloseFileHandle(file);
    return -1;
  }
  // Read as bytes: a short read gives a short image, never uninitialised bytes counted as data.
  int got = bytes > 0 ? ReadFileHandle(data, 1, static_cast<unsigned>(bytes), file) : 0;
  CloseFileHandle(file);
  *block = data;
  *size = got > 0 ? got : 0;
  return 0;
}

int LoadSoundHandleFromImage(const void* image, int size, int buffer_count, int share_handle) {
  if (g_SoundState.direct_sound == nullptr || buffer_count > SOUND_BUFFER_MAX) return -1;
  // Counts below 1 become 1.
  if (buffer_count < 1) buffer_count = 1;
  SoundLockGuard lock;
  int sound = AddSoundData(-1);
  if (sound == -1) return -1;
  if (g_SoundState.store_mode != SOUND_STORE_PCM) {
    int result = AddStreamDataFromMemory(image, size, 0, sound, g_SoundState.store_mode, share_handle);
    if (result == 0) result = PrepareStreamSound(sound);
    if (result != 0) DeleteSoundHandle(sound, 0);
    return result == 0 ? sound : -1;
  }

  MemoryStream* memory = OpenMemoryStream(image, size);
  SoundDecoderRecord decoder{};
  StreamReader reader{*GetMemoryStreamOps(), memory};
  // The decoder reads through a memory stream over the caller's image. On failure the memory
  // stream is closed and the handle deleted.
  if (memory == nullptr || OpenSoundDecoder(&reader, &decoder) != 0) {
    WriteLogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
    if (memory != nullptr) CloseMemoryStream(memory);
    DeleteSoundHandle(sound, 0);
    return -1;
  }
  // A sound longer than the limit streams; its length is known before decoding, so it is not decoded whole.
  int64_t expected = GetDecoderOutputSize(&decoder);
  // The estimate is compared in seconds: at 176400 bytes a second, 10584000 expected bytes count
  // as 60 seconds against SOUND_STREAM_THRESHOLD. A zero byte rate never counts as too long.
  bool too_long = decoder.pcm_format.nAvgBytesPerSec != 0 &&
                  static_cast<uint64_t>(expected) / decoder.pcm_format.nAvgBytesPerSec > SOUND_STREAM_THRESHOLD;
  WAVEFORMATEX format{};
  uint8_t* pcm = nullptr;
  int pcm_bytes = 0;
  if (!too_long && DecodeWholeSound(&decoder, &format, &pcm, &pcm_bytes) != 0) {
    WriteLogFormat("音声ファイルを格納するメモリ領域の確保に失敗しました");
    CloseSoundDecoder(&decoder);
    CloseMemoryStream(memory);
    DeleteSoundHandle(sound, 0);
    return -1;
  }
  // The decoder and memory stream are closed on both paths; only the decoded PCM block outlives
  // them.
  CloseSoundDecoder(&decoder);
  CloseMemoryStream(memory);
  // A trailing partial frame is dropped: 1001 bytes with a block align of 4 become 1000.
  if (!too_long) pcm_bytes -= pcm_bytes % format.nBlockAlign;  // whole frames only

  // The sound falls back to a stream over the original image in three cases: the estimate is too
  // long, the decoded length is too long, or the buffers cannot be made. too_long is tested first,
  // so the untouched zero format is never divided by.
  if (too_long ||
      static_cast<uint32_t>(pcm_bytes) / format.nAvgBytesPerSec > static_cast<uint32_t>(SOUND_STREAM_THRESHOLD) ||
      CreateSoundBuffers(-1, &format, pcm_bytes, 0, buffer_count, sound) != 0) {
    FreeTrackedMemory(pcm);
    int result = LoadAsStream(image, size, sound, share_handle);
    if (result != 0) DeleteSoundHandle(sound, 0);
    return result == 0 ? sound : -1;
  }
  SoundRecord* record = GetSoundRecord(sound);
  record->frequency = static_cast<int32_t>(format.nSamplesPerSec);
  // The PCM block is owned through a counter that starts at 1.
  record->reference_counter = static_cast<int32_t*>(AllocTrackedMemory(4, __FILE__, __LINE__));
  if (record->reference_counter == nullptr) {
    WriteLogFormat("サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
    FreeTrackedMemory(pcm);
    DeleteSoundHandle(sound, 0);
    return -1;
  }
  record->format = format;
  record->pcm_bytes = pcm_bytes;
  record->pcm = pcm;
  *record->reference_counter = 1;
  if (CopyPcmIntoBuffers(record) != 0) {
    DeleteSoundHandle(sound, 0);
    return -1;
  }
  return sound;
}

// Volume, pan and frequency, each the one-shot value once when its flag is set.
void ApplySoundPlaySettings(SoundRecord* record, SoundBufferRecord* buffer) {
  // Each one-shot value is used for this play only, and its flag is cleared so later plays return
  // to the stored value.
  int volume = record->volume;
  if (record->one_shot_volume_flag) {
    volume = record->one_shot_volume;
    record->one_shot_volume_flag = 0;
  }
  SetSoundBufferVolume(buffer, volume);
  int pan = record->pan;
  if (record->one_shot_pan_flag) {
    pan = record->one_shot_pan;
    record->one_shot_pan_flag = 0;
  }
  SetSoundBufferPan(buffer, pan);
  int frequency = record->frequency;
  if (record->one_shot_frequency_flag) {
    frequency = record->one_shot_frequency;
    record->one_shot_frequency_flag = 0;
  }
  SetSoundBufferFrequency(buffer, frequency);
}

int PrepareNextSoundBuffer(SoundRecord* record, int restart) {
  uint32_t cursor = 0;
  // The cursor is read from the buffer used last time, before moving on, so a play with restart
  // other than 1 continues from where that buffer stood.
  if (record->buffers[record->current_buffer].valid) GetSoundBufferCursor(&record->buffers[record->current_buffer], &cursor);
  record->current_buffer += 1;
  // The buffers are used as a ring: with 3 buffers, current_buffer goes 0, 1, 2, 0.
  if (record->current_buffer >= record->buffer_count) record->current_buffer = 0;
  SoundBufferRecord* buffer = &record->buffers[record->current_buffer];
  if (!buffer->valid) return -1;
  uint32_t status = 0;
  if (GetSoundBufferStatus(buffer, &status) != 0) return -1;
  if (status & platform::DSBSTATUS_PLAYING) {
    // If the next buffer is still playing, restart 0 leaves it alone and returns 1; any other
    // restart value stops it and reuses it.
    if (restart == 0) return 1;
    StopSoundBuffer(buffer);
  }
  // Restart 1 starts from 0; any other value starts at the previous buffer's cursor.
  SetSoundBufferPosition(restart == 1 ? 0 : static_cast<int>(cursor), buffer);
  ApplySoundPlaySettings(record, buffer);
  return 0;
}

void WaitForSoundEnd(int sound) {
  for (;;) {
    // Waiting ends when frame event processing returns non-zero or the sound stops playing. The 1
    // ms sleep keeps the loop from spinning.
    if (ProcessFrameEventsInner() != 0) break;
    if (IsSoundHandlePlaying(sound) != 1) break;
    platform::Sleep(1);
  }
}

int PlaySoundHandle(int sound, int play_mode, int restart) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  // Stream handles are played entirely by PlayStreamSound.
  if (record->kind == SOUND_KIND_STREAM) return PlayStreamSound(sound, play_mode, restart);
  int prepared = PrepareNextSoundBuffer(record, restart);
  // A busy buffer left playing counts as success, even though nothing new starts.
  if (prepared == 1) return 0;
  if (prepared != 0) return -1;
  // Only PLAY_MODE_REPEAT loops. Wait mode plays once and then blocks until the sound ends.
  if (PlaySoundBuffer(&record->buffers[record->current_buffer], play_mode == PLAY_MODE_REPEAT) != 0) return -1;
  if (play_mode == PLAY_MODE_WAIT) WaitForSoundEnd(sound);
  return 0;
}

}  // namespace tervalo
