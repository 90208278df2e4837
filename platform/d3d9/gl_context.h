// gl_context.h -- the OpenGL context a device draws with, and the objects every draw and copy shares.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/gl_api.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform::d3d9 {

// Shared by a device and everything it made: objects that outlive their device find it dead and
// skip their OpenGL clean-up (the context, and with it their names, is gone).
struct GlContext {
  SDL_Window* window = nullptr;
  bool own_window = false;  // headless: a hidden window on SDL's offscreen driver
  SDL_GLContext context = nullptr;
  bool alive = false;

  GLuint draw_fbo = 0;     // the render target and depth surface of draws and clears
  GLuint read_fbo = 0;     // copy source
  GLuint write_fbo = 0;    // copy destination
  GLuint vertex_array = 0;
  GLuint vertex_buffer = 0;
  GLuint index_buffer = 0;
  GLuint samplers[8] = {};
  GLuint present_program = 0;  // copies the back buffer into the picture (made on first present)
  GLuint picture_texture = 0;  // the window's picture
  int picture_width = 0;
  int picture_height = 0;

  ~GlContext();
  bool MakeCurrent();
};

// Makes the context for `window` (sdl) or on the offscreen driver (headless) and its shared objects.
// Null, with a log line, when no OpenGL 3.3 core context can be had.
std::shared_ptr<GlContext> CreateGlContext(void* sdl_window);

// GL_RENDERER of the last context made, and whether it draws in software.
const char* LastGlRenderer();
bool LastGlRendererIsSoftware();

// Pixel transfers between client memory in a Direct3D format and a texture level. Rectangles are in
// pixels of the level, rows from the top.
bool UploadRect(GlContext& context, GLenum target, GLuint texture, int level, D3DFORMAT format, const RECT& rect,
                const uint8_t* pixels, int pitch);
bool ReadRect(GlContext& context, GLuint texture, int level, D3DFORMAT format, const RECT& rect, uint8_t* pixels,
              int pitch);
// Attaches a texture level as the colour target of `fbo` (bound to `target`); false when incomplete.
bool AttachColor(GLenum target, GLuint fbo, GLuint texture, int level);

}  // namespace tervalo::platform::d3d9
