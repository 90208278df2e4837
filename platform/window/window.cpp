// window.cpp -- window classes and window records over the active backend; placement kept here, shown there.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

// One entry per registered class name. CreateWindowExA copies the procedure and icon into each new
// record, and SetClassLongA changes the icon in both places.
struct ClassEntry {
  std::string name;
  WNDPROC procedure;
  HICON icon;
};

// Recursive because functions holding the lock call Live, which locks it again; SendMessageA is
// one of them.
std::recursive_mutex g_table_mutex;
std::vector<ClassEntry> g_classes;
// An HWND is the raw pointer of its record. unique_ptr keeps that address fixed as the vector
// grows, and the handle stays usable until DestroyWindow erases the record.
std::vector<std::unique_ptr<WindowRecord>> g_windows;

// Marks "a window of another process" for FindWindowA; never dereferenced.
WindowRecord g_other_process_window;

// CreateNative reads this flag when it makes a native window. A change affects only windows
// created afterwards.
bool g_open_gl_windows = false;

// Checks a handle by comparing pointers with the owned records. A stale or foreign pointer gives
// null and is never dereferenced.
WindowRecord* Live(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
  for (auto& record : g_windows)
    if (record.get() == window) return record.get();
  return nullptr;
}

}  // namespace

const WindowBackend& ActiveWindowBackend() { return IsHeadless() ? HeadlessWindowBackend() : SdlWindowBackend(); }

WindowRecord* FindWindowRecord(const void* native) {
  std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
  for (auto& record : g_windows)
    if (record->native == native) return record.get();
  return nullptr;
}

// Takes a snapshot of the windows under the lock, then visits them outside it. Live is checked
// again for each one, so windows destroyed by earlier visits are skipped. Windows created during
// the walk are not visited.
void ForEachWindow(void (*visit)(WindowRecord* window, void* data), void* data) {
  std::vector<WindowRecord*> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    for (auto& record : g_windows) windows.push_back(record.get());
  }
  for (WindowRecord* window : windows)
    if (Live(window) != nullptr) visit(window, data);
}

// Returns 0 for a null name or procedure and for a name that is already registered. The name is
// copied.
int RegisterClassExA(const WNDCLASSEXA* window_class) {
  if (window_class == nullptr || window_class->class_name == nullptr || window_class->procedure == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
  for (const ClassEntry& entry : g_classes)
    if (entry.name == window_class->class_name) return 0;
  g_classes.push_back({window_class->class_name, window_class->procedure, window_class->icon});
  return 1;
}

// Refuses while any window of the class still exists. An unknown name also gives 0.
int UnregisterClassA(const char* class_name) {
  if (class_name == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
  for (auto& record : g_windows)
    if (record->class_name == class_name) return 0;  // still in use
  auto it = std::find_if(g_classes.begin(), g_classes.end(), [&](const ClassEntry& e) { return e.name == class_name; });
  if (it == g_classes.end()) return 0;
  g_classes.erase(it);
  return 1;
}

// The steps run in order: class lookup, instance claim, then native window. A failed native window
// gives its claim back. Width and height are at least 1, so width 0 at x=10 gives left 10 and
// right 11. The record joins the table before WM_CREATE, so the procedure can already use the
// handle with the other functions.
HWND CreateWindowExA(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                     int width, int height) {
  if (class_name == nullptr) return nullptr;
  IsQueueThread();  // the first thread to make a window owns the queue
  auto record = std::make_unique<WindowRecord>();
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    auto it = std::find_if(g_classes.begin(), g_classes.end(), [&](const ClassEntry& e) { return e.name == class_name; });
    if (it == g_classes.end()) return nullptr;
    record->procedure = it->procedure;
    record->icon = it->icon;
  }
  const WindowBackend& backend = ActiveWindowBackend();
  // False means another process holds the class's lock. Creation then fails with null.
  if (!backend.claim_instance(class_name)) return nullptr;
  record->class_name = class_name;
  record->title = title != nullptr ? title : "";
  record->style = style;
  record->ex_style = ex_style;
  record->rect = {x, y, x + std::max(width, 1), y + std::max(height, 1)};
  record->visible = (style & WS_VISIBLE) != 0;
  record->topmost = (ex_style & WS_EX_TOPMOST) != 0;
  if (!backend.create_native(record.get())) {
    backend.release_instance(class_name);
    return nullptr;
  }
  HWND window = record.get();
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    g_windows.push_back(std::move(record));
  }
  SendMessageA(window, WM_CREATE, 0, 0);
  return window;
}

