// input_source.cpp -- sends the input stand-ins' reads to the chosen backend, and keeps the change watchers.
#include "platform/input/input_source.h"

#include <mutex>

#include "platform/backend.h"

namespace tervalo::platform {
namespace {

enum WatchKind { WATCH_NONE, WATCH_KEYBOARD, WATCH_JOYPAD };

struct Watch {
  WatchKind kind;
  int id;
  DeviceEvent* event;
};

// One keyboard, one mouse and up to 16 joypads per DirectInput object; room for a few objects at once.
constexpr int kMaxWatches = 64;
std::mutex g_watch_mutex;
Watch g_watches[kMaxWatches];

void AddWatch(WatchKind kind, int id, DeviceEvent* event) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  for (Watch& watch : g_watches) {
    if (watch.event == event) watch = {WATCH_NONE, 0, nullptr};
  }
  for (Watch& watch : g_watches) {
    if (watch.kind == WATCH_NONE) {
      watch = {kind, id, event};
      return;
    }
  }
}

void Notify(WatchKind kind, int id) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  for (Watch& watch : g_watches) {
    if (watch.kind == kind && (kind == WATCH_KEYBOARD || watch.id == id)) watch.event->Set();
  }
}

}  // namespace

DeviceEvent* CreateDeviceEvent() { return new DeviceEvent(); }

void CloseDeviceEvent(DeviceEvent* event) {
  if (event == nullptr) return;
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

void SourceReadKeys(uint8_t* down) { IsHeadless() ? HeadlessReadKeys(down) : SdlReadKeys(down); }
uint32_t SourceMouseButtons() { return IsHeadless() ? 0 : SdlMouseButtons(); }

int SourceStartJoypads() { return IsHeadless() ? 0 : SdlStartJoypads(); }
void SourceStopJoypads() {
  if (!IsHeadless()) SdlStopJoypads();
}
int SourceJoypadCount() { return IsHeadless() ? HeadlessJoypadCount() : SdlJoypadCount(); }
int SourceJoypadIdAt(int index) { return IsHeadless() ? HeadlessJoypadIdAt(index) : SdlJoypadIdAt(index); }
int SourceJoypadName(int index, char* name, int size) {
  return IsHeadless() ? HeadlessJoypadName(index, name, size) : SdlJoypadName(index, name, size);
}
int SourceOpenJoypad(int id) {
  if (IsHeadless()) return HeadlessJoypadAttached(id) ? 0 : -1;
  return SdlOpenJoypad(id);
}
void SourceCloseJoypad(int id) {
  if (!IsHeadless()) SdlCloseJoypad(id);
}
int SourceJoypadHasRumble(int id) { return IsHeadless() ? HeadlessJoypadHasRumble(id) : SdlJoypadHasRumble(id); }
int SourceJoypadRumble(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds) {
  return IsHeadless() ? HeadlessJoypadRumble(id, strong, weak, milliseconds) : SdlJoypadRumble(id, strong, weak, milliseconds);
}
int SourceReadJoypad(int id, JoypadSnapshot* snapshot) {
  return IsHeadless() ? HeadlessReadJoypad(id, snapshot) : SdlReadJoypad(id, snapshot);
}
void SourcePollJoypads() {
  if (!IsHeadless()) SdlPollJoypads();
}

}  // namespace tervalo::platform
