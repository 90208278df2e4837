// stream_refill.cpp -- keeping a stream sound's ring buffer ahead of its play cursor, and the feeder thread.
#include "engine/core/log.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_state.h"
#include "platform/kernel/clock.h"

namespace tervalo {

namespace {

// Result of AdvanceStreamEntry when the round must wait for the cursor to pass a pending loop point.
constexpr int ADVANCE_WAIT = 1;

// The lead of the written data over the play cursor is measured in 1/512 s; a refill tops it up to 192 units
// (3/8 s), and a lead at or beyond that writes one chunk.
constexpr int LEAD_UNITS_SHIFT = 9;
constexpr uint32_t WANTED_LEAD_UNITS = 192;

// A record whose owner is not -1 plays through its owner's ring, so the ring size is read from the
// owner; otherwise the record holds its own ring.
SoundRecord* BufferHolder(SoundRecord* record) {
  return record->owner != -1 ? GetSoundRecord(record->owner) : record;
}

// Gives the ring offset just past the last byte written through the cursor. While the first locked
// region still has room, writing is in it, counted from start_offset. Once it is full, writing
// continues in the second region, which a DirectSound lock places at the ring's start, so the
// offset is simply the count written there.
int WritePoint(const LockedRegionCursor* cursor) {
  if (cursor->left1 > 0) return cursor->start_offset + cursor->written1;
  return cursor->written2;
}

// One eighth of a second, rounded down to whole blocks. Example: 176400 bytes/s with 4-byte blocks
// gives 22050 / 4 = 5512 blocks, so 22048 bytes.
uint32_t ChunkBytes(const WAVEFORMATEX& f) { return f.nBlockAlign * ((f.nAvgBytesPerSec >> 3) / f.nBlockAlign); }
// Three quarters of a second (192/256), rounded down to whole blocks. Example: 176400 * 192 >> 8 =
// 132300, which is already 33075 whole 4-byte blocks.
uint32_t FirstFillBytes(const WAVEFORMATEX& f) {
  return f.nBlockAlign * (((f.nAvgBytesPerSec * 192u) >> 8) / f.nBlockAlign);
}
// The same three quarters of a second, rounded up to whole blocks, so valid_start always trails
// the write position by at least that span. The product nAvgBytesPerSec * 192 is taken in 32 bits.
uint32_t LeadBytes(const WAVEFORMATEX& f) {
  uint32_t quarter_three = (f.nAvgBytesPerSec * 192u) >> 8;
  return f.nBlockAlign * ((quarter_three + f.nBlockAlign - 1) / f.nBlockAlign);
}

// Valid region: from the valid start up to and including the write position, wrapping when needed.
bool InValidRegion(const SoundRecord* record, int cursor) {
  // Example: ring 1000, valid_start 900, write position 100. The region wraps, so cursors 950 and
  // 50 are inside it and 500 is not.
  if (record->write_position >= record->valid_start) {
    return cursor >= record->valid_start && cursor <= record->write_position;
  }
  return cursor >= record->valid_start || cursor <= record->write_position;
}

// The position wraps only once, so bytes must not exceed the ring. Example: ring 1000, write
// position 950, 100 bytes gives 50; with a 300-byte lead, valid_start becomes -250 + 1000 = 750.
void AdvanceWritePosition(SoundRecord* record, int bytes, int ring_bytes) {
  record->write_position += bytes;
  if (record->write_position >= ring_bytes) record->write_position -= ring_bytes;
  record->valid_start = record->write_position - static_cast<int>(LeadBytes(record->format));
  if (record->valid_start < 0) record->valid_start += ring_bytes;
}

}  // namespace

// Decodes up to `bytes` into the first locked region, then the second, advancing written and left
// so WritePoint and later calls see where writing stopped. It stops when both regions are full or
// the decoder yields nothing; a short return tells the caller that the entry ran dry.
int FillFromStreamEntry(LockedRegionCursor* cursor, SoundDecoderRecord* decoder, int bytes) {
  int delivered = 0;
  while (bytes > 0) {
    uint8_t* target = nullptr;
    int room = 0;
    if (cursor->left1 > 0) {
      target = cursor->region1 + cursor->written1;
      room = cursor->left1;
    } else if (cursor->left2 > 0) {
      target = cursor->region2 + cursor->written2;
      room = cursor->left2;
    } else {
      break;
    }
    int want = bytes < room ? bytes : room;
    int got = DecodeSoundData(decoder, target, want);
    if (got <= 0) break;
    if (cursor->left1 > 0) {
      cursor->written1 += got;
      cursor->left1 -= got;
    } else {
      cursor->written2 += got;
      cursor->left2 -= got;
    }
    bytes -= got;
    delivered += got;
  }
  return delivered;
}

// Called when the current entry decoded nothing. Returns 0 to keep filling, ADVANCE_WAIT to end
// this round, and -1 once the stream has reached its end.
int AdvanceStreamEntry(SoundRecord* record, LockedRegionCursor* cursor, int play_cursor) {
  int align = record->format.nBlockAlign;
  StreamEntryRecord* entry = &record->entries[record->current_entry];
  record->loop_counter += 1;
  if (entry->loop_count == -1) {
    // A second loop jump would overwrite loop_point_offset before the cursor passed the first one,
    // and UpdateStreamPlayPosition would miss that reset, so the round waits.
    if (record->loop_point_pending) return ADVANCE_WAIT;
    record->loop_start_bytes = align * entry->loop_start;
    record->entry_position = record->loop_start_bytes;
    record->loop_point_pending = 1;
    // The jump is recorded where the looped data begins in the ring; when the cursor reaches it,
    // played_bytes restarts at loop_start_bytes.
    record->loop_point_offset = WritePoint(cursor);
    SetDecoderPosition(&entry->decoder, entry->loop_start);
    return 0;
  }
  // Example: loop_count 2 plays the entry three times. Counters 1 and 2 rewind it, and counter 3
  // moves on to the next entry.
  if (record->loop_counter <= entry->loop_count) {
    record->entry_position = 0;
    SetDecoderPosition(&entry->decoder, 0);
    return 0;
  }
  bool last = record->current_entry == record->entry_count - 1;
  // Wrapping back to entry 0 sets a new loop point, so in repeat mode the round first waits for
  // the pending one to be passed.
  if (last && record->last_play_mode == PLAY_MODE_REPEAT && record->loop_point_pending) return ADVANCE_WAIT;
  record->loop_counter = 0;
  record->current_entry += 1;
  if (record->current_entry < record->entry_count) {
    record->entry_position = 0;
    SetDecoderPosition(&record->entries[record->current_entry].decoder, 0);
    return 0;
  }
  record->ended_once = 1;
  if (record->last_play_mode == PLAY_MODE_REPEAT) {
    record->current_entry = 0;
    record->loop_start_bytes = 0;
    record->loop_point_pending = 1;
    record->loop_point_offset = WritePoint(cursor);
    record->entry_position = 0;
    SetDecoderPosition(&record->entries[0].decoder, 0);
    return 0;
  }
  record->current_entry = record->entry_count - 1;  // stays on a real entry until the reset
  record->ending = 1;
  // end_offset and cursor_at_end let RefillEndingStream tell when the end is heard. The chunk of
  // silence keeps the cursor away from old ring data until then.
  record->end_offset = WritePoint(cursor);
  record->cursor_at_end = play_cursor;
  FillSoundSilence(record, cursor, static_cast<int>(ChunkBytes(record->format)));
  return -1;
}

// Adds to played_bytes the distance the cursor moved since last_cursor; a cursor of -1 reads the
// buffer's own cursor. Returns -1 for a missing, non-stream or inactive sound, or when another
// sound holds the shared ring.
int UpdateStreamPlayPosition(int sound, int cursor) {
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr || record->kind != SOUND_KIND_STREAM || !record->active) return -1;
  SoundBufferRecord* buffer = nullptr;
  if (ClaimStreamBuffer(sound, record, &buffer, 0) != 0) return -1;
  if (cursor == -1) {
    uint32_t read = 0;
    if (GetSoundBufferCursor(buffer, &read) != 0) return -1;
    cursor = static_cast<int>(read);
  }
  int last = record->last_cursor;
  if (cursor == last) return 0;
  int ring = BufferHolder(record)->stream_buffer_bytes;
  if (record->loop_point_pending) {
    int point = record->loop_point_offset;
    bool passed = false;
    int distance = 0;
    // Three cases. Without a wrap, the point is crossed when last < point <= cursor. After a wrap,
    // it is crossed either before the wrap (point > last) or after it (point < cursor). Example:
    // ring 1000, last 900, cursor 100, point 950 gives a distance of 1000 - 950 + 100 = 150.
    if (last < cursor) {
      passed = last < point && point <= cursor;
      distance = cursor - point;
    } else if (point > last) {
      passed = true;
      distance = ring - point + cursor;
    } else if (point < cursor) {
      passed = true;
      distance = cursor - point;
    }
    if (passed) {
      // Play time restarts at the loop start plus whatever was played past the point.
      record->played_bytes = distance + record->loop_start_bytes;
      record->loop_point_pending = 0;
      record->last_cursor = cursor;
      return 0;
    }
  }
  // Example: ring 1000, last 900, cursor 100 adds 200 bytes.
  record->played_bytes += last < cursor ? cursor - last : ring - last + cursor;
  record->last_cursor = cursor;
  return 0;
}