// Skips the backend entirely: no native window, no instance claim, no icon, and an empty rect.
// message_only makes DestroyWindow skip native teardown and keeps the SDL quit path from posting
// WM_CLOSE to it.
HWND CreateMessageWindowA(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  IsQueueThread();
  auto record = std::make_unique<WindowRecord>();
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    auto it = std::find_if(g_classes.begin(), g_classes.end(), [&](const ClassEntry& e) { return e.name == class_name; });
    if (it == g_classes.end()) return nullptr;
    record->procedure = it->procedure;
  }
  record->class_name = class_name;
  record->message_only = true;
  HWND window = record.get();
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    g_windows.push_back(std::move(record));
  }
  SendMessageA(window, WM_CREATE, 0, 0);
  return window;
}

// WM_DESTROY goes out while the record is still live, so the procedure can still look itself up.
// Timers and queued messages are purged before the record is freed, so nothing is delivered to the
// dead handle. After the erase, the handle must not be used.
int DestroyWindow(HWND window) {
  if (Live(window) == nullptr) return 0;
  SendMessageA(window, WM_DESTROY, 0, 0);
  if (Live(window) == nullptr) return 1;  // destroyed from inside its own WM_DESTROY
  const WindowBackend& backend = ActiveWindowBackend();
  if (!window->message_only) {
    backend.destroy_native(window);
    backend.release_instance(window->class_name.c_str());
  }
  PurgeWindowTimers(window);
  PurgeWindowMessages(window);
  std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
  g_windows.erase(std::find_if(g_windows.begin(), g_windows.end(), [&](auto& r) { return r.get() == window; }));
  return 1;
}

int IsWindow(HWND window) { return Live(window) != nullptr ? 1 : 0; }

// Looks among this process's windows first, message-only ones included. If none matches, it
// returns the marker record when another process holds the class's lock. The marker is not in
// g_windows, so every function that checks Live returns 0 for it.
HWND FindWindowA(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    for (auto& record : g_windows)
      if (record->class_name == class_name) return record.get();
  }
  if (ActiveWindowBackend().other_instance_running(class_name)) return &g_other_process_window;
  return nullptr;
}

bool OtherInstanceRunning(const char* class_name) {
  return class_name != nullptr && ActiveWindowBackend().other_instance_running(class_name);
}

// Any command but SW_HIDE shows the window, and SW_MINIMIZE also minimises it. Returns the
// visibility from before the call.
int ShowWindow(HWND window, int command) {
  if (Live(window) == nullptr) return 0;
  int was_visible = window->visible ? 1 : 0;
  window->visible = command != SW_HIDE;
  window->minimised = command == SW_MINIMIZE;
  ActiveWindowBackend().apply_placement(window);
  return was_visible;
}

// Sends WM_PAINT at once, whereas MoveWindow only posts it.
int UpdateWindow(HWND window) {
  if (Live(window) == nullptr) return 0;
  SendMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

int SetWindowTextA(HWND window, const char* title) {
  if (Live(window) == nullptr) return 0;
  window->title = title != nullptr ? title : "";
  ActiveWindowBackend().apply_title(window);
  return 1;
}

namespace {

struct ClassIconChange {
  const std::string* class_name;
  HICON icon;
};

void ApplyClassIcon(WindowRecord* window, void* data) {
  const auto* change = static_cast<const ClassIconChange*>(data);
  if (window->class_name != *change->class_name) return;
  window->icon = change->icon;
  ActiveWindowBackend().apply_title(window);
}

}  // namespace

// Only GCL_HICON is handled. It changes the class entry, so later windows get the new icon, and
// every live window of the class, whose icon apply_title reapplies. Returns the class's previous
// icon. change points at a local copy of the name, which lives through ForEachWindow.
uintptr_t SetClassLongA(HWND window, int index, uintptr_t value) {
  if (Live(window) == nullptr || index != GCL_HICON) return 0;
  std::string class_name = window->class_name;
  HICON old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    for (ClassEntry& entry : g_classes) {
      if (entry.name != class_name) continue;
      old = entry.icon;
      entry.icon = reinterpret_cast<HICON>(value);
    }
  }
  ClassIconChange change{&class_name, reinterpret_cast<HICON>(value)};
  ForEachWindow(ApplyClassIcon, &change);
  return reinterpret_cast<uintptr_t>(old);
}

// Reads the window's own icon, which SetClassLongA keeps equal to the class's.
uintptr_t GetClassLongA(HWND window, int index) {
  if (Live(window) == nullptr || index != GCL_HICON) return 0;
  return reinterpret_cast<uintptr_t>(window->icon);
}

// Setting a style with WS_VISIBLE shows the window, but clearing it never hides one. Ex-styles are
// only stored: topmost follows SetWindowPos, not a WS_EX_TOPMOST set here. Any other index gives
// 0, the same as an old value of 0.
uint32_t SetWindowLongA(HWND window, int index, uint32_t value) {
  if (Live(window) == nullptr) return 0;
  uint32_t* field = index == GWL_STYLE ? &window->style : index == GWL_EXSTYLE ? &window->ex_style : nullptr;
  if (field == nullptr) return 0;
  uint32_t old = *field;
  *field = value;
  if (index == GWL_STYLE) window->visible = (value & WS_VISIBLE) != 0 || window->visible;
  ActiveWindowBackend().apply_placement(window);
  return old;
}

