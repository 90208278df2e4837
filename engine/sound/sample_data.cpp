// sample_data.cpp -- sample blocks and sample players: PCM pushed into a ring, streamed into a looping buffer.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/music.h"

namespace tervalo {

using namespace platform;

namespace {

SampleDataRecord* GetSampleRecord(int handle) { return LookupHandle(g_MusicState.samples, handle); }

// Accepts only PCM with 1 or 2 channels, 8 or 16 bits and 100 to 200000 Hz, whose nBlockAlign
// matches. For example, stereo 16-bit needs nBlockAlign 4.
bool PlayableFormat(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 100 &&
         f->nSamplesPerSec <= 200000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// A zeroed record in a free slot; -1 when the table is full or memory ran out.
int NewSampleRecord(int sub_kind, const WAVEFORMATEX* format, SampleDataRecord** out) {
  auto& table = g_MusicState.samples;
  int slot = FirstFreeSlot(table);
  if (slot < 0) return -1;
  auto* record = static_cast<SampleDataRecord*>(AllocTrackedMemoryZeroed(sizeof(SampleDataRecord), __FILE__, __LINE__));
  if (record == nullptr) return -1;
  record->check = TakeHandleCheck(table);
  record->sub_kind = sub_kind;
  record->format = *format;
  record->end_position = -1;
  PlaceHandleRecord(table, slot, record);
  *out = record;
  return HandleOfSlot(table, slot);
}

void SilenceBytes(const SampleDataRecord* player, uint8_t* at, int bytes) {
  // 8-bit samples are unsigned, so silence is 127 near the midpoint; 16-bit silence is 0.
  FillBytes(at, player->format.wBitsPerSample == 8 ? 127 : 0, bytes);
}

}  // namespace

int AddSampleData(const WAVEFORMATEX* format, const void* data, int bytes) {
  // bytes must be whole frames: with nBlockAlign 4, 10 bytes are rejected.
  if (!PlayableFormat(format) || bytes < 0 || (bytes > 0 && data == nullptr) || bytes % format->nBlockAlign != 0)
    return -1;
  SoundLockGuard lock;
  SampleDataRecord* record = nullptr;
  int handle = NewSampleRecord(SAMPLE_KIND_DATA, format, &record);
  if (handle >= 0) {
    // An empty block still gets a 1-byte allocation, so a null data pointer here means the
    // allocation failed.
    record->data = static_cast<uint8_t*>(AllocTrackedMemory(bytes > 0 ? bytes : 1, __FILE__, __LINE__));
    if (record->data == nullptr) {
      DeleteSampleDataHandle(handle, SAMPLE_KIND_DATA);
      handle = -1;
    } else {
      CopyBytes(record->data, data, bytes);
    }
  }
  return handle;
}

int MakeSamplePlayer(const WAVEFORMATEX* format, int buffer_bytes, int lead_bytes) {
  if (g_SoundState.direct_sound == nullptr || !PlayableFormat(format)) return -1;
  int align = format->nBlockAlign;
  // The buffer must hold at least 2 frames, and the lead at least 1 frame and at most half the
  // buffer. Each refill brings the lead up to 2 × lead_bytes. With align 4 and a 4096-byte buffer,
  // a lead of 2048 passes and 2052 fails.
  if (buffer_bytes < 2 * align || buffer_bytes % align != 0 || lead_bytes < align || lead_bytes % align != 0 ||
      lead_bytes * 2 > buffer_bytes)
    return -1;
  SoundLockGuard lock;
  SampleDataRecord* record = nullptr;
  int handle = NewSampleRecord(SAMPLE_KIND_PLAYER, format, &record);
  if (handle >= 0) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME |
                      DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, static_cast<uint32_t>(buffer_bytes), 0, format};
    if (CreateSoundBufferRecord(&record->buffer, &desc) != 0) {
      WriteLogText("サンプルプレイヤー用のバッファの作成に失敗しました\n");
      DeleteSampleDataHandle(handle, SAMPLE_KIND_PLAYER);
      handle = -1;
    } else {
      record->buffer_bytes = buffer_bytes;
      record->lead_bytes = lead_bytes;
      // The player joins g_MusicState.players only once its buffer exists, so a player that failed
      // is never linked.
      InsertHandleLink(&g_MusicState.players.head, &record->node, handle, record);
      void* p1 = nullptr;
      void* p2 = nullptr;
      uint32_t n1 = 0, n2 = 0;
      // A lock from offset 0 over the whole buffer gives one region, so only the first region is
      // silenced.
      if (LockSoundBuffer(&record->buffer, 0, buffer_bytes, &p1, &n1, &p2, &n2) == 0) {
        SilenceBytes(record, static_cast<uint8_t*>(p1), static_cast<int>(n1));
        UnlockSoundBuffer(&record->buffer, p1, n1, p2, n2);
      }
    }
  }
  return handle;
}

int PushSamplePlayerData(int player, const void* data, int bytes) {
  SoundLockGuard lock;
  SampleDataRecord* record = GetSampleRecord(player);
  int result = -1;
  if (record != nullptr && record->sub_kind == SAMPLE_KIND_PLAYER && bytes >= 0 && (bytes == 0 || data != nullptr) &&
      bytes % record->format.nBlockAlign == 0 && WriteRingBuffer(&record->ring, data, bytes) == 0) {
    // waiting_frames counts the frames held in the ring; a failed ring write leaves it unchanged.
    record->waiting_frames += bytes / record->format.nBlockAlign;
    result = 0;
  }
  return result;
}