namespace {

// A stream that has ended plays out the silence after its end, then stops and rewinds.
int RefillEndingStream(SoundRecord* record, SoundBufferRecord* buffer, int chunk, int ring) {
  uint32_t read_cursor = 0;
  GetSoundBufferCursor(buffer, &read_cursor);
  int play_cursor = static_cast<int>(read_cursor);
  // Distances taken modulo the ring, so an end that lies at the wrap is met on time.
  int remaining = ((record->end_offset - record->cursor_at_end) % ring + ring) % ring;
  int travelled = ((play_cursor - record->cursor_at_end) % ring + ring) % ring;
  // Example: ring 1000, cursor_at_end 900, end_offset 100 leave 200 bytes to go; a cursor at 50
  // has travelled 150, so the ring keeps playing. Once the end is reached, ResetStreamToStart also
  // clears active.
  if (travelled >= remaining) {
    StopSoundBuffer(buffer);
    record->ending = 0;
    ResetStreamToStart(record);
    return 0;
  }
  // A cursor outside the valid region means writing fell behind, so nothing is written.
  if (!InValidRegion(record, play_cursor)) return -1;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (LockSoundBuffer(buffer, record->write_position, chunk, &p1, &n1, &p2, &n2) == 0) {
    LockedRegionCursor silence{record->write_position, static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p2),
                               static_cast<int32_t>(n1), static_cast<int32_t>(n2), 0, 0,
                               static_cast<int32_t>(n1), static_cast<int32_t>(n2)};
    FillSoundSilence(record, &silence, chunk);
    UnlockSoundBuffer(buffer, p1, n1, p2, n2);
    AdvanceWritePosition(record, chunk, ring);
  }
  return 0;
}

}  // namespace

