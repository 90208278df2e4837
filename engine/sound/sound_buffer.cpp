// sound_buffer.cpp -- the buffer record over the device's buffers (or in memory), and making a sound's buffers.
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

using namespace platform;

namespace {

// Every record function below branches on this flag, so one SoundBufferRecord serves both back
// ends: with a non-zero software back end the samples live in tracked memory, otherwise in a
// device buffer.
bool InMemory() { return g_SoundState.software_back_end != 0; }

// The placement bit is ORed into the creation flags in CreateSoundBuffers, so every buffer of a
// sound shares the same placement.
uint32_t PlacementFlag() { return g_SoundState.software_buffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC; }

}  // namespace

int CreateSoundBufferRecord(SoundBufferRecord* record, const DSBUFFERDESC* desc) {
  // A record that is already valid is refused, so a slot must go through ReleaseSoundBuffer before
  // it can be created again.
  if (record->valid) return -1;
  if (InMemory()) {
    const WAVEFORMATEX* format = desc->lpwfxFormat;
    // A zero block align would divide by zero in the frame count below, so such formats are
    // refused before any memory is taken.
    if (format == nullptr || format->nBlockAlign == 0) return -1;
    record->sample_memory = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(desc->dwBufferBytes, __FILE__, __LINE__));
    if (record->sample_memory == nullptr) return -1;
    record->playing = record->position = record->loop = record->pan = 0;
    record->volume = 255;
    record->frequency = -1;
    // The length is kept in frames, not bytes: a 88200-byte buffer with a block align of 4 has a
    // length of 22050.
    record->length = static_cast<int32_t>(desc->dwBufferBytes / format->nBlockAlign);
    record->format = *format;
  } else {
    // On the device path the record's buffer pointer is filled by the device, and valid is set
    // only after that succeeds.
    if (g_SoundState.direct_sound->CreateSoundBuffer(desc, &record->buffer, nullptr) != 0) return -1;
  }
  record->valid = 1;
  return 0;
}

int DuplicateSoundBufferRecord(SoundBufferRecord* record, SoundBufferRecord* source) {
  // The target must be free and the source valid. In memory, the new record gets its own zeroed
  // block of the source's size; the source's samples are not copied here.
  if (record->valid || !source->valid) return -1;
  if (InMemory()) {
    int64_t bytes = static_cast<int64_t>(source->format.nBlockAlign) * source->length;
    record->sample_memory = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(bytes, __FILE__, __LINE__));
    if (record->sample_memory == nullptr) return -1;
    record->length = source->length;
    record->format = source->format;
    record->volume = 255;
    record->frequency = -1;
  } else {
    if (g_SoundState.direct_sound->DuplicateSoundBuffer(source->buffer, &record->buffer) != 0) return -1;
  }
  record->valid = 1;
  return 0;
}

int ReleaseSoundBuffer(SoundBufferRecord* record) {
  // Whichever storage the back end used is dropped. Clearing valid lets Create or Duplicate reuse
  // the slot.
  if (!record->valid) return -1;
  if (record->buffer != nullptr) record->buffer->Release();
  record->buffer = nullptr;
  FreeTrackedMemory(record->sample_memory);
  record->sample_memory = nullptr;
  record->valid = 0;
  return 0;
}

int PlaySoundBuffer(SoundBufferRecord* record, int loop) {
  if (!record->valid) return -1;
  if (InMemory()) {
    // In memory, only the playing and loop fields change here; nothing is started.
    record->playing = 1;
    record->loop = loop;
    return 0;
  }
  return record->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0) != 0 ? -1 : 0;
}

int StopSoundBuffer(SoundBufferRecord* record) {
  if (!record->valid) return -1;
  if (InMemory()) {
    record->playing = 0;
  } else {
    record->buffer->Stop();
  }
  return 0;
}

int GetSoundBufferStatus(SoundBufferRecord* record, uint32_t* status) {
  if (!record->valid) return -1;
  if (InMemory()) {
    *status = record->playing ? 1 : 0;
    return 0;
  }
  return record->buffer->GetStatus(status) != 0 ? -1 : 0;
}

int LockSoundBuffer(SoundBufferRecord* record, int offset, int bytes, void** region1, uint32_t* size1,
                    void** region2, uint32_t* size2) {
  if (!record->valid) return -1;
  if (InMemory()) {
    int align = record->format.nBlockAlign;
    int total = record->length * align;
    // The offset must lie inside the buffer and the request may be at most the whole buffer. A
    // request that runs past the end wraps to the start: with total 1000, offset 800 and 400
    // bytes, region1 is 200 bytes at 800 and region2 is the first 200 bytes.
    if (offset < 0 || bytes < 0 || offset >= total || bytes > total) return -1;
    *region1 = record->sample_memory + offset;
    if (offset + bytes > total) {
      *size1 = static_cast<uint32_t>(total - offset);
      *region2 = record->sample_memory;
      *size2 = static_cast<uint32_t>(bytes - (total - offset));
    } else {
      *size1 = static_cast<uint32_t>(bytes);
      *region2 = nullptr;
      *size2 = 0;
    }
    return 0;
  }
  return record->buffer->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), region1, size1, region2,
                              size2, 0) != 0 ? -1 : 0;
}

int UnlockSoundBuffer(SoundBufferRecord* record, void* region1, uint32_t size1, void* region2, uint32_t size2) {
  if (!record->valid) return -1;
  // In memory, the regions point straight into sample_memory, so there is nothing to hand back.
  if (InMemory()) return 0;
  return record->buffer->Unlock(region1, size1, region2, size2) != 0 ? -1 : 0;
}

