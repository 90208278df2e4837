// sound.h -- the sound subsystem's public functions: handles, loading, playing, volume and settings.
#pragma once

namespace tervalo {

// Play modes of PlaySoundHandle; any other value plays once and returns at once.
inline constexpr int PLAY_MODE_WAIT = 0;
inline constexpr int PLAY_MODE_ASYNC = 1;
inline constexpr int PLAY_MODE_REPEAT = 3;

// How sounds loaded next are kept.
inline constexpr int SOUND_STORE_PCM = 0;
inline constexpr int SOUND_STORE_COMPRESSED = 2;
inline constexpr int SOUND_STORE_FILE = 3;

inline constexpr int SOUND_VOLUME_MAX = 255;

int LoadSoundHandleFromFile(const char* path, int buffer_count, int share_handle);
int LoadSoundHandleFromImage(const void* image, int size, int buffer_count, int share_handle);
int PlaySoundHandle(int sound, int play_mode, int restart);
int StopSoundHandle(int sound);
int IsSoundHandlePlaying(int sound);
int SetSoundHandleVolume(int volume, int sound);
int DeleteSoundHandle(int sound, int ignored = 0);
int DeleteAllSoundHandles(int ignored = 0);

int GetSoundHandlePlayTime(int sound);
int GetSoundHandleLength(int sound);
int GetSoundLengthFrames(int sound);

int SetSoundStoreMode(int mode);
int GetSoundStoreMode();
int SetSoundDecoderMask(int mask);
int GetSoundDecoderMask();

}  // namespace tervalo
