// input_source.cpp -- sends the input stand-ins' reads to the chosen backend, and keeps the change watchers.
#include "platform/input/input_source.h"

#include <mutex>

#include "platform/backend.h"

namespace tervalo::platform {
namespace {

// WATCH_NONE marks a free slot in g_watches.
enum WatchKind { WATCH_NONE, WATCH_KEYBOARD, WATCH_JOYPAD };

struct Watch {
  WatchKind kind;
  int id;
  DeviceEvent* event;
};

// One keyboard, one mouse and up to 16 joypads per DirectInput object; room for a few objects at once.
constexpr int kMaxWatches = 64;
// Guards g_watches in AddWatch, Notify and SourceUnwatch alike.
std::mutex g_watch_mutex;
Watch g_watches[kMaxWatches];

void AddWatch(WatchKind kind, int id, DeviceEvent* event) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  for (Watch& watch : g_watches) {
    // Any earlier watch using this event is removed first, so an event watches one device at a
    // time: watching again moves it rather than adding a second entry.
    if (watch.event == event) watch = {WATCH_NONE, 0, nullptr};
  }
  for (Watch& watch : g_watches) {
    // Takes the first free slot. If all 64 are taken, the watch is not recorded and the event is
    // never set.
    if (watch.kind == WATCH_NONE) {
      watch = {kind, id, event};
      return;
    }
  }
}

void Notify(WatchKind kind, int id) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  for (Watch& watch : g_watches) {
    // Keyboard watches match whatever the id; joypad watches need the same id. Events are set
    // while the lock is held.
    if (watch.kind == kind && (kind == WATCH_KEYBOARD || watch.id == id)) watch.event->Set();
  }
}

}  // namespace

DeviceEvent* CreateDeviceEvent() { return new DeviceEvent(); }

void CloseDeviceEvent(DeviceEvent* event) {
  if (event == nullptr) return;
  // Unwatching before the delete keeps Notify from setting an event that no longer exists.
  SourceUnwatch(event);
  delete event;
}

void SourceWatchKeyboard(DeviceEvent* event) { AddWatch(WATCH_KEYBOARD, 0, event); }
void SourceWatchJoypad(int id, DeviceEvent* event) { AddWatch(WATCH_JOYPAD, id, event); }

void SourceUnwatch(DeviceEvent* event) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  for (Watch& watch : g_watches) {
    if (watch.event == event) watch = {WATCH_NONE, 0, nullptr};
  }
}

void SourceNotifyKeyboard() { Notify(WATCH_KEYBOARD, 0); }
void SourceNotifyJoypad(int id) { Notify(WATCH_JOYPAD, id); }

// The backend is chosen on every call, so each Source* call goes to whichever backend IsHeadless
// selects at that moment.
const InputBackend& ActiveInputBackend() { return IsHeadless() ? HeadlessInputBackend() : SdlInputBackend(); }

void SourceReadKeys(uint8_t* down) { ActiveInputBackend().read_keys(down); }
uint32_t SourceMouseButtons() { return ActiveInputBackend().mouse_buttons(); }
int SourceStartJoypads() { return ActiveInputBackend().start_joypads(); }
void SourceStopJoypads() { ActiveInputBackend().stop_joypads(); }
int SourceJoypadCount() { return ActiveInputBackend().joypad_count(); }
int SourceJoypadIdAt(int index) { return ActiveInputBackend().joypad_id_at(index); }
int SourceJoypadName(int index, char* name, int size) { return ActiveInputBackend().joypad_name(index, name, size); }
int SourceOpenJoypad(int id) { return ActiveInputBackend().open_joypad(id); }
void SourceCloseJoypad(int id) { ActiveInputBackend().close_joypad(id); }
int SourceJoypadHasRumble(int id) { return ActiveInputBackend().joypad_has_rumble(id); }
int SourceJoypadRumble(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds) {
  return ActiveInputBackend().joypad_rumble(id, strong, weak, milliseconds);
}
int SourceReadJoypad(int id, JoypadSnapshot* snapshot) { return ActiveInputBackend().read_joypad(id, snapshot); }
void SourcePollJoypads() { ActiveInputBackend().poll_joypads(); }

}  // namespace tervalo::platform
