// sdl_layered_window.cpp -- a layered window's picture in an SDL2 shaped window: the shape (X11's SHAPE
// extension, binary) is sent again only when the holes change, the picture through the window surface.
#include <vector>

#include "platform/gdi/layered_window.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {

namespace {

std::vector<uint8_t> g_sent_shape;  // 1 per opaque pixel, as last sent
int g_sent_width = 0;

}  // namespace

void SdlShowLayeredPicture(HWND window, const WindowPicture& picture, const POINT& destination) {
  auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
  if (native == nullptr || picture.pixels == nullptr) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(native, &width, &height);
  if (width != picture.width || height != picture.height) SDL_SetWindowSize(native, picture.width, picture.height);
  size_t count = static_cast<size_t>(picture.width) * picture.height;
  std::vector<uint8_t> shape(count);
  for (size_t i = 0; i < count; ++i) shape[i] = (picture.pixels[i] >> 24) != 0 ? 1 : 0;
  // A window made since the last send has no shape yet, whatever the picture.
  if (SDL_IsShapedWindow(native) && (shape != g_sent_shape || g_sent_width != picture.width ||
                                     SDL_GetShapedWindowMode(native, nullptr) == SDL_WINDOW_LACKS_SHAPE)) {
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels, picture.width, picture.height, 32,
                                                           picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (mask != nullptr) {
      SDL_WindowShapeMode mode{};
      mode.mode = ShapeModeBinarizeAlpha;
      mode.parameters.binarizationCutoff = 1;
      if (SDL_SetWindowShape(native, mask, &mode) == 0) {
        g_sent_shape.swap(shape);
        g_sent_width = picture.width;
      }
      SDL_FreeSurface(mask);
    }
  }
  SDL_SetWindowPosition(native, destination.x, destination.y);
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int rows = picture.height < surface->h ? picture.height : surface->h;
  int columns = picture.width < surface->w ? picture.width : surface->w;
  SDL_ConvertPixels(columns, rows, SDL_PIXELFORMAT_ARGB8888, picture.pixels, picture.width * 4,
                    surface->format->format, surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(native);
}

}  // namespace tervalo::platform
