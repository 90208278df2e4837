// music.cpp -- MIDI music handles played through the MCI sequencer from a temporary file, and their ends.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/music.h"

namespace tervalo {

using namespace platform;

// One state shared by every music handle: a single sequencer device (mci_device), one temporary
// MIDI file, the loop and playing flags, and the current music, which may be a music handle or a
// sound handle as current_is_sound tells.
MusicState g_MusicState;

namespace {

MusicRecord* GetMusicRecord(int music) { return LookupHandle(g_MusicState.music, music); }

// MCI_FROM with a from position of 0 restarts play at the beginning, and MCI_NOTIFY with the main
// window's handle asks for a notification to that window when play ends.
MCIERROR PlayFromStart() {
  MCI_PLAY_PARMS play{reinterpret_cast<uintptr_t>(GetMainHwnd()), 0, 0};
  return mciSendCommandA(g_MusicState.mci_device, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<uintptr_t>(&play));
}

// Clearing the flag makes a second call do nothing, so failure paths can call this whether or not
// a file was made.
void DeleteTempMidi() {
  MusicState& state = g_MusicState;
  if (state.temp_midi_exists == 0) return;
  DeleteFileA(state.temp_midi_path);
  state.temp_midi_exists = 0;
}

// The sequencer plays files: the MIDI data goes to a temporary one.
bool WriteTempMidi(const MusicRecord* record) {
  MusicState& state = g_MusicState;
  DeleteTempMidi();
  KernelFile file = MakeTempFile(state.temp_midi_path);
  if (file == 0) return false;
  state.temp_midi_exists = 1;
  uint32_t written = 0;
  bool ok = WriteFile(file, record->midi_data, static_cast<uint32_t>(record->midi_size), &written) != 0 &&
            written == static_cast<uint32_t>(record->midi_size);
  CloseHandle(file);
  return ok;
}

}  // namespace

// On success the loaded bytes belong to the record; on every failure they are freed here.
int LoadMusicHandle(const char* path) {
  MusicState& state = g_MusicState;
  uint8_t* data = nullptr;
  int size = 0;
  if (LoadWholeFile(path, &data, &size) != 0) return -1;
  // A standard MIDI file starts with its "MThd" chunk of 6 bytes at least.
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
    WriteLogFormat("ＭＩＤＩファイルではありません：%s", path);
    FreeTrackedMemory(data);
    return -1;
  }
  // With no free slot the record stays null, which takes the same freeing path as a failed
  // allocation.
  int slot = FirstFreeSlot(state.music);
  auto* record = slot >= 0
                     ? static_cast<MusicRecord*>(AllocTrackedMemoryZeroed(sizeof(MusicRecord), __FILE__, __LINE__))
                     : nullptr;
  if (record == nullptr) {
    FreeTrackedMemory(data);
    return -1;
  }
  record->check = TakeHandleCheck(state.music);
  record->midi_data = data;
  record->midi_size = size;
  PlaceHandleRecord(state.music, slot, record);
  return HandleOfSlot(state.music, slot);
}