uint32_t GetWindowLongA(HWND window, int index) {
  if (Live(window) == nullptr) return 0;
  return index == GWL_STYLE ? window->style : index == GWL_EXSTYLE ? window->ex_style : 0;
}

// A move keeps the size, and a resize keeps the top-left corner. For example, (10,20,110,220)
// moved to (0,0) with size 50x0 becomes (0,0,50,1). insert_after is only compared, never
// dereferenced. The raise follows apply_placement.
int SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  if (Live(window) == nullptr) return 0;
  if ((flags & SWP_NOMOVE) == 0) {
    int w = window->rect.right - window->rect.left, h = window->rect.bottom - window->rect.top;
    window->rect = {x, y, x + w, y + h};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    window->rect.right = window->rect.left + std::max(width, 1);
    window->rect.bottom = window->rect.top + std::max(height, 1);
  }
  bool z_order = (flags & SWP_NOZORDER) == 0;
  if (z_order && insert_after == HWND_TOPMOST) window->topmost = true;
  if (z_order && insert_after == HWND_NOTOPMOST) window->topmost = false;
  ActiveWindowBackend().apply_placement(window);
  if (z_order && (insert_after == HWND_TOP || insert_after == HWND_TOPMOST)) ActiveWindowBackend().raise(window);
  return 1;
}

int MoveWindow(HWND window, int x, int y, int width, int height, int repaint) {
  if (SetWindowPos(window, HWND_TOP, x, y, width, height, SWP_NOZORDER) == 0) return 0;
  if (repaint != 0) PostMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

int GetWindowRect(HWND window, RECT* rect) {
  if (Live(window) == nullptr || rect == nullptr) return 0;
  *rect = window->rect;
  return 1;
}

// The client area has the window's full size. No frame is taken off, and AdjustWindowRectEx
// matches that by leaving rects unchanged.
int GetClientRect(HWND window, RECT* rect) {
  if (Live(window) == nullptr || rect == nullptr) return 0;
  *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return 1;
}

int ClientToScreen(HWND window, POINT* point) {
  if (Live(window) == nullptr || point == nullptr) return 0;
  point->x += window->rect.left;
  point->y += window->rect.top;
  return 1;
}

int AdjustWindowRectEx(RECT*, uint32_t, int, uint32_t) { return 1; }

int BringWindowToTop(HWND window) {
  if (Live(window) == nullptr) return 0;
  ActiveWindowBackend().raise(window);
  return 1;
}

// Activation and foreground both just raise the window.
int SetActiveWindow(HWND window) { return BringWindowToTop(window); }
int SetForegroundWindow(HWND window) { return BringWindowToTop(window); }
int IsWindowVisible(HWND window) { return Live(window) != nullptr && window->visible ? 1 : 0; }
int IsWindowTopmost(HWND window) { return Live(window) != nullptr && window->topmost ? 1 : 0; }
int LockSystemKeys(HWND window, int lock) {
  if (Live(window) == nullptr) return 0;
  window->system_keys_locked = lock != 0;
  ActiveWindowBackend().apply_key_lock(window);
  return 1;
}

int AreSystemKeysLocked(HWND window) { return Live(window) != nullptr && window->system_keys_locked ? 1 : 0; }
void* GetNativeWindow(HWND window) { return Live(window) != nullptr ? window->native : nullptr; }
void SetOpenGlWindows(bool wanted) { g_open_gl_windows = wanted; }
bool AreOpenGlWindows() { return g_open_gl_windows; }

// Fills paint_rect with the whole client area and returns the handle as an integer. EndPaint only
// checks that the window is live.
intptr_t BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (Live(window) == nullptr || paint == nullptr) return 0;
  GetClientRect(window, &paint->paint_rect);
  return reinterpret_cast<intptr_t>(window);
}

int EndPaint(HWND window, const PAINTSTRUCT*) { return Live(window) != nullptr ? 1 : 0; }

// Takes the procedure under the lock and calls it with the lock released. An unknown handle
// returns 0 without a call. message_delivered runs only if the window survived its own procedure.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_table_mutex);
    WindowRecord* record = Live(window);
    if (record == nullptr) return 0;  // destroyed or unknown: the message goes nowhere
    procedure = record->procedure;
  }
  LRESULT result = procedure(window, message, wParam, lParam);
  if (Live(window) != nullptr) ActiveWindowBackend().message_delivered(window, message, wParam);
  return result;
}

// Only WM_CLOSE has an effect: it destroys the window. So the WM_CLOSE posted on SDL quit closes
// windows whose procedures pass it here.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

}  // namespace tervalo::platform
