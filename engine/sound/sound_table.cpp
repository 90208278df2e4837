// sound_table.cpp -- the sound handle table: creating, checking, deleting, stopping, volume and settings.
#include <cmath>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

// As a global it starts with null pointers, so sound counts as not started until StartSoundSystem.
SoundState g_SoundState;

namespace {
// Recursive, so a thread can take it again while holding it: AddStreamDataFromFile holds it across
// AddSreamSound, and DeleteSoundHandle calls itself for a pending owner.
std::recursive_mutex g_sound_lock;

// Closes the decoder, frees the entry's data and closes its streams. The decoder's reader is
// copied first so its stream is still known after the decoder closes. That stream is closed only
// for a file entry that owns it, while memory entries close their own reader.
void CloseEntry(StreamEntryRecord* entry, bool owns_stream) {
  StreamReader decoder_reader = entry->decoder.reader;
  CloseSoundDecoder(&entry->decoder);
  FreeTrackedMemory(entry->data);
  entry->data = nullptr;
  if (owns_stream && entry->source_kind == SOUND_STORE_FILE && decoder_reader.stream != nullptr && decoder_reader.ops.CloseProc) {
    decoder_reader.ops.CloseProc(decoder_reader.stream);
  }
  if (entry->reader.stream != nullptr && entry->reader.ops.CloseProc != nullptr) {
    entry->reader.ops.CloseProc(entry->reader.stream);
  }
  entry->reader.stream = nullptr;
}

}  // namespace

void EnterSoundLock() { g_sound_lock.lock(); }
void LeaveSoundLock() { g_sound_lock.unlock(); }
bool TryEnterSoundLock() { return g_sound_lock.try_lock(); }

SoundRecord* GetSoundRecord(int sound) { return LookupHandle(g_SoundState.sounds, sound); }

// Creates an empty record and returns its handle, or -1 when the table is full or memory runs out.
// A non-negative handle whose slot is free is placed back in that slot with its own check value;
// -1, an out-of-range index or an occupied slot gets the next free slot and a fresh check.
int AddSoundData(int handle) {
  SoundLockGuard lock;
  auto& table = g_SoundState.sounds;
  int slot = -1;
  if (handle >= 0 && HandleIndexOf(handle) < SOUND_HANDLE_MAX && table.slots[HandleIndexOf(handle)] == nullptr) {
    slot = HandleIndexOf(handle);
  } else {
    // An occupied slot is not taken over: such a handle gets a new slot like -1.
    handle = -1;
    slot = NextFreeSlot(table);
    if (slot < 0) {
      WriteLogText("サウンドの数が許容量を越えました\n");
      return -1;
    }
  }
  auto* record = static_cast<SoundRecord*>(AllocTrackedMemoryZeroed(sizeof(SoundRecord), __FILE__, __LINE__));
  if (record == nullptr) {
    WriteLogText("メモリ領域の確保に失敗しました in AddSoundData");
    return -1;
  }
  record->check = handle == -1 ? TakeHandleCheck(table) : HandleCheckOf(handle);
  record->owner = -1;
  record->claim = -1;
  PlaceHandleRecord(table, slot, record);
  return handle == -1 ? HandleOfSlot(table, slot) : handle;
}

