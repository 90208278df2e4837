// gl_format.cpp -- Direct3D formats as OpenGL internal formats and client layouts.
#include "platform/d3d9/gl_format.h"

namespace tervalo::platform::d3d9 {

GlFormat GlFormatOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case D3DFMT_X8R8G8B8:
      // The X byte is never read: the texture has no alpha and reads as opaque.
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case D3DFMT_R5G6B5:
      return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_A1R5G5B5:
      return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_X1R5G5B5:
      return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
      return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_A8:
      // One channel in OpenGL; the texture's swizzle makes it sample as (0, 0, 0, alpha).
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    default:
      return {0, 0, 0};
  }
}

uint32_t PackColor(D3DCOLOR color, D3DFORMAT format) {
  uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return color;
    case D3DFMT_X8R8G8B8:
      return color | 0xFF000000u;
    case D3DFMT_R5G6B5:
      return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case D3DFMT_A1R5G5B5:
      return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case D3DFMT_X1R5G5B5:
      return 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case D3DFMT_A4R4G4B4:
      return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    case D3DFMT_A8:
      return a;
    default:
      return 0;
  }
}

}  // namespace tervalo::platform::d3d9
