// midi_sequencer.cpp -- the sequencer device over libfluidsynth: a synthesiser and a file player per open
// device, rendered by the sound device as a generator, timed by the samples it renders (so it is exact).
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/direct_sound.h"
#include "platform/kernel/text_encoding.h"
#include "platform/mci/fluidsynth_api.h"
#include "platform/mci/mci.h"

namespace tervalo::platform {
namespace {

// Returns the first of two fixed sound-font paths this process can read, or an empty string when
// neither is readable; Sequencer::Open then reports MCIERR_SEQ_NOMIDIPRESENT for that empty font.
std::string DefaultSoundFont() {
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (access(path, R_OK) == 0) return path;
  return "";
}

// One open device, owning its fluidsynth settings, synth and player. The sound device calls
// Generate while the MCI calls arrive on other threads, so mutex_ keeps the player, the synth's
// rendering and the notify window consistent between them.
class Sequencer : public AudioGenerator {
 public:
  // Detaching comes first so the sound device stops calling Generate before the synth is freed;
  // the player then goes before the synth it drives, and the synth before its settings.
  ~Sequencer() override {
    if (device_ != nullptr) device_->DetachGenerator(this);
    if (player_ != nullptr) fluid.delete_fluid_player(player_);
    if (synth_ != nullptr) fluid.delete_fluid_synth(synth_);
    if (settings_ != nullptr) fluid.delete_fluid_settings(settings_);
  }

  // On any failure the objects made so far stay in the members, and the destructor frees them when
  // the caller drops the sequencer.
  MCIERROR Open(const std::string& font, const std::string& file) {
    if (access(file.c_str(), R_OK) != 0) return MCIERR_FILE_NOT_FOUND;
    if (fluid.fluid_is_midifile(file.c_str()) == 0) return MCIERR_INVALID_FILE;
    file_ = file;
    settings_ = fluid.new_fluid_settings();
    if (settings_ == nullptr) return MCIERR_HARDWARE;
    fluid.fluid_settings_setnum(settings_, "synth.sample-rate", AUDIO_OUTPUT_RATE);
    // With sample timing the player advances by the frames Generate renders, not by wall-clock
    // time.
    fluid.fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = fluid.new_fluid_synth(settings_);
    if (synth_ == nullptr) return MCIERR_HARDWARE;
    if (font.empty() || fluid.fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) return MCIERR_SEQ_NOMIDIPRESENT;
    return 0;
  }

  // Plays the file from its start: a fresh player each time, into the running device.
  MCIERROR Play(HWND notify_window) {
    DirectSound* device = DirectSound::Active();
    if (device == nullptr) return MCIERR_HARDWARE;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Any earlier player is discarded, so every Play restarts the file from its beginning
      // instead of resuming.
      if (player_ != nullptr) {
        fluid.fluid_player_stop(player_);
        fluid.delete_fluid_player(player_);
      }
      player_ = fluid.new_fluid_player(synth_);
      if (player_ == nullptr || fluid.fluid_player_add(player_, file_.c_str()) != FLUID_OK ||
          fluid.fluid_player_play(player_) != FLUID_OK)
        return MCIERR_INVALID_FILE;
      notify_window_ = notify_window;
    }
    // The generator is attached on the first successful Play only; later plays keep rendering into
    // that same device.
    if (device_ == nullptr) {
      device_ = device;
      device_->AttachGenerator(this);
    }
    return 0;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (player_ != nullptr) fluid.fluid_player_stop(player_);
    // Channel -1 silences every channel, so notes still sounding stop even though the player
    // object is kept.
    fluid.fluid_synth_all_notes_off(synth_, -1);
    notify_window_ = nullptr;
  }

  // The window to tell when the sequence has ended, once; null while it plays or nobody asked.
  HWND TakeEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The window comes back only when a notice was asked for and the player reports done; clearing
    // it below means each Play yields at most one notice.
    if (notify_window_ == nullptr || player_ == nullptr || fluid.fluid_player_get_status(player_) != FLUID_PLAYER_DONE)
      return nullptr;
    HWND window = notify_window_;
    notify_window_ = nullptr;
    return window;
  }

  void Generate(int16_t* out, int frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // This writes interleaved stereo: left samples start at out[0] and right samples at out[1],
    // each stepping by 2. So 256 frames fill 512 int16 values.
    fluid.fluid_synth_write_s16(synth_, frames, out, 0, 2, out, 1, 2);
  }

