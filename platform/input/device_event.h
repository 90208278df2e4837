// device_event.h -- the manual-reset event an input device signals when its state changes.
#pragma once

#include <atomic>

namespace tervalo::platform {

// Set by the backend (an SDL event watch, or a headless setter); the engine tests it and resets it.
class DeviceEvent {
 public:
  void Set() { signalled_.store(true); }
  void Reset() { signalled_.store(false); }
  // WaitForSingleObject(event, 0) == WAIT_OBJECT_0.
  bool IsSignalled() const { return signalled_.load(); }

 private:
  std::atomic<bool> signalled_{false};
};

// CreateEvent(manual reset, initially clear) and CloseHandle.
DeviceEvent* CreateDeviceEvent();
void CloseDeviceEvent(DeviceEvent* event);

}  // namespace tervalo::platform
