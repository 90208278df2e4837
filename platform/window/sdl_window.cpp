// sdl_window.cpp -- the window backend over SDL2: native windows, their events as messages, the instance lock.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ime/ime.h"
#include "platform/kernel/text_encoding.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/drop_files.h"
#include "platform/window/sdl_video.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

std::map<std::string, int> g_instance_locks;  // class name -> open, locked file

// SDL keeps a copy of the picture; without one the window keeps the system's icon.
void SetNativeIcon(SDL_Window* native, HICON icon) {
  if (icon == nullptr) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->pixels), icon->width,
                                                            icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(native, surface);
  SDL_FreeSurface(surface);
}

bool CreateNative(WindowRecord* window) {
  if (!EnsureSdlVideo()) return false;
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");  // long compositions whole, not cut at 32 bytes
  Uint32 flags = SDL_WINDOW_HIDDEN;
  // Only the hardware renderer needs a GL window; the software screen goes through SDL's framebuffer.
  if (AreOpenGlWindows()) {
    if (!EnsureSdlOpenGl()) return false;
    flags |= SDL_WINDOW_OPENGL;
  }
  if ((window->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  if ((window->style & WS_THICKFRAME) != 0) flags |= SDL_WINDOW_RESIZABLE;
  if (window->topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  const RECT& r = window->rect;
  std::string title = EngineTextToUtf8(window->title.c_str());
  SDL_Window* native = nullptr;
  if ((window->ex_style & WS_EX_LAYERED) != 0) {
    // A layered window is a shaped one, and must be a GL window from the start whatever the renderer:
    // SDL would otherwise remake it at its first surface and lose the shape.
    if (!EnsureSdlOpenGl()) return false;
    native = SDL_CreateShapedWindow(title.c_str(), static_cast<unsigned>(r.left), static_cast<unsigned>(r.top),
                                    static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top),
                                    flags | SDL_WINDOW_OPENGL);
  } else {
    native = SDL_CreateWindow(title.c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  }
  if (native == nullptr) return false;
  window->native = native;
  SetNativeIcon(native, window->icon);
  if (window->visible) SDL_ShowWindow(native);
  return true;
}

void DestroyNative(WindowRecord* window) {
  if (window->native != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window->native));
  window->native = nullptr;
}

void ApplyTitle(WindowRecord* window) {
  auto* native = static_cast<SDL_Window*>(window->native);
  if (native == nullptr) return;
  SDL_SetWindowTitle(native, EngineTextToUtf8(window->title.c_str()).c_str());
  SetNativeIcon(native, window->icon);
}

void ApplyPlacement(WindowRecord* window) {
  auto* native = static_cast<SDL_Window*>(window->native);
  if (native == nullptr) return;
  const RECT& r = window->rect;
  SDL_SetWindowBordered(native, (window->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(native, window->topmost ? SDL_TRUE : SDL_FALSE);
  // Each of these waits on the X server to see the window change, even when nothing would: about 0.4 ms a
  // placement, six times in a start. What SDL already holds is not asked for again.
  const int wanted_width = r.right - r.left, wanted_height = r.bottom - r.top;
  int width = 0, height = 0, x = 0, y = 0;
  SDL_GetWindowSize(native, &width, &height);
  if (width != wanted_width || height != wanted_height) SDL_SetWindowSize(native, wanted_width, wanted_height);
  SDL_GetWindowPosition(native, &x, &y);
  if (x != r.left || y != r.top) SDL_SetWindowPosition(native, r.left, r.top);
  if (!window->visible) {
    SDL_HideWindow(native);
  } else if (window->minimised) {
    SDL_MinimizeWindow(native);
  } else {
    SDL_ShowWindow(native);
  }
}

void Raise(WindowRecord* window) {
  if (window->native != nullptr) SDL_RaiseWindow(static_cast<SDL_Window*>(window->native));
}

int VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

HWND WindowOf(Uint32 window_id) { return FindWindowRecord(SDL_GetWindowFromID(window_id)); }

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr) EnqueueMessage({window, message, wParam, lParam});
}

void RefreshRect(HWND window) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(static_cast<SDL_Window*>(window->native), &x, &y);
  SDL_GetWindowSize(static_cast<SDL_Window*>(window->native), &w, &h);
  window->rect = {x, y, x + w, y + h};
}

// The window's size as a WM_SIZE parameter.
LPARAM SizeLParam(HWND window) {
  return MakeLParam(window->rect.right - window->rect.left, window->rect.bottom - window->rect.top);
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  HWND window = WindowOf(event.windowID);
  if (window == nullptr) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(window, WM_ACTIVATEAPP, 1, 0);
      Post(window, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Post(window, WM_ACTIVATEAPP, 0, 0);
      Post(window, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      window->minimised = true;
      Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      RefreshRect(window);
      Post(window, WM_SIZE, SIZE_MAXIMIZED, SizeLParam(window));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      window->minimised = false;
      Post(window, WM_SIZE, SIZE_RESTORED, SizeLParam(window));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Post(window, WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      RefreshRect(window);
      Post(window, WM_MOVE, 0, MakeLParam(window->rect.left, window->rect.top));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      RefreshRect(window);
      Post(window, WM_SIZE, SIZE_RESTORED, SizeLParam(window));
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void TranslateKey(const SDL_KeyboardEvent& event) {
  HWND window = WindowOf(event.windowID);
  int key = VirtualKey(event.keysym.sym);
  if (window == nullptr || key == 0) return;
  bool alt = (event.keysym.mod & KMOD_ALT) != 0;
  bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
  if (alt) {
    Post(window, WM_SYSKEYDOWN, static_cast<WPARAM>(key), 0);
    if (key == VK_RETURN) Post(window, WM_SYSCHAR, 13, 0);
    return;
  }
  Post(window, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
  // Keys that produce control characters; printable text comes as SDL text input.
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) {
    Post(window, WM_CHAR, static_cast<WPARAM>(key), 0);
  } else if (ctrl && key >= 'A' && key <= 'Z') {
    Post(window, WM_CHAR, static_cast<WPARAM>(key - 'A' + 1), 0);
  }
}

// Finished text: the result of a composition, or typed characters.
void TranslateText(const SDL_TextInputEvent& event) {
  HWND window = WindowOf(event.windowID);
  if (window != nullptr) ImeTextEntered(window, Utf8ToEngineText(event.text));
}

// A composition's text and its cursor (in characters) become the engine's bytes and a byte offset.
void TranslateEditing(Uint32 window_id, const char* text, int cursor_chars) {
  HWND window = WindowOf(window_id);
  if (window == nullptr || text == nullptr) return;
  if (text[0] == '\0') {
    ImeCompositionCleared(window);
    return;
  }
  const char* end = text;
  for (int n = 0; *end != '\0' && n < cursor_chars; ++n) {
    do ++end;
    while ((static_cast<unsigned char>(*end) & 0xC0) == 0x80);
  }
  int cursor = static_cast<int>(Utf8ToEngineText(std::string(text, end).c_str()).size());
  ImeCompositionChanged(window, Utf8ToEngineText(text), cursor);
}

void FinishImeOfWindow(WindowRecord* window, void*) { ImeFinishPump(window); }

// Mouse positions in a full-screen window come back in the virtual screen's pixels.
LPARAM MousePoint(uint32_t window_id, int x, int y) {
  ScreenPlacement placement{};
  if (VirtualScreenPlacementOf(WindowOf(window_id), &placement)) {
    DEVMODEA mode = CurrentVirtualMode().mode;
    POINT point = MapOntoScreen(placement, mode.width, mode.height, x, y);
    return MakeLParam(point.x, point.y);
  }
  return MakeLParam(x, y);
}

void TranslateButton(const SDL_MouseButtonEvent& event) {
  HWND window = WindowOf(event.windowID);
  if (window == nullptr) return;
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  UINT message = 0;
  if (event.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  if (event.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (event.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  if (message != 0) Post(window, message, 0, MousePoint(event.windowID, event.x, event.y));
}

void TranslateDrop(const SDL_DropEvent& event) {
  HWND window = WindowOf(event.windowID);
  if (window != nullptr && event.file != nullptr) {
    std::string name = Utf8ToEngineText(event.file);
    const char* names[] = {name.c_str()};
    Post(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDropList(names, 1)), 0);
  }
  if (event.file != nullptr) SDL_free(event.file);
}

void PostCloseToWindow(WindowRecord* window, void*) {
  if (!window->message_only) Post(window, WM_CLOSE, 0, 0);
}

void PumpEvents() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT: ForEachWindow(PostCloseToWindow, nullptr); break;
      case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
      case SDL_KEYDOWN: TranslateKey(event.key); break;
      case SDL_TEXTINPUT: TranslateText(event.text); break;
      case SDL_TEXTEDITING: TranslateEditing(event.edit.windowID, event.edit.text, event.edit.start); break;
      case SDL_TEXTEDITING_EXT:
        TranslateEditing(event.editExt.windowID, event.editExt.text, event.editExt.start);
        SDL_free(event.editExt.text);
        break;
      case SDL_MOUSEMOTION: Post(WindowOf(event.motion.windowID), WM_MOUSEMOVE, 0, MousePoint(event.motion.windowID, event.motion.x, event.motion.y)); break;
      case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
      case SDL_MOUSEWHEEL: Post(WindowOf(event.wheel.windowID), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(event.wheel.y * 120)) << 16, 0); break;
      case SDL_DROPFILE: TranslateDrop(event.drop); break;
      default: break;
    }
  }
  ForEachWindow(FinishImeOfWindow, nullptr);
}

// One lock file per class name under the user's runtime directory, held while a window of the class lives.
std::string LockPath(const char* class_name) {
  uint32_t hash = 2166136261u;
  for (const char* p = class_name; *p != '\0'; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  std::string path = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  char name[64];
  std::snprintf(name, sizeof name, "/tervalo-%u-%08x.lock", static_cast<unsigned>(getuid()), hash);
  return path + name;
}

// Opens the class's lock file; a file some other user made there (in a shared /tmp) is not trusted.
int OpenLockFile(const char* class_name, int flags) {
  int fd = open(LockPath(class_name).c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != getuid() || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ClaimInstance(const char* class_name) {
  if (g_instance_locks.count(class_name) != 0) return true;
  int fd = OpenLockFile(class_name, O_CREAT);
  if (fd < 0) return true;  // no usable place to lock in: do not refuse the window for it
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_instance_locks[class_name] = fd;
  return true;
}

void ReleaseInstance(const char* class_name) {
  auto it = g_instance_locks.find(class_name);
  if (it == g_instance_locks.end()) return;
  close(it->second);
  g_instance_locks.erase(it);
}

bool OtherInstance(const char* class_name) {
  if (g_instance_locks.count(class_name) != 0) return false;
  int fd = OpenLockFile(class_name, 0);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A keyboard grab is the nearest the window system offers to keeping its own keys away while active.
void ApplyKeyLock(WindowRecord* window) {
  if (window->native != nullptr)
    SDL_SetWindowKeyboardGrab(static_cast<SDL_Window*>(window->native), window->system_keys_locked ? SDL_TRUE : SDL_FALSE);
}

// Focus is the window system's business here.
void MessageDelivered(WindowRecord*, UINT, WPARAM) {}

}  // namespace

const WindowBackend& SdlWindowBackend() {
  static const WindowBackend backend{CreateNative, DestroyNative, ApplyTitle,      ApplyPlacement, Raise,
                                     PumpEvents,   ClaimInstance, ReleaseInstance, OtherInstance, MessageDelivered,
                                     SdlApplyWindowRegion, ApplyKeyLock};
  return backend;
}

}  // namespace tervalo::platform
