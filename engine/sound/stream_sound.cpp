// stream_sound.cpp -- stream sounds: the shared buffer claim, preparing, playing, stopping and play time.
#include "engine/sound/sound_state.h"

namespace tervalo {

// A non-stream sound owns buffers[0] outright. A stream uses its owner's buffer, or its own when
// owner is -1, and claim names the sound using it. A different claimant makes the call fail unless
// force is set, which stops that claimant first. Returns -1 when the owner is gone.
int ClaimStreamBuffer(int sound, SoundRecord* record, SoundBufferRecord** buffer, int force) {
  if (record->kind != SOUND_KIND_STREAM) {
    *buffer = &record->buffers[0];
    return 0;
  }
  SoundRecord* holder = record;
  if (record->owner != -1) {
    holder = GetSoundRecord(record->owner);
    if (holder == nullptr) return -1;
  }
  *buffer = &holder->buffers[0];
  if (holder->claim != -1 && holder->claim != sound) {
    if (!force) return -1;
    StopStreamSound(holder->claim);
  }
  holder->claim = sound;
  return 0;
}

// Leaves the write position alone. Clearing active lets the next PrepareStreamSound reopen the
// stream.
void ResetStreamToStart(SoundRecord* record) {
  record->entry_position = 0;
  record->played_bytes = 0;
  record->loop_point_pending = 0;
  record->loop_counter = 0;
  record->current_entry = 0;
  record->active = 0;
}

// Acts only on an inactive stream that is not playing and wins the ring. Marking the write
// position as not started makes the refill do a first fill from offset 0.
int PrepareStreamSound(int sound) {
  SoundLockGuard lock;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  SoundBufferRecord* buffer = nullptr;
  if (record->kind == SOUND_KIND_STREAM && IsStreamSoundPlaying(sound) != 1 && ClaimStreamBuffer(sound, record, &buffer, 0) == 0 &&
      !record->active) {
    SetSoundBufferPosition(0, buffer);
    record->write_position = STREAM_NOT_STARTED;
    record->valid_start = -1;
    record->last_cursor = 0;
    record->ending = 0;
    StreamEntryRecord* entry = &record->entries[record->current_entry];
    // entry_position is in bytes and the decoder is positioned in blocks, so a stream stopped
    // mid-entry resumes there.
    SetDecoderPosition(&entry->decoder, record->entry_position / record->format.nBlockAlign);
    record->active = 1;
    RefillStreamSound(sound);
  }
  return 0;
}

// Returns 0 when another sound holds the ring and -1 for an unknown handle.
int IsStreamSoundPlaying(int sound) {
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  SoundRecord* holder = record->owner != -1 ? GetSoundRecord(record->owner) : record;
  if (holder == nullptr || (holder->claim != -1 && holder->claim != sound)) return 0;
  uint32_t status = 0;
  if (GetSoundBufferStatus(&holder->buffers[0], &status) != 0) return 0;
  return (status & platform::DSBSTATUS_PLAYING) ? 1 : 0;
}

int StartStreamPlayback(int sound, SoundBufferRecord** buffer, SoundRecord* record, int play_mode, int restart) {
  ClaimStreamBuffer(sound, record, buffer, 1);
  if (restart == 0 && IsStreamSoundPlaying(sound) == 1) return 1;
  StopStreamSound(sound);
  // After the stream has ended once, a play whose mode bit 2 differs from the last play starts
  // again from the beginning.
  if (((play_mode ^ record->last_play_mode) & 2) != 0 && record->ended_once) {
    record->ended_once = 0;
    ResetStreamToStart(record);
  }
  if (restart == 1) {
    record->ended_once = 0;
    if (record->played_bytes != 0) ResetStreamToStart(record);
  }
  record->last_play_mode = play_mode;
  PrepareStreamSound(sound);
  if (record->buffers[0].valid) ApplySoundPlaySettings(record, &record->buffers[0]);
  return 0;
}

int PlayStreamSound(int sound, int play_mode, int restart) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  {
    SoundLockGuard lock;  // left before the wait, so the feeder can keep the ring filled
    SoundRecord* record = GetSoundRecord(sound);
    SoundBufferRecord* buffer = nullptr;
    if (record == nullptr || StartStreamPlayback(sound, &buffer, record, play_mode, restart) != 0) return -1;
    PlaySoundBuffer(buffer, 1);  // the ring always loops; the data decides when the sound ends
  }
  if (play_mode == PLAY_MODE_WAIT) WaitForSoundEnd(sound);
  return 0;
}

// Play time is brought up to date before stopping, so a later prepare resumes from the right
// place. Releasing the owner's claim frees the shared ring; active stays set.
int StopStreamSound(int sound) {
  SoundLockGuard lock;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  UpdateStreamPlayPosition(sound, -1);
  SoundBufferRecord* buffer = nullptr;
  if (ClaimStreamBuffer(sound, record, &buffer, 0) == 0) {
    if (record->owner != -1) {
      SoundRecord* owner = GetSoundRecord(record->owner);
      if (owner != nullptr) owner->claim = -1;
    }
    uint32_t status = 0;
    if (GetSoundBufferStatus(buffer, &status) != 0) return -1;
    if (status & platform::DSBSTATUS_PLAYING) StopSoundBuffer(buffer);
  }
  return 0;
}

int GetStreamPlayTime(int sound) {
  int time = 0;
  {
    SoundLockGuard lock;
    SoundRecord* record = GetSoundRecord(sound);
    if (record == nullptr) return -1;
    UpdateStreamPlayPosition(sound, -1);
    // played_bytes is converted to blocks and then to milliseconds at the sample rate, and the
    // result is kept within the handle's length.
    time = ScaleToMilliseconds(record->played_bytes / record->format.nBlockAlign,
                               static_cast<int>(record->format.nSamplesPerSec));
  }
  int length = GetSoundHandleLength(sound);
  return time > length ? length : time;
}

}  // namespace tervalo