 private:
  std::mutex mutex_;
  std::string file_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  DirectSound* device_ = nullptr;
  HWND notify_window_ = nullptr;
};

// g_mutex guards g_devices, g_next_id and g_sound_font.
std::mutex g_mutex;
std::map<MCIDEVICEID, std::unique_ptr<Sequencer>> g_devices;
MCIDEVICEID g_next_id = 1;
std::string g_sound_font = DefaultSoundFont();
// Why the last open on this thread failed (the library missing), until the caller takes it.
thread_local std::string t_failure;

Sequencer* Find(MCIDEVICEID id) {
  auto it = g_devices.find(id);
  return it != g_devices.end() ? it->second.get() : nullptr;
}

// The library is loaded before any device is made, so a missing library leaves its reason in this
// thread's t_failure and returns MCIERR_HARDWARE.
MCIERROR Open(uintptr_t flags, MCI_OPEN_PARMSA* open) {
  if (open == nullptr || (flags & MCI_OPEN_ELEMENT) == 0 || open->lpstrElementName == nullptr)
    return MCIERR_UNRECOGNIZED_COMMAND;
  if ((flags & MCI_OPEN_TYPE) != 0 && (open->lpstrDeviceType == nullptr || std::string(open->lpstrDeviceType) != "sequencer"))
    return MCIERR_UNRECOGNIZED_COMMAND;
  t_failure.clear();
  std::string why;
  if (!LoadFluidSynth(&why)) {
    t_failure = Utf8ToEngineText(why.c_str());
    return MCIERR_HARDWARE;
  }
  auto sequencer = std::make_unique<Sequencer>();
  // Holding the lock across Sequencer::Open keeps g_sound_font fixed while it loads. A failed
  // sequencer is destroyed at the return below.
  std::lock_guard<std::mutex> lock(g_mutex);
  MCIERROR error = sequencer->Open(g_sound_font, EngineTextToUtf8(open->lpstrElementName));
  if (error != 0) return error;
  // An id is taken only after a successful open, so failed opens use up none.
  open->wDeviceID = g_next_id++;
  g_devices[open->wDeviceID] = std::move(sequencer);
  return 0;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters) {
  // Open takes g_mutex itself, so it is dispatched before the table lock below.
  if (message == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
  // This holds a closing device until after g_mutex is released, so its destructor detaches it
  // from the sound device outside the table lock.
  std::unique_ptr<Sequencer> closing;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Sequencer* sequencer = Find(device);
    if (sequencer == nullptr) return MCIERR_INVALID_DEVICE_ID;
    switch (message) {
      case MCI_PLAY: {
        auto* play = reinterpret_cast<MCI_PLAY_PARMS*>(parameters);
        // A window is taken only with MCI_NOTIFY and a parameter block; its dwCallback carries the
        // handle.
        HWND window = (flags & MCI_NOTIFY) != 0 && play != nullptr ? reinterpret_cast<HWND>(play->dwCallback) : nullptr;
        return sequencer->Play(window);
      }
      case MCI_STOP:
        sequencer->Stop();
        return 0;
      case MCI_CLOSE:
        closing = std::move(g_devices[device]);
        g_devices.erase(device);
        break;
      default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
  }
  closing.reset();  // leaves the mix outside the table's lock
  return 0;
}

void PollMciNotifications() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [id, sequencer] : g_devices) {
    // The lParam is the device id, so the window can tell which device finished.
    if (HWND window = sequencer->TakeEnded()) PostMessageA(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
  }
}

std::string TakeSequencerFailureText() {
  std::string text;
  // Swapping empties this thread's text, so a second call returns empty until another open fails.
  text.swap(t_failure);
  return text;
}

void SetSequencerSoundFont(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null or unreadable path clears the font, and later opens then fail with
  // MCIERR_SEQ_NOMIDIPRESENT. Devices already open keep the font they loaded.
  g_sound_font = path != nullptr && access(path, R_OK) == 0 ? path : "";
}

const char* GetSequencerSoundFont() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The pointer refers into g_sound_font, so it may stop being valid after the next
  // SetSequencerSoundFont.
  return g_sound_font.c_str();
}

}  // namespace tervalo::platform