// Stops the sound, then frees what it holds and its slot; returns -1 when sound is not started or
// the handle is invalid. A stream first gives back its use of an owner's buffer and, if that owner
// is waiting to be deleted, deletes it now. A stream still shared by others is only marked
// delete_pending and keeps its record.
int DeleteSoundHandle(int sound, int /*ignored*/) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundLockGuard lock;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) {
    StopStreamSound(sound);
  } else if (record->buffers[0].valid) {
    StopSoundHandle(sound);
  }
  if (record->kind == SOUND_KIND_NORMAL) {
    for (int i = 0; i < record->buffer_count; ++i) {
      if (record->buffers[i].valid) ReleaseSoundBuffer(&record->buffers[i]);
    }
    // Only the last sound sharing the pcm block frees it and its counter.
    if (record->reference_counter != nullptr && --*record->reference_counter == 0) {
      FreeTrackedMemory(record->pcm);
      FreeTrackedMemory(record->reference_counter);
    }
    record->pcm = nullptr;
    record->reference_counter = nullptr;
  } else {
    SoundRecord* owner = record->owner != -1 ? GetSoundRecord(record->owner) : nullptr;
    if (owner != nullptr) {
      owner->user_count -= 1;
      // The owner != record test keeps a record from deleting itself here; the nested call
      // re-enters the held lock.
      if (owner != record && owner->delete_pending == 1) DeleteSoundHandle(record->owner, 0);
    }
    if (record->user_count != 0) {
      record->delete_pending = 1;
      return 0;
    }
    // Only a sharing stream was linked into stream_list.
    if (record->list_node.prev != nullptr) RemoveHandleLink(&record->list_node);
    for (int i = 0; i < record->entry_count; ++i) CloseEntry(&record->entries[i], record->entry_owns_stream[i] != 0);
    // A stream owns at most buffers[0], and only when it does not share.
    if (record->buffers[0].valid) ReleaseSoundBuffer(&record->buffers[0]);
  }
  // The memory goes before the slot is cleared; the handle is invalid from here on.
  FreeTrackedMemory(record);
  RemoveHandleRecord(g_SoundState.sounds, HandleIndexOf(sound));
  return 0;
}

// Deletes every sound in two passes. The first deletes all that can go; the second zeroes
// user_count so that records kept as delete_pending are deleted too. Example: when A is shared by
// stream B and A comes first, A is only marked, and deleting B then deletes A through the owner
// check.
int DeleteAllSoundHandles(int /*ignored*/) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  ForEachHandleRecord(g_SoundState.sounds, [](int sound, SoundRecord*) { DeleteSoundHandle(sound, 0); });
  // Sounds marked delete-pending go once their sharers have gone; sweep whatever is left.
  ForEachHandleRecord(g_SoundState.sounds, [](int sound, SoundRecord* record) {
    record->user_count = 0;
    DeleteSoundHandle(sound, 0);
  });
  return 0;
}

// Stops every playing buffer of a normal sound, or stops the stream; a failed status query returns
// -1 at once and leaves later buffers untouched.
int StopSoundHandle(int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) return StopStreamSound(sound);
  for (int i = 0; i < record->buffer_count; ++i) {
    uint32_t status = 0;
    if (GetSoundBufferStatus(&record->buffers[i], &status) != 0) return -1;
    if (status & platform::DSBSTATUS_PLAYING) StopSoundBuffer(&record->buffers[i]);
  }
  return 0;
}

// Returns 1 when any buffer reports playing; a failed status query counts as not playing.
int IsSoundHandlePlaying(int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) return IsStreamSoundPlaying(sound);
  for (int i = 0; i < record->buffer_count; ++i) {
    uint32_t status = 0;
    if (GetSoundBufferStatus(&record->buffers[i], &status) == 0 && (status & platform::DSBSTATUS_PLAYING)) return 1;
  }
  return 0;
}

// Clamps to SOUND_VOLUME_MAX and converts the 0..255 scale to hundredths of a decibel,
// 1000*log10(volume/255) truncated toward zero; zero or a negative volume gives -10000. Example:
// 255 gives 0 and 128 gives -299. The value goes to every buffer up to buffer_count and into
// record->volume.
int SetSoundHandleVolume(int volume, int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (volume > SOUND_VOLUME_MAX) volume = SOUND_VOLUME_MAX;
  int value = -10000;
  if (volume > 0) {
    value = static_cast<int>(std::trunc(std::log10(volume / 255.0) * 10.0 * 100.0));
    if (value < -10000) value = -10000;
  }
  for (int i = 0; i < record->buffer_count; ++i) SetSoundBufferVolume(&record->buffers[i], value);
  record->volume = value;
  return 0;
}

// Milliseconds played: the current buffer's cursor in bytes is turned into frames by the block
// size, then scaled by the rate. Example: 176400 bytes, block 4 and 44100 Hz give 44100 frames,
// 1000 ms. An invalid buffer reads as 0.
int GetSoundHandlePlayTime(int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) return GetStreamPlayTime(sound);
  uint32_t cursor = 0;
  SoundBufferRecord* buffer = &record->buffers[record->current_buffer];
  if (buffer->valid) GetSoundBufferCursor(buffer, &cursor);
  if (record->format.nBlockAlign == 0 || record->format.nSamplesPerSec == 0) return 0;
  return ScaleToMilliseconds(static_cast<int>(cursor / record->format.nBlockAlign),
                             static_cast<int>(record->format.nSamplesPerSec));
}

