// gl_format.h -- how each Direct3D format is kept in OpenGL, and D3DCOLOR values packed into a format.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/gl_api.h"

namespace tervalo::platform::d3d9 {

// Client memory keeps the Direct3D layout (little-endian words); these describe it to OpenGL.
struct GlFormat {
  GLenum internal_format;  // 0: not kept in OpenGL
  GLenum format;
  GLenum type;
};
GlFormat GlFormatOf(D3DFORMAT format);

// A D3DCOLOR (0xAARRGGBB) as one pixel of `format`, truncating each channel to its bits.
uint32_t PackColor(D3DCOLOR color, D3DFORMAT format);

}  // namespace tervalo::platform::d3d9
