// music.h -- MIDI music handles, sample data and sample players, and the capture of the sound output.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/core/ring_buffer.h"
#include "engine/file/full_path.h"
#include "engine/sound/sound_state.h"
#include "platform/kernel/files.h"
#include "platform/mci/mci.h"

namespace tervalo {

inline constexpr int MUSIC_HANDLE_MAX = 256;
inline constexpr int SAMPLE_DATA_MAX = 8192;
inline constexpr int SAMPLE_KIND_DATA = 0;
inline constexpr int SAMPLE_KIND_PLAYER = 1;
// The capture file's format is the output's: 44100 Hz, 2 channels, 16 bits.
inline constexpr int CAPTURE_HEADER_BYTES = 46;
inline constexpr int CAPTURE_BLOCK_ALIGN = 4;

struct MusicRecord {
  int32_t check;
  int32_t playing;
  int32_t started;
  uint8_t* midi_data;
  int32_t midi_size;
  void* segment;  // the other playing mode's object; no mode makes one here
};

struct SampleDataRecord {
  int32_t check;
  int32_t sub_kind;
  WAVEFORMATEX format;
  uint8_t* data;  // sample data
  // Players:
  HandleLink node;
  int32_t waiting_frames;
  RingBuffer ring;
  SoundBufferRecord buffer;
  int32_t buffer_bytes;
  int32_t write_position;
  int32_t end_position;  // -1 none
  int32_t last_cursor;
  int32_t ended;
  int32_t lead_bytes;
  int32_t active;
};

// Kept beside SoundState (the sound table's record), for the three kinds that live here.
struct MusicState {
  HandleTable<MusicRecord, HANDLE_KIND_MUSIC, MUSIC_HANDLE_MAX> music;
  platform::MCIDEVICEID mci_device;
  int32_t mci_loop;
  int32_t mci_playing;
  char temp_midi_path[FULL_PATH_SIZE];
  int32_t temp_midi_exists;
  int32_t current_music;  // 0: none
  int32_t current_is_sound;
  HandleTable<SampleDataRecord, HANDLE_KIND_SAMPLE_DATA, SAMPLE_DATA_MAX> samples;
  HandleLinkList players;
  int32_t capture_active;
  int64_t captured_frames;  // 64 bits: a long capture's size must not wrap
  platform::KernelFile capture_file;
};

extern MusicState g_MusicState;

int PollMusicSegments();
int HandleMciNotify();
int GetMusicPlayState(int music);
int StopMusicHandle(int music);
int DeleteMusicHandle(int music);
int DeleteAllMusicHandles();
int DeleteCurrentMusic();
int DeleteSampleDataHandle(int handle, int sub_kind);
int DeleteAllSampleData();
int DeleteAllSamplePlayers();
int RefillSamplePlayer(SampleDataRecord* player);
int FinishSoundCapture();

// The sound system's steps: tables emptied at its start, everything here ended at its end (after the
// feeder stopped), and the feeder's round (players refilled, captured output written).
void StartMusicAndSamples();
void EndMusicAndSamples();
void FeedPlayersAndCapture();

// Creators of our own, so the machinery can be reached. Each returns -1 (and logs) on failure.
int LoadMusicHandle(const char* path);                 // a MIDI file, kept in memory
int PlayMusicHandle(int music, int loop);              // through the sequencer; 1: restarts at its end
int AddSampleData(const WAVEFORMATEX* format, const void* data, int bytes);
int MakeSamplePlayer(const WAVEFORMATEX* format, int buffer_bytes, int lead_bytes);
int PushSamplePlayerData(int player, const void* data, int bytes);  // whole frames
int StartSamplePlayer(int player);
int StartSoundCapture(const char* path);              // the output from now on, into a WAVE file

}  // namespace tervalo
