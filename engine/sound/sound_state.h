// sound_state.h -- the sound subsystem's shared state, its records and its internal functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/core/frame_events.h"
#include "engine/core/handle_table.h"
#include "engine/core/ring_buffer.h"
#include "engine/core/startup.h"
#include "engine/file/file_table.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_decoder.h"
#include "platform/audio/direct_sound.h"

namespace tervalo {

// Capacity of the sound handle table; AddSoundData reuses a requested handle only when its slot
// index is below this.
inline constexpr int SOUND_HANDLE_MAX = 32768;
// Length of every record's buffers array; buffer_count and current_buffer index into it.
inline constexpr int SOUND_BUFFER_MAX = 10;
// Length of a record's entries array; AddSreamSound refuses a further entry once entry_count
// reaches it.
inline constexpr int STREAM_ENTRY_MAX = 3;
inline constexpr int STREAM_NOT_STARTED = -800;
// A sound record's kind: all its samples in one buffer, or streamed through a ring from its entries.
inline constexpr int SOUND_KIND_NORMAL = 0;
inline constexpr int SOUND_KIND_STREAM = 1;
inline constexpr int SOUND_STREAM_THRESHOLD = 180;  // seconds

inline constexpr uint32_t SOUND_BUFFER_FLAGS_FIRST = 0x80E0;
inline constexpr uint32_t SOUND_BUFFER_FLAGS_SECOND = 0xC0;
inline constexpr uint32_t SOUND_BUFFER_FLAGS_STREAM = 0x180E0;

// One playable device buffer and the settings kept with it; valid is tested before a buffer is
// released on delete or its cursor is read for play time.
struct SoundBufferRecord {
  int32_t valid;
  platform::DirectSoundBuffer* buffer;
  // The in-memory back end (software back-end setting); no operation turns it on.
  uint8_t* sample_memory;
  int32_t playing;
  int32_t position;
  int32_t loop;
  int32_t pan;
  int32_t volume;
  int32_t frequency;
  int32_t length;
  WAVEFORMATEX format;
};

// One data source of a stream sound, filled by AddSreamSound: its loop count is the caller's value
// cut to the low byte, and end_frame starts at -1.
struct StreamEntryRecord {
  int8_t loop_count;  // 0 once; -1 endless
  int32_t source_kind;  // SOUND_STORE_PCM image, SOUND_STORE_COMPRESSED data in memory, SOUND_STORE_FILE stream
  // The entry's own copy of the source for memory-held kinds, either read whole or rebuilt as a
  // PCM wave image; it is null for file entries and freed by CloseEntry.
  uint8_t* data;
  int32_t data_size;
  // A memory reader over data; a file entry leaves it zeroed, its stream being held inside the
  // decoder instead.
  StreamReader reader;
  int32_t loop_start;
  int32_t end_frame;
  SoundDecoderRecord decoder;
};

// One sound handle's record, allocated zeroed by AddSoundData with owner and claim at -1. A normal
// sound plays from buffers[0..buffer_count) and may share its pcm block with others through
// reference_counter. A stream sound reads its entries and either owns buffers[0] or plays through
// the buffer of the stream named by owner.
struct SoundRecord {
  // The handle's check value, fresh from the table or copied from a reused handle.
  int32_t check;
  SoundBufferRecord buffers[SOUND_BUFFER_MAX];
  WAVEFORMATEX format;
  int32_t kind;  // SOUND_KIND_NORMAL or SOUND_KIND_STREAM
  int32_t last_play_mode;
  // Handle of the stream sound whose buffer this one shares, or -1 while it has its own.
  int32_t owner;
  // How many stream sounds share this one's buffer; while it is nonzero, deleting this record only
  // sets delete_pending, and the last sharer to go deletes it.
  int32_t user_count;
  int32_t claim;
  int32_t delete_pending;
  // Size of an owned stream buffer: about one second of audio rounded up to whole blocks.
  int32_t stream_buffer_bytes;
  int32_t write_position;
  int32_t valid_start;
  StreamEntryRecord entries[STREAM_ENTRY_MAX];
  // Set for an entry added through the file or memory loaders; for a file entry it makes
  // CloseEntry close the stream its decoder reads.
  uint8_t entry_owns_stream[STREAM_ENTRY_MAX];
  int32_t entry_count;
  int32_t current_entry;
  int32_t loop_counter;
  int32_t entry_position;
  // Sum of the decoder output frames of all entries, clamped to the int32 maximum.
  int32_t total_frames;
  int32_t played_bytes;
  int32_t last_cursor;
  uint8_t active;
  uint8_t ending;
  uint8_t loop_point_pending;
  uint8_t ended_once;
  int32_t loop_start_bytes;
  int32_t end_offset;
  int32_t cursor_at_end;
  int32_t loop_point_offset;
  // Links a sharing stream into stream_list; on delete a non-null prev is taken to mean the node
  // is linked.
  HandleLink list_node;
  int32_t pcm_bytes;
  uint8_t* pcm;
  // Shared count of the normal sounds using pcm; the sound that drops it to zero frees both
  // blocks.
  int32_t* reference_counter;
  int32_t buffer_count;
  int32_t current_buffer;
  // The value last computed by SetSoundHandleVolume, in hundredths of a decibel, -10000 for
  // silence.
  int32_t volume;
  int32_t pan;
  int32_t frequency;
  uint8_t one_shot_volume_flag, one_shot_pan_flag, one_shot_frequency_flag;
  int32_t one_shot_volume, one_shot_pan, one_shot_frequency;
};

// Write position within the one or two regions a buffer lock returns: written counts the bytes put
// into each region, left the room still free, and region1 is filled before region2.
struct LockedRegionCursor {
  int32_t start_offset;
  uint8_t* region1;
  uint8_t* region2;
  int32_t region1_size;
  int32_t region2_size;
  int32_t written1;
  int32_t written2;
  int32_t left1;
  int32_t left2;
};

struct SoundState {
  platform::DirectSound* direct_sound;  // set exactly while sound is started
  platform::DirectSoundBuffer* primary_buffer;
  platform::DirectSoundBuffer* silent_buffer;
  int32_t sound_mode;  // 0; nothing selects the other mode
  HandleTable<SoundRecord, HANDLE_KIND_SOUND, SOUND_HANDLE_MAX> sounds;
  HandleLinkList stream_list;
  // Nonzero asks for software-located primary and silent buffers.
  int32_t software_buffers;
  int32_t software_back_end;
  int32_t store_mode;
  int32_t decoder_mask;
  int32_t ogg_bytes_per_sample;
  int32_t movie_audio;
  // Created by StartSoundSystem, then joined and deleted by EndSoundSystem in the starting
  // process.
  std::thread* feeder_thread;
  int32_t owner_process;  // the process that started sound: a forked copy has none of its threads
  std::atomic<int32_t> stop_word;  // 1 stop requested, 2 the thread has answered
};

// Defined once in sound_table.cpp.
extern SoundState g_SoundState;

// The re-entrant sound lock; it lives for the whole process.
void EnterSoundLock();
void LeaveSoundLock();
// Returns false without waiting when another thread holds the lock; the holding thread itself
// succeeds again.
bool TryEnterSoundLock();

// Holds the sound lock for one scope, so that every way out of it leaves the lock.
class SoundLockGuard {
 public:
  // A guard must be destroyed on the thread that built it, since the lock is a thread-owned mutex.
  SoundLockGuard() { EnterSoundLock(); }
  ~SoundLockGuard() { LeaveSoundLock(); }
  SoundLockGuard(const SoundLockGuard&) = delete;
  SoundLockGuard& operator=(const SoundLockGuard&) = delete;
};

// Sound handles and the table.
SoundRecord* GetSoundRecord(int sound);  // null for an invalid handle
int AddSoundData(int handle);
// Returns a*1000/b through a 128-bit intermediate, and 0 when b is zero; it turns frame counts
// into milliseconds at a sample rate.
int ScaleToMilliseconds(int a, int b);
// Writes up to bytes of silence at the cursor, spilling from the first region into the second.
void FillSoundSilence(const SoundRecord* record, LockedRegionCursor* cursor, int bytes);

// Buffers.
int CreateSoundBuffers(int source, const WAVEFORMATEX* format, int bytes, int stream, int count, int sound);
int CreateSoundBufferRecord(SoundBufferRecord* record, const platform::DSBUFFERDESC* desc);
int DuplicateSoundBufferRecord(SoundBufferRecord* record, SoundBufferRecord* source);
int ReleaseSoundBuffer(SoundBufferRecord* record);
int PlaySoundBuffer(SoundBufferRecord* record, int loop);
int StopSoundBuffer(SoundBufferRecord* record);
int GetSoundBufferStatus(SoundBufferRecord* record, uint32_t* status);
int LockSoundBuffer(SoundBufferRecord* record, int offset, int bytes, void** region1, uint32_t* size1,
                    void** region2, uint32_t* size2);
int UnlockSoundBuffer(SoundBufferRecord* record, void* region1, uint32_t size1, void* region2, uint32_t size2);
int SetSoundBufferVolume(SoundBufferRecord* record, int volume);
int SetSoundBufferPan(SoundBufferRecord* record, int pan);
int SetSoundBufferFrequency(SoundBufferRecord* record, int frequency);
int SetSoundBufferPosition(int offset, SoundBufferRecord* record);
int GetSoundBufferCursor(SoundBufferRecord* record, uint32_t* cursor);
int SoundDeviceEnumCallback(void* guid, const char* description, const char* module, void* context);

// Loading and playing.
int LoadSoundHandleFromFileCore(const char* path, int buffer_count, int share_handle);
int LoadWholeFile(const char* path, uint8_t** block, int* size);
int PrepareNextSoundBuffer(SoundRecord* record, int restart);
void ApplySoundPlaySettings(SoundRecord* record, SoundBufferRecord* buffer);
void WaitForSoundEnd(int sound);

// Stream sounds.
int AddSreamSound(const StreamReader* reader, int loop_count, int sound, int source_kind, int* consumed, int share_handle);
int AddStreamDataFromFile(const char* path, int loop_count, int sound, int source_kind, int share_handle);
int AddStreamDataFromMemory(const void* image, int size, int loop_count, int sound, int source_kind, int share_handle);
// Reads a stream from its start into one new tracked block.
int ReadWholeStream(const StreamReader* reader, uint8_t** block, int* size);
// Builds a RIFF wave image in a new tracked block from a format and raw samples.
int BuildWaveImage(uint8_t** image, int* size, const WAVEFORMATEX* format, int format_size, const void* data, int data_size);
int ClaimStreamBuffer(int sound, SoundRecord* record, SoundBufferRecord** buffer, int force);
int PrepareStreamSound(int sound);
int StartStreamPlayback(int sound, SoundBufferRecord** buffer, SoundRecord* record, int play_mode, int restart);
int PlayStreamSound(int sound, int play_mode, int restart);
int StopStreamSound(int sound);
int IsStreamSoundPlaying(int sound);
int GetStreamPlayTime(int sound);
int UpdateStreamPlayPosition(int sound, int cursor);
int RefillStreamSound(int sound);
int FillFromStreamEntry(LockedRegionCursor* cursor, SoundDecoderRecord* decoder, int bytes);
int AdvanceStreamEntry(SoundRecord* record, LockedRegionCursor* cursor, int play_cursor);
void ResetStreamToStart(SoundRecord* record);
void SoundFeederThread();

}  // namespace tervalo
