// sound_system.cpp -- bringing the sound device up at engine start and down at engine end.
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/sound_system.h"
#include "platform/kernel/clock.h"

namespace tervalo {

using namespace platform;

namespace {

// "OK" when the capability bit is set, "NO" otherwise, for the device report.
const char* OkNo(uint32_t flags, uint32_t flag) { return (flags & flag) ? "OK" : "NO"; }

// Logs the device's capabilities and the list of drivers, indented one level; needs direct_sound
// already set.
void WriteDeviceReport() {
  IncreaseLogIndent();
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  g_SoundState.direct_sound->GetCaps(&caps);
  WriteLogText("DirectSound デバイスを列挙します\n");
  IncreaseLogIndent();
  // The callback returns 1 for each device, so every driver is listed.
  DirectSoundEnumerateA(&SoundDeviceEnumCallback, nullptr);
  DecreaseLogIndent();
  WriteLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                 caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
  WriteLogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                 caps.dwFreeHwMemBytes / 1024.0);
  WriteLogText("利用可能サンプリング精度\n");
  WriteLogFormat(" プライマリ １６bit = %s  ８bit = %s ", OkNo(caps.dwFlags, DSCAPS_PRIMARY16BIT),
                 OkNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
  WriteLogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", OkNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                 OkNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
  WriteLogText("利用可能チャンネル\n");
  WriteLogFormat(" プライマリ MONO = %s  STEREO = %s ", OkNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
                 OkNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
  WriteLogFormat(" セカンダリ MONO = %s  STEREO = %s \n", OkNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
                 OkNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
  DecreaseLogIndent();
}

// Creates a small looping buffer of zeros and starts it; it plays until EndSoundSystem stops and
// releases it. Any failure only logs and leaves silent_buffer null, which EndSoundSystem checks.
void MakeSilentBuffer() {
  // 16-bit stereo at 44100 Hz: a block of 2 channels times 2 bytes is 4, so 176400 bytes per
  // second.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  DSBUFFERDESC desc{36, DSBCAPS_GLOBALFOCUS | (g_SoundState.software_buffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC),
                    400, 0, &format};
  DirectSoundBuffer* buffer = nullptr;
  if (g_SoundState.direct_sound->CreateSoundBuffer(&desc, &buffer, nullptr) != 0) {
    WriteLogText("無音バッファの作成に失敗しました");
    return;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A lock can return two regions, and both are zeroed before Unlock.
  if (buffer->Lock(0, 400, &p1, &n1, &p2, &n2, 0) != 0) {
    WriteLogText("無音バッファのロックに失敗しました");
    buffer->Release();
    return;
  }
  FillBytes(p1, 0, n1);
  if (p2 != nullptr) FillBytes(p2, 0, n2);
  buffer->Unlock(p1, n1, p2, n2);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  g_SoundState.silent_buffer = buffer;
}

// Clearing the pointer marks sound as not started, so StartSoundSystem may run again and the
// handle functions return -1.
void ReleaseDevice() {
  g_SoundState.direct_sound->Release();
  g_SoundState.direct_sound = nullptr;
}

}  // namespace

int SoundDeviceEnumCallback(void* /*guid*/, const char* description, const char* module, void* /*context*/) {
  WriteLogFormat("モジュール名:%15s  ドライバ記述:%s ", module, description);
  return 1;
}

// Returns -1 when sound is already started or any device step fails; from the device's creation
// on, each failure releases it, so direct_sound is null again.
int StartSoundSystem() {
  if (g_SoundState.direct_sound != nullptr) return -1;
  g_SoundState.sound_mode = 0;
  WriteLogText("DirectSound の初期化を行います\n");
  WriteLogText("DirectSound インターフェースの取得を行います....  ");
  DirectSound* device = nullptr;
  // Creation counts as failed on a nonzero result or on a null device.
  if (DirectSoundCreate(&device, true) != 0 || device == nullptr) {
    WriteLogText("DirectSoundインターフェースの作成に失敗しました\n");
    return -1;
  }
  g_SoundState.direct_sound = device;
  WriteLogText("成功\n");
  WriteLogText("引き続きインターフェースの初期化処理...  ");
  if (device->Initialize(nullptr) < 0) {
    WriteLogText("初期化に失敗しました\n");
    ReleaseDevice();
    return -1;
  }
  WriteLogText("成功\n");
  if (device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY) != 0) {
    WriteLogText("DirectSoundの協調レベルの設定に失敗しました\n");
    ReleaseDevice();
    return -1;
  }
  DSBUFFERDESC primary{36, DSBCAPS_PRIMARYBUFFER | (g_SoundState.software_buffers ? DSBCAPS_LOCSOFTWARE : 0u), 0, 0,
                       nullptr};
  if (device->CreateSoundBuffer(&primary, &g_SoundState.primary_buffer, nullptr) != 0) {
    WriteLogText("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    ReleaseDevice();
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  device->GetCaps(&caps);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  // The primary format comes from the caps: stereo and 16-bit when offered, with the rate capped
  // at 44100. Example: stereo, 16-bit and a maximum of 48000 give 44100 Hz, block 4 and 176400
  // bytes per second; mono 8-bit gives block 1.
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate >= 44100 ? 44100 : caps.dwMaxSecondarySampleRate;
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  // A refused format is only logged; start-up goes on with whatever format the primary has.
  if (g_SoundState.primary_buffer->SetFormat(&format) != 0) {
    WriteLogText("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  }
  MakeSilentBuffer();
  g_SoundState.store_mode = SOUND_STORE_PCM;
  g_SoundState.ogg_bytes_per_sample = 2;
  InitHandleLinkList(&g_SoundState.stream_list.head, &g_SoundState.stream_list.tail);
  WriteDeviceReport();
  // Runs after direct_sound is set, since DeleteAllSoundHandles returns -1 while it is null.
  DeleteAllSoundHandles(0);
  StartMusicAndSamples();
  // The stop word is not reset: 2, the last thread's answer, lets the new one run.
  g_SoundState.owner_process = static_cast<int32_t>(getpid());
  g_SoundState.feeder_thread = new std::thread(&SoundFeederThread);
  WriteLogText("DirectSound の初期化は正常に終了しました\n");
  return 0;
}

int EndSoundSystem() {
  if (g_SoundState.direct_sound == nullptr) return -1;
  if (static_cast<int32_t>(getpid()) != g_SoundState.owner_process) {
    // A forked copy of the process (a fatal exit in a child): the feeder and output threads are not in it,
    // and a lock they held stays held, so nothing is waited for, joined or locked; the copy forgets the device.
    g_SoundState.feeder_thread = nullptr;
    g_SoundState.primary_buffer = nullptr;
    g_SoundState.silent_buffer = nullptr;
    g_SoundState.direct_sound = nullptr;
    return 0;
  }
  // Asks the feeder thread to stop and waits for its answer of 2, pumping frame events meanwhile;
  // once ProcessFrameEventsInner reports nonzero it is not called again, but the wait goes on.
  g_SoundState.stop_word.store(1);
  bool quit = false;
  while (g_SoundState.stop_word.load() != 2) {
    Sleep(2);
    if (!quit && ProcessFrameEventsInner() != 0) quit = true;
  }
  // Joined only after the answer, then freed and cleared.
  g_SoundState.feeder_thread->join();
  delete g_SoundState.feeder_thread;
  g_SoundState.feeder_thread = nullptr;
  EndMusicAndSamples();  // before the device goes: the capture is finished, the sequencer leaves the mix
  // Must run while direct_sound is still set, or it returns -1 and the records stay.
  DeleteAllSoundHandles(0);
  if (g_SoundState.primary_buffer != nullptr) {
    g_SoundState.primary_buffer->Stop();
    g_SoundState.primary_buffer->Release();
  }
  if (g_SoundState.silent_buffer != nullptr) {
    g_SoundState.silent_buffer->Stop();
    g_SoundState.silent_buffer->Release();
  }
  g_SoundState.primary_buffer = nullptr;
  g_SoundState.silent_buffer = nullptr;
  // The device goes last, after every buffer made from it.
  ReleaseDevice();
  WriteLogText("DirectSound の終了処理は正常に終了しました\n");
  return 0;
}

}  // namespace tervalo
