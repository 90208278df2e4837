// mci.h -- the media control commands the music code sends: a MIDI sequencer playing a file into the mixer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"

namespace tervalo::platform {

using MCIDEVICEID = uint32_t;
using MCIERROR = uint32_t;

inline constexpr UINT MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_STOP = 0x0808;
inline constexpr uintptr_t MCI_NOTIFY = 0x1, MCI_WAIT = 0x2, MCI_FROM = 0x4, MCI_OPEN_ELEMENT = 0x200,
                           MCI_OPEN_TYPE = 0x2000;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x1, MCI_NOTIFY_ABORTED = 0x4;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257, MCIERR_UNRECOGNIZED_COMMAND = 261,
                          MCIERR_HARDWARE = 262, MCIERR_FILE_NOT_FOUND = 275, MCIERR_INVALID_FILE = 296,
                          MCIERR_SEQ_NOMIDIPRESENT = 343;

struct MCI_OPEN_PARMSA {
  uintptr_t dwCallback;
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;   // "sequencer"
  const char* lpstrElementName;  // the MIDI file (engine character set)
  const char* lpstrAlias;
};
struct MCI_PLAY_PARMS {
  uintptr_t dwCallback;  // the window MM_MCINOTIFY goes to
  uint32_t dwFrom;
  uint32_t dwTo;
};
struct MCI_GENERIC_PARMS {
  uintptr_t dwCallback;
};

// 0 on success, else an MCIERR_* code. The sequencer plays into the running sound device as one more source.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters);

// Posts MM_MCINOTIFY for sequences that ended (the message queue calls it on every read).
void PollMciNotifications();

// Why the last open on this thread failed beyond its code (the synthesiser library missing from this
// machine); empty when there is nothing to add. Taking it empties it.
std::string TakeSequencerFailureText();

// Tests: the soname the synthesiser library is opened by (one that does not exist stands for a machine
// without it); null restores the real one.
void SetFluidSynthSonameForTests(const char* soname);

// The sound font the sequencer loads; null or a missing file leaves it without one (opening then fails).
void SetSequencerSoundFont(const char* path);
const char* GetSequencerSoundFont();

}  // namespace tervalo::platform