int PlayMusicHandle(int music, int loop) {
  MusicState& state = g_MusicState;
  MusicRecord* record = GetMusicRecord(music);
  if (record == nullptr || g_SoundState.direct_sound == nullptr) return -1;
  // Only a music handle that still exists is stopped here; a current sound handle is left playing.
  if (state.current_music != 0 && state.current_is_sound == 0 && GetMusicRecord(state.current_music) != nullptr)
    StopMusicHandle(state.current_music);
  if (!WriteTempMidi(record)) {
    WriteLogText("ＭＩＤＩ演奏用の一時ファイルを作れませんでした\n");
    DeleteTempMidi();
    return -1;
  }
  MCI_OPEN_PARMSA open{0, 0, "sequencer", state.temp_midi_path, nullptr};
  MCIERROR error = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<uintptr_t>(&open));
  if (error == 0) {
    state.mci_device = open.wDeviceID;
    error = PlayFromStart();
    // If play fails after a successful open, the device is closed so it is not left open.
    if (error != 0) mciSendCommandA(state.mci_device, MCI_CLOSE, 0, 0);
  }
  if (error != 0) {
    WriteLogText(error == MCIERR_SEQ_NOMIDIPRESENT ? "ＭＩＤＩ音源（サウンドフォント）が見つかりませんでした\n"
                                                   : "ＭＩＤＩファイルの演奏に失敗しました\n");
    // Extra detail from the platform's sequencer, logged only when there is some.
    std::string why = platform::TakeSequencerFailureText();
    if (!why.empty()) WriteLogFormat("%s", why.c_str());
    state.mci_device = 0;
    DeleteTempMidi();
    return -1;
  }
  // HandleMciNotify reads this flag to choose between restarting and closing.
  state.mci_loop = loop != 0 ? 1 : 0;
  state.mci_playing = 1;
  record->playing = 1;
  state.current_music = music;
  state.current_is_sound = 0;
  return 0;
}

int PollMusicSegments() {
  // Segments belong to the other playing mode, which nothing selects (sound_mode stays 0).
  return g_SoundState.direct_sound == nullptr ? -1 : 0;
}

// With looping on, play restarts from the start; otherwise an open, playing device is closed. If
// neither flag is set, nothing happens.
int HandleMciNotify() {
  MusicState& state = g_MusicState;
  if (state.mci_loop == 1) {
    PlayFromStart();
    state.mci_playing = 1;
  } else if (state.mci_playing == 1) {
    mciSendCommandA(state.mci_device, MCI_CLOSE, 0, 0);
    state.mci_device = 0;
    state.mci_playing = 0;
  }
  return 0;
}

int GetMusicPlayState(int music) {
  // Returns the one shared playing flag for any valid handle, not a flag of that record.
  return GetMusicRecord(music) != nullptr ? g_MusicState.mci_playing : -1;
}

// This acts on the one shared device whatever handle is given.
int StopMusicHandle(int music) {
  MusicState& state = g_MusicState;
  MusicRecord* record = GetMusicRecord(music);
  if (record == nullptr) return -1;
  // Clearing the loop first makes HandleMciNotify close the device instead of restarting it. The
  // temporary file is deleted only after the close and five rounds of frame events.
  state.mci_loop = 0;
  HandleMciNotify();
  for (int i = 0; i < 5; ++i) ProcessFrameEventsInner();
  DeleteTempMidi();
  record->playing = 0;
  record->started = 0;
  return 0;
}

int DeleteMusicHandle(int music) {
  MusicState& state = g_MusicState;
  MusicRecord* record = GetMusicRecord(music);
  if (record == nullptr) return -1;
  if (record->playing != 0) StopMusicHandle(music);
  if (state.current_music == music && state.current_is_sound == 0) state.current_music = 0;
  // The MIDI bytes are zeroed before they are freed.
  FillBytes(record->midi_data, 0, record->midi_size);
  FreeTrackedMemory(record->midi_data);
  FreeTrackedMemory(record);
  RemoveHandleRecord(state.music, HandleIndexOf(music));
  return 0;
}

int DeleteAllMusicHandles() {
  if (g_SoundState.direct_sound == nullptr) return -1;
  ForEachHandleRecord(g_MusicState.music, [](int music, MusicRecord*) { DeleteMusicHandle(music); });
  return 0;
}

int DeleteCurrentMusic() {
  MusicState& state = g_MusicState;
  if (state.current_music == 0) return 0;
  int current = state.current_music;
  // The current entry may be a sound handle, so the call that stops and deletes it follows
  // current_is_sound.
  if (state.current_is_sound != 0) {
    StopSoundHandle(current);
    DeleteSoundHandle(current);
  } else {
    StopMusicHandle(current);
    DeleteMusicHandle(current);
  }
  state.current_music = 0;
  return 0;
}

}  // namespace tervalo
