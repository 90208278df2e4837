// window.h -- windows, window classes, our own message queue and window timers, shaped as the engine calls them.
#pragma once

#include "platform/resource/resources.h"

#include <cstdint>

#include "platform/types/geometry.h"

namespace tervalo::platform {

struct WindowRecord;
using HWND = WindowRecord*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, uintptr_t id, uint32_t time);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Message ids and the parameters the engine reads.
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                      WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
                      WM_QUIT = 0x0012, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020,
                      WM_DISPLAYCHANGE = 0x007E, WM_NCHITTEST = 0x0084, WM_KEYDOWN = 0x0100,
                      WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSCHAR = 0x0106,
                      WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E,
                      WM_IME_COMPOSITION = 0x010F, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
                      WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                      WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
                      WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
                      WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_SIZING = 0x0214,
                      WM_MOVING = 0x0216, WM_DROPFILES = 0x0233, WM_IME_SETCONTEXT = 0x0281,
                      WM_IME_NOTIFY = 0x0282, MM_MCINOTIFY = 0x03B9;

inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1;
inline constexpr WPARAM SC_KEYMENU = 0xF100, SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170;
inline constexpr LRESULT HTCAPTION = 2, HTMENU = 5;
inline constexpr WPARAM WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5,
                        WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;

// Virtual key codes of the keys the window translates.
inline constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                     VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                     VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                     VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70;

inline constexpr int LowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
inline constexpr int HighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
inline constexpr LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

// Window styles the engine composes (only their presence matters here: WS_CAPTION gives a decorated window).
inline constexpr uint32_t WS_POPUP = 0x80000000u, WS_VISIBLE = 0x10000000u, WS_MAXIMIZE = 0x01000000u,
                          WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u,
                          WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr uint32_t WS_EX_TOPMOST = 0x8u, WS_EX_TRANSPARENT = 0x20u, WS_EX_TOOLWINDOW = 0x80u,
                          WS_EX_WINDOWEDGE = 0x100u, WS_EX_CLIENTEDGE = 0x200u, WS_EX_LAYERED = 0x80000u;
inline constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20;

inline constexpr int SW_HIDE = 0, SW_SHOW = 5, SW_MINIMIZE = 6;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8;
inline constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;

// Window classes; the icon (from the program's resource table, or null for the system's) goes to every
// window of the class.
struct WNDCLASSEXA {
  UINT style;
  WNDPROC procedure;
  const char* class_name;
  HICON icon = nullptr;
};
int RegisterClassExA(const WNDCLASSEXA* window_class);
int UnregisterClassA(const char* class_name);
inline constexpr int GCL_HICON = -14;
// The class's icon (GCL_HICON), set on its live windows at once; the old value is returned.
uintptr_t SetClassLongA(HWND window, int index, uintptr_t value);
uintptr_t GetClassLongA(HWND window, int index);

// Windows. The frame belongs to the window system, so a window's rectangle is its client area.
HWND CreateWindowExA(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                     int width, int height);
// A window that only receives messages: nothing is shown and no instance is claimed for its class.
HWND CreateMessageWindowA(const char* class_name);
int DestroyWindow(HWND window);
int IsWindow(HWND window);
// A handle that names no live window (one destroyed, or made up); null names no window and is not gone.
inline bool IsWindowGone(HWND window) { return window != nullptr && IsWindow(window) == 0; }
// A live window of the class, in this process or (sdl) another instance's; null when there is none.
// Another process's window is answered with a non-null marker that is not a window of this process.
HWND FindWindowA(const char* class_name);
// True when a window of the class lives in another process (another instance of the program).
bool OtherInstanceRunning(const char* class_name);
int ShowWindow(HWND window, int command);
int UpdateWindow(HWND window);
int SetWindowTextA(HWND window, const char* title);
uint32_t SetWindowLongA(HWND window, int index, uint32_t value);
uint32_t GetWindowLongA(HWND window, int index);
int SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
int MoveWindow(HWND window, int x, int y, int width, int height, int repaint);
int GetWindowRect(HWND window, RECT* rect);
int GetClientRect(HWND window, RECT* rect);
int ClientToScreen(HWND window, POINT* point);
int AdjustWindowRectEx(RECT* rect, uint32_t style, int has_menu, uint32_t ex_style);
int BringWindowToTop(HWND window);
int SetActiveWindow(HWND window);
int SetForegroundWindow(HWND window);
int IsWindowVisible(HWND window);
int IsWindowTopmost(HWND window);
// Keeps the window system's own key combinations (Alt+Tab and the like) for the window while `lock` is 1;
// 0 gives them back. 1 / 0.
int LockSystemKeys(HWND window, int lock);
int AreSystemKeysLocked(HWND window);
// The SDL_Window behind a window (sdl backend), for the graphics device; null headless.
void* GetNativeWindow(HWND window);
// Whether windows made from now on can carry an OpenGL context (sdl); the renderer choice sets it.
void SetOpenGlWindows(bool wanted);
bool AreOpenGlWindows();

struct PAINTSTRUCT {
  RECT paint_rect;
};
// Returns a non-zero device context value while painting.
intptr_t BeginPaint(HWND window, PAINTSTRUCT* paint);
int EndPaint(HWND window, const PAINTSTRUCT* paint);

// The message queue: one queue, read by the thread that made the first window.
int PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next message (window events first become messages). Other threads find no messages.
int PeekMessageA(MSG* message, HWND filter, UINT remove);
int TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Messages waiting (for tests).
int CountQueuedMessages();

// Window timers: WM_TIMER comes from the pump on the queue's thread once the queue is empty.
uintptr_t SetTimer(HWND window, uintptr_t id, UINT milliseconds, TIMERPROC procedure);
int KillTimer(HWND window, uintptr_t id);

}  // namespace tervalo::platform