int StartSamplePlayer(int player) {
  SoundLockGuard lock;
  SampleDataRecord* record = GetSampleRecord(player);
  int result = -1;
  if (record != nullptr && record->sub_kind == SAMPLE_KIND_PLAYER) {
    // active is set before the refill because RefillSamplePlayer does nothing for an inactive
    // player.
    record->active = 1;
    RefillSamplePlayer(record);
    result = PlaySoundBuffer(&record->buffer, 1) == 0 ? 0 : -1;
  }
  return result;
}

int RefillSamplePlayer(SampleDataRecord* player) {
  SoundLockGuard lock;
  if (player->active == 0) return 0;
  const int B = player->buffer_bytes, K = player->lead_bytes, ba = player->format.nBlockAlign;
  uint32_t cursor_value = 0;
  GetSoundBufferCursor(&player->buffer, &cursor_value);
  const int cursor = static_cast<int>(cursor_value);
  // The cursor has passed the end of real data if end_position lies between the last cursor and
  // this one, allowing for wrap. With B=4096, last=3900, cursor=200 and end=50, last > cursor and
  // end <= cursor, so ended is set.
  if (player->end_position >= 0 && player->ended == 0) {
    int last = player->last_cursor, end = player->end_position;
    bool passed = last < cursor ? (last <= end && end <= cursor) : last > cursor ? (end >= last || end <= cursor) : false;
    if (passed) {
      player->ended = 1;
    } else {
      player->last_cursor = cursor;
    }
  }
  // f is lead_bytes behind the write position, wrapped. With B=4096, K=1024 and w=0, f=3072.
  // Writing waits until the play cursor lies between f and w.
  int f = player->write_position - K;
  if (f < 0) f += B;
  int w = player->write_position;
  bool inside = f <= w ? (cursor >= f && cursor <= w) : (cursor >= f || cursor <= w);
  if (!inside) return 0;
  // Enough frames to leave the write position 2K bytes ahead of the cursor. With cursor 3500 and f
  // 3072, (1024+428)/4 = 363 frames, or 1452 bytes. That ends at 1452, which is 2048 bytes past
  // the cursor.
  int n = (K + (cursor - f + B) % B) / ba;
  int s = 0;
  // When the ring holds too few frames, the missing s frames are written as silence.
  if (player->waiting_frames < n) {
    s = n - player->waiting_frames;
    n = player->waiting_frames;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if ((n + s) > 0 && LockSoundBuffer(&player->buffer, w, (n + s) * ba, &p1, &n1, &p2, &n2) == 0) {
    // At the first shortage, the end of real data is recorded with the current cursor, so the
    // check above can see the cursor pass it.
    if (s > 0 && player->end_position < 0) {
      player->end_position = w + n * ba >= B ? w + n * ba - B : w + n * ba;
      player->last_cursor = cursor;
      player->ended = 0;
    }
    // New data after the end was reached clears the end state, so the player counts as playing
    // again.
    if (player->ended != 0 && n > 0) {
      player->ended = 0;
      player->last_cursor = 0;
      player->end_position = -1;
    }
    player->waiting_frames -= n;
    // The ring's bytes go into region 1 and then region 2; silence fills what remains.
    int data_bytes = n * ba;
    int into1 = std::min<int>(data_bytes, static_cast<int>(n1));
    ReadRingBuffer(&player->ring, p1, into1, 0);
    if (data_bytes > into1) ReadRingBuffer(&player->ring, p2, data_bytes - into1, 0);
    int silent1 = static_cast<int>(n1) - into1;
    if (silent1 > 0) SilenceBytes(player, static_cast<uint8_t*>(p1) + into1, silent1);
    int used2 = std::max(0, data_bytes - into1);
    if (p2 != nullptr && static_cast<int>(n2) > used2) SilenceBytes(player, static_cast<uint8_t*>(p2) + used2, static_cast<int>(n2) - used2);
    UnlockSoundBuffer(&player->buffer, p1, n1, p2, n2);
    // Silence advances the write position too. Since (n+s)·ba stays at most 2K ≤ B, one
    // subtraction wraps it.
    player->write_position += (n + s) * ba;
    if (player->write_position >= B) player->write_position -= B;
  }
  return 0;
}

int DeleteSampleDataHandle(int handle, int sub_kind) {
  SoundLockGuard lock;
  SampleDataRecord* record = GetSampleRecord(handle);
  // The handle must be of the given sub-kind, so a sample block cannot be deleted as a player, or
  // the other way round.
  if (record == nullptr || record->sub_kind != sub_kind) return -1;
  if (sub_kind == SAMPLE_KIND_PLAYER) {
    FreeRingBuffer(&record->ring);
    if (record->buffer.valid != 0) ReleaseSoundBuffer(&record->buffer);
    // A non-null prev marks a linked player; a player whose buffer failed was never linked.
    if (record->node.prev != nullptr) RemoveHandleLink(&record->node);
  } else {
    FreeTrackedMemory(record->data);
  }
  FreeTrackedMemory(record);
  RemoveHandleRecord(g_MusicState.samples, HandleIndexOf(handle));
  return 0;
}

namespace {

int DeleteAllOfKind(int sub_kind) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  // Only records of the given sub-kind are deleted; the others stay in the table.
  ForEachHandleRecord(g_MusicState.samples, [sub_kind](int handle, SampleDataRecord* record) {
    if (record->sub_kind == sub_kind) DeleteSampleDataHandle(handle, sub_kind);
  });
  return 0;
}

}  // namespace

int DeleteAllSampleData() { return DeleteAllOfKind(SAMPLE_KIND_DATA); }
int DeleteAllSamplePlayers() { return DeleteAllOfKind(SAMPLE_KIND_PLAYER); }

}  // namespace tervalo