// The device takes hundredths of a decibel; the in-memory back end keeps a 0..256 factor by its own law.
int SetSoundBufferVolume(SoundBufferRecord* record, int volume) {
  if (!record->valid) return -1;
  if (InMemory()) {
    // -10000 gives the factor 0 and 0 gives the full 256. Any other value gives 256 times ten to
    // the power volume/1000, truncated: -1000 gives about 25.
    if (volume == -10000) {
      record->volume = 0;
    } else if (volume == 0) {
      record->volume = 256;
    } else {
      record->volume = static_cast<int32_t>(std::pow(10.0f, static_cast<float>(volume) / 1000.0f) / 0.9999999999 * 256);
    }
    return 0;
  }
  record->buffer->SetVolume(volume);
  return 0;
}

int SetSoundBufferPan(SoundBufferRecord* record, int pan) {
  if (!record->valid) return -1;
  if (InMemory()) {
    // The ends map exactly to -256 and 256. Other values scale linearly with integer division:
    // 5000 gives 128 and -2500 gives -64.
    record->pan = pan == -10000 ? -256 : (pan == 10000 ? 256 : pan * 256 / 10000);
    return 0;
  }
  record->buffer->SetPan(pan);
  return 0;
}

int SetSoundBufferFrequency(SoundBufferRecord* record, int frequency) {
  if (!record->valid) return -1;
  if (InMemory()) {
    // Zero is stored as -1, the same value a freshly created record starts with.
    record->frequency = frequency == 0 ? -1 : frequency;
    return 0;
  }
  record->buffer->SetFrequency(static_cast<uint32_t>(frequency));
  return 0;
}

int SetSoundBufferPosition(int offset, SoundBufferRecord* record) {
  if (!record->valid) return -1;
  if (InMemory()) {
    // The byte offset becomes a frame index, rounding down; a zero block align gives 0 rather than
    // dividing.
    record->position = record->format.nBlockAlign ? offset / record->format.nBlockAlign : 0;
    return 0;
  }
  record->buffer->SetCurrentPosition(static_cast<uint32_t>(offset));
  return 0;
}

int GetSoundBufferCursor(SoundBufferRecord* record, uint32_t* cursor) {
  if (!record->valid) return -1;
  if (InMemory()) {
    *cursor = static_cast<uint32_t>(record->position * record->format.nBlockAlign);
    return 0;
  }
  return record->buffer->GetCurrentPosition(cursor, nullptr) != 0 ? -1 : 0;
}

int CreateSoundBuffers(int source, const WAVEFORMATEX* format, int bytes, int stream, int count, int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  SoundRecord* source_record = nullptr;
  // With a source handle, its format and PCM size replace the arguments, so the new buffers can be
  // duplicates of the source's first buffer. Streams cannot be made this way.
  if (source != -1) {
    source_record = GetSoundRecord(source);
    if (source_record == nullptr || stream != 0) return -1;
    format = &source_record->format;
    bytes = source_record->pcm_bytes;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = 36;
  desc.lpwfxFormat = format;
  if (stream) {
    int align = format->nBlockAlign;
    int per_second = static_cast<int>(format->nAvgBytesPerSec & 0xFFFFFF);
    desc.dwFlags = SOUND_BUFFER_FLAGS_STREAM | PlacementFlag();
    // A stream gets a single buffer of about one second, rounded up to whole blocks: 44101 bytes
    // per second with a block align of 2 gives 44102.
    desc.dwBufferBytes = static_cast<uint32_t>(align * ((per_second + align - 1) / align));
    if (CreateSoundBufferRecord(&record->buffers[0], &desc) != 0) {
      // A stream buffer that cannot be made ends the program instead of returning -1.
      ExitWithFatalError("ストリーム風サウンドバッファの作成に失敗しました");
    }
    record->buffer_count = 1;
  } else {
    desc.dwBufferBytes = static_cast<uint32_t>(bytes);
    int made = 0;
    for (int i = 0; i < count; ++i) {
      // Buffer i duplicates the source's first buffer when there is a source. Otherwise buffer 0
      // is created and every later buffer duplicates it.
      SoundBufferRecord* original = source_record != nullptr ? &source_record->buffers[0]
                                    : (i > 0 ? &record->buffers[0] : nullptr);
      if (original != nullptr) {
        if (DuplicateSoundBufferRecord(&record->buffers[i], original) == 0) {
          ++made;
          continue;
        }
        // A failed duplicate ends the loop, keeping the buffers made so far. The exception is
        // buffer 0 of a source-based sound, which falls through to a fresh creation.
        if (!(i == 0 && source_record != nullptr)) break;
      }
      desc.dwFlags = SOUND_BUFFER_FLAGS_FIRST | PlacementFlag();
      // Two flag sets are tried in turn. If both fail, the buffers already made are released and
      // the handle is left with none.
      if (CreateSoundBufferRecord(&record->buffers[i], &desc) != 0) {
        desc.dwFlags = SOUND_BUFFER_FLAGS_SECOND | PlacementFlag();
        if (CreateSoundBufferRecord(&record->buffers[i], &desc) != 0) {
          for (int j = 0; j < made; ++j) ReleaseSoundBuffer(&record->buffers[j]);
          WriteLogText("DirectSoundBuffer の作成に失敗しました\n");
          return -1;
        }
      }
      ++made;
    }
    // Because the loop stops at the first gap, buffers 0 to made-1 are exactly the valid ones,
    // which may be fewer than count.
    record->buffer_count = made;
  }
  record->kind = stream;
  // Only stream sounds are linked into the state's stream list, keyed by their handle.
  if (stream) InsertHandleLink(&g_SoundState.stream_list.head, &record->list_node, sound, record);
  return 0;
}

}  // namespace tervalo