// Runs under the sound lock. A stopped stream that has not started gets its first three quarters
// of a second at offset 0. A playing stream is topped up to its wanted lead, or gets one chunk if
// it is already there. Returns -1 when the cursor has left the valid region, otherwise 0.
int RefillStreamSound(int sound) {
  SoundLockGuard lock;
  SoundRecord* record = GetSoundRecord(sound);
  SoundBufferRecord* buffer = nullptr;
  if (record == nullptr) return -1;
  if (record->kind != SOUND_KIND_STREAM || !record->active || ClaimStreamBuffer(sound, record, &buffer, 0) != 0) {
    return 0;
  }
  UpdateStreamPlayPosition(sound, -1);
  const WAVEFORMATEX& f = record->format;
  int ring = BufferHolder(record)->stream_buffer_bytes;
  int chunk = static_cast<int>(ChunkBytes(f));
  uint32_t status = 0;
  GetSoundBufferStatus(buffer, &status);
  bool playing = (status & platform::DSBSTATUS_PLAYING) != 0;
  uint32_t read_cursor = 0;
  int play_cursor = 0;
  int offset = 0;
  int amount = 0;
  bool first_fill = false;

  if (record->ending) return RefillEndingStream(record, buffer, chunk, ring);

  if (!playing) {
    // Stopped after it has started: there is nothing to do until it plays again.
    if (record->write_position != STREAM_NOT_STARTED) return 0;
    first_fill = true;
    amount = static_cast<int>(FirstFillBytes(f));
  } else {
    GetSoundBufferCursor(buffer, &read_cursor);
    play_cursor = static_cast<int>(read_cursor);
    if (record->write_position == STREAM_NOT_STARTED || !InValidRegion(record, play_cursor)) return -1;
    uint32_t write = static_cast<uint32_t>(record->write_position);
    uint32_t at = static_cast<uint32_t>(play_cursor);
    // When the region wraps, the write position and cursor are unwrapped onto one line. Example:
    // ring 1000, write position 100, valid_start 800, cursor 900 gives write 1100 and a lead of
    // 200.
    if (record->write_position < record->valid_start) {
      write += static_cast<uint32_t>(ring);
      if (play_cursor < record->write_position) at += static_cast<uint32_t>(ring);
    }
    uint32_t lead = ((write - at) << LEAD_UNITS_SHIFT) / f.nAvgBytesPerSec;
    if (lead >= WANTED_LEAD_UNITS) {
      amount = chunk;
    } else {
      // Example: a lead of 96 units at 176400 bytes/s gives (96 * 176400) >> 9 = 33075, rounded to
      // 33072 with 4-byte blocks.
      amount = f.nBlockAlign *
               static_cast<int>((((WANTED_LEAD_UNITS - lead) * f.nAvgBytesPerSec) >> LEAD_UNITS_SHIFT) / f.nBlockAlign);
    }
    offset = record->write_position;
  }
  // Rounding can leave less than one block, and then nothing is written.
  if (amount <= 0) return 0;

  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (LockSoundBuffer(buffer, offset, amount, &p1, &n1, &p2, &n2) != 0) return 0;
  LockedRegionCursor cursor{offset, static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p2), static_cast<int32_t>(n1),
                            static_cast<int32_t>(n2), 0, 0, static_cast<int32_t>(n1), static_cast<int32_t>(n2)};
  int remaining = amount;
  bool go_on = true;
  // A short fill leaves the entry dry, so the next pass decodes nothing and moves on through
  // AdvanceStreamEntry. A wait or the stream's end stops the round, but what was written still
  // counts.
  while (go_on && remaining > 0 && !record->ending) {
    go_on = false;
    StreamEntryRecord* entry = &record->entries[record->current_entry];
    int got = FillFromStreamEntry(&cursor, &entry->decoder, remaining);
    if (got > 0) {
      remaining -= got;
      record->entry_position += got;
      go_on = remaining > 0;  // the entry ran out: the next pass moves on
    } else {
      go_on = AdvanceStreamEntry(record, &cursor, play_cursor) == 0;
    }
  }
  UnlockSoundBuffer(buffer, p1, n1, p2, n2);
  int written = amount - remaining;
  // Writing began at 0, so a cursor at 0 lies within the new valid region.
  if (first_fill) {
    record->write_position = written;
    record->valid_start = 0;
  } else {
    AdvanceWritePosition(record, written, ring);
  }
  return 0;
}

// Roughly every 30 ms, under the sound lock, refills each active stream and feeds the players and
// capture. A stop_word of 1 asks the thread to end, and it answers by storing 2.
void SoundFeederThread() {
  while (g_SoundState.stop_word.load() != 1) {
    // Wait for the lock without missing a stop request: a fatal exit may hold the lock for good.
    bool locked = false;
    while (g_SoundState.stop_word.load() != 1 && !(locked = TryEnterSoundLock())) platform::Sleep(1);
    // Not locked only when a stop was requested.
    if (!locked) break;
    if (g_SoundState.direct_sound != nullptr) {
      for (HandleLink* node = g_SoundState.stream_list.head.next; node != nullptr && node->next != nullptr;
           node = node->next) {
        auto* record = static_cast<SoundRecord*>(node->data);
        if (record->active) RefillStreamSound(node->handle);
      }
      FeedPlayersAndCapture();
    }
    LeaveSoundLock();
    // The sleep is outside the lock, so playback calls are not held up.
    platform::Sleep(30);
  }
  g_SoundState.stop_word.store(2);
}

}  // namespace tervalo