// Length in frames: the stored total for a stream, or pcm bytes over the block size for a normal
// sound, with 0 when there is no block size.
int GetSoundLengthFrames(int sound) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) return record->total_frames;
  return record->format.nBlockAlign == 0 ? 0 : record->pcm_bytes / record->format.nBlockAlign;
}

// Example: 88200 frames at 44100 Hz give 2000 ms. The record is looked up again only after the
// frame count has shown the handle is valid.
int GetSoundHandleLength(int sound) {
  int frames = GetSoundLengthFrames(sound);
  if (frames < 0) return -1;
  SoundRecord* record = GetSoundRecord(sound);
  if (record->format.nSamplesPerSec == 0) return 0;
  return ScaleToMilliseconds(frames, static_cast<int>(record->format.nSamplesPerSec));
}

// Accepts 0 to 3 and stores 1 as 0; the unsigned cast turns negatives into large values, so they
// are rejected.
int SetSoundStoreMode(int mode) {
  if (static_cast<unsigned>(mode) > 3) return -1;
  g_SoundState.store_mode = mode == 1 ? 0 : mode;
  return 0;
}

int GetSoundStoreMode() { return g_SoundState.store_mode; }

int SetSoundDecoderMask(int mask) {
  g_SoundState.decoder_mask = mask;
  return 0;
}

int GetSoundDecoderMask() { return g_SoundState.decoder_mask; }

// The product a*1000 is formed from the magnitudes in 128 bits and divided by |b|, truncating
// toward zero, and the sign is put back afterwards; only the low 32 bits of the quotient are
// returned. Example: a = -3 and b = 2 give 3000/2 = 1500, returned as -1500.
int ScaleToMilliseconds(int a, int b) {
  if (b == 0) return 0;  // no rate: no time, rather than a division by zero
  int64_t wide_a = a;
  int64_t wide_b = b;
  bool negative = (wide_a < 0) != (wide_b < 0);
  uint64_t magnitude_a = static_cast<uint64_t>(wide_a < 0 ? -wide_a : wide_a);
  uint64_t magnitude_b = static_cast<uint64_t>(wide_b < 0 ? -wide_b : wide_b);
  // Each 64-bit magnitude is split into 32-bit words, low word first, as the wide arithmetic takes
  // them.
  uint32_t left[2] = {static_cast<uint32_t>(magnitude_a), static_cast<uint32_t>(magnitude_a >> 32)};
  uint32_t thousand[2] = {1000, 0};
  uint32_t product[4] = {};
  Multiply64To128(left, thousand, product);
  uint32_t divisor[2] = {static_cast<uint32_t>(magnitude_b), static_cast<uint32_t>(magnitude_b >> 32)};
  uint32_t quotient[2] = {};
  Divide128By64(product, divisor, quotient);
  uint32_t low = quotient[0];
  return static_cast<int>(negative ? 0u - low : low);
}

void FillSoundSilence(const SoundRecord* record, LockedRegionCursor* cursor, int bytes) {
  // Silence is 127 for 8-bit samples and 0 for all other widths.
  uint8_t silence = record->format.wBitsPerSample == 8 ? 127 : 0;
  // Example: with left1 10, left2 20 and bytes 25, 10 bytes go to region1 and 15 to region2; once
  // both are full, the rest is dropped.
  while (bytes > 0) {
    if (cursor->left1 > 0) {
      int n = bytes < cursor->left1 ? bytes : cursor->left1;
      FillBytes(cursor->region1 + cursor->written1, silence, n);
      cursor->written1 += n;
      cursor->left1 -= n;
      bytes -= n;
    } else if (cursor->left2 > 0) {
      int n = bytes < cursor->left2 ? bytes : cursor->left2;
      FillBytes(cursor->region2 + cursor->written2, silence, n);
      cursor->written2 += n;
      cursor->left2 -= n;
      bytes -= n;
    } else {
      break;
    }
  }
}

}  // namespace tervalo
