// gl_context.cpp -- making the OpenGL 3.3 core context (window or offscreen) and moving pixels in and out.
#include "platform/d3d9/gl_context.h"

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/d3d9/d3d9_internal.h"
#include "platform/d3d9/gl_format.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform::d3d9 {

namespace {

// The context last made current through MakeCurrent or CreateGlContext. MakeCurrent skips the SDL
// call when this already matches, and the destructor clears it so a deleted context is never taken
// as current.
GlContext* g_current = nullptr;
// Filled when a context is made. LastGlRenderer hands out its c_str, which stays valid until the
// next context replaces the string.
std::string g_last_renderer;
bool g_last_software = false;

// Marks the renderer as software when the context was only had after the accelerated-visual
// request failed, or when the name contains one of the listed substrings. renderer must not be
// null; CreateGlContext passes "" for a missing GL_RENDERER.
void SetLastRenderer(const char* renderer, bool accelerated_visual) {
  g_last_renderer = renderer;
  // Mesa's rasterisers in software: llvmpipe, softpipe and the old swrast.
  g_last_software = !accelerated_visual || std::strstr(renderer, "llvmpipe") != nullptr ||
                    std::strstr(renderer, "softpipe") != nullptr || std::strstr(renderer, "swrast") != nullptr ||
                    std::strstr(renderer, "Software Rasterizer") != nullptr;
}

// Headless devices draw on SDL's offscreen driver: OpenGL through EGL, no display.
SDL_Window* MakeOffscreenWindow() {
  // Video is started only when nothing started it before. The override hint makes SDL pick the
  // offscreen driver even if a lower-priority hint names another one.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      LogLine("the offscreen video driver does not start: %s", SDL_GetError());
      return nullptr;
    }
  }
  // The OpenGL library is loaded once and kept: SDL would unload it with the last GL window, and
  // loading Mesa again for every device costs more than keeping it.
  static bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  // The static initialiser runs once per process, so a failed load is never retried: every later
  // call logs and returns null here.
  if (!loaded) {
    LogLine("no OpenGL library on the offscreen driver: %s", SDL_GetError());
    return nullptr;
  }
  // The small hidden window only carries the context; a null window is returned after the log
  // line, and CreateGlContext then gives up.
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) LogLine("no offscreen OpenGL window: %s", SDL_GetError());
  return window;
}

// Needs the new context current and the GL API loaded. The names made here are shared by every
// draw and copy of the context, and the state set here is set only this once. The result reports
// only the GL errors GlCheck finds.
bool MakeSharedObjects(GlContext& context) {
  gl.GenFramebuffers(1, &context.draw_fbo);
  gl.GenFramebuffers(1, &context.read_fbo);
  gl.GenFramebuffers(1, &context.write_fbo);
  gl.GenVertexArrays(1, &context.vertex_array);
  gl.GenBuffers(1, &context.vertex_buffer);
  gl.GenBuffers(1, &context.index_buffer);
  gl.GenSamplers(8, context.samplers);
  gl.BindVertexArray(context.vertex_array);
  // An alignment of 1 lets rows of any byte width move without padding, e.g. a 3-pixel R5G6B5 row
  // of 6 bytes, which the default alignment of 4 would pad to 8.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // Flat shading takes the first vertex's colour, as Direct3D does.
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Scissor testing is switched on from the start, so clipping to a whole target needs a scissor
  // rectangle that covers it.
  gl.Enable(GL_SCISSOR_TEST);
  return GlCheck("device set-up");
}

}  // namespace

const char* LastGlRenderer() { return g_last_renderer.c_str(); }
bool LastGlRendererIsSoftware() { return g_last_software; }

// The context is deleted before the window it was made on. Only an owned (offscreen) window is
// destroyed; a caller's window is left alone.
GlContext::~GlContext() {
  if (context != nullptr) {
    if (g_current == this) g_current = nullptr;
    SDL_GL_DeleteContext(context);
  }
  if (own_window && window != nullptr) SDL_DestroyWindow(window);
}

// A dead context refuses. The g_current check saves an SDL call, so it relies on contexts being
// made current only through here or CreateGlContext.
bool GlContext::MakeCurrent() {
  if (!alive) return false;
  if (g_current == this) return true;
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    LogLine("the OpenGL context cannot be made current: %s", SDL_GetError());
    return false;
  }
  g_current = this;
  return true;
}

// Each failure returns null, and dropping the shared pointer then runs the destructor, which frees
// any context and owned window already made.
std::shared_ptr<GlContext> CreateGlContext(void* sdl_window) {
  std::string why;
  if (!LoadSdl(&why)) {
    LogLine("no OpenGL context: %s", why.c_str());
    return nullptr;
  }
  auto context = std::make_shared<GlContext>();
  // Headless mode ignores sdl_window entirely.
  if (IsHeadless()) {
    context->window = MakeOffscreenWindow();
    context->own_window = true;
  } else {
    context->window = static_cast<SDL_Window*>(sdl_window);
    if (context->window == nullptr) {
      LogLine("no window to draw in");
      return nullptr;
    }
    if ((SDL_GetWindowFlags(context->window) & SDL_WINDOW_OPENGL) == 0) {
      LogLine("the window was not made for OpenGL");
      return nullptr;
    }
  }
  // Catches a failed offscreen window, whose reason MakeOffscreenWindow already logged.
  if (context->window == nullptr) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // An accelerated visual is asked first; a context only had without it is a software one.
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  context->context = SDL_GL_CreateContext(context->window);
  bool accelerated_visual = context->context != nullptr;
  // -1 lets SDL take any visual for the second try, and leaves the attribute that way for contexts
  // made later.
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);
  if (context->context == nullptr) context->context = SDL_GL_CreateContext(context->window);
  if (context->context == nullptr) {
    LogLine("no OpenGL 3.3 core context: %s", SDL_GetError());
    return nullptr;
  }
  // SDL_GL_CreateContext leaves the new context current, so g_current is set directly rather than
  // through MakeCurrent.
  g_current = context.get();
  context->alive = true;
  if (!LoadGlApi()) {
    // Marked dead so MakeCurrent refuses it; the null result drops the last reference.
    context->alive = false;
    return nullptr;
  }
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  // Example: 3.2 fails on its minor number, 4.0 passes on its major number.
  if (major < 3 || (major == 3 && minor < 3)) {
    LogLine("OpenGL %d.%d is below 3.3", major, minor);
    context->alive = false;
    return nullptr;
  }
  const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
  SetLastRenderer(renderer != nullptr ? renderer : "", accelerated_visual);
  if (!MakeSharedObjects(*context)) {
    context->alive = false;
    return nullptr;
  }
  return context;
}

bool AttachColor(GLenum target, GLuint fbo, GLuint texture, int level) {
  gl.BindFramebuffer(target, fbo);
  gl.FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
  return gl.CheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
}

// GL_UNPACK_ROW_LENGTH counts pixels, not bytes. A pitch of 1024 bytes in a 4-byte format gives
// rows of 256 pixels. It is set back to 0 afterwards so later uploads of tightly packed rows are
// not read with this stride.
bool UploadRect(GlContext&, GLenum target, GLuint texture, int level, D3DFORMAT format, const RECT& rect,
                const uint8_t* pixels, int pitch) {
  // Formats GlFormatOf cannot map, or whose pixel size is unknown, are refused before any GL call.
  GlFormat layout = GlFormatOf(format);
  int bytes = BytesPerPixel(format);
  if (layout.internal_format == 0 || bytes == 0) return false;
  gl.BindTexture(target, texture);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytes);
  gl.TexSubImage2D(target, level, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   layout.format, layout.type, pixels);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return GlCheck("texture upload");
}

// The level is read through read_fbo, which stays bound as the read framebuffer afterwards. Pack
// row length follows the same pixel-count rule and reset as UploadRect.
bool ReadRect(GlContext& context, GLuint texture, int level, D3DFORMAT format, const RECT& rect, uint8_t* pixels,
              int pitch) {
  GlFormat layout = GlFormatOf(format);
  int bytes = BytesPerPixel(format);
  if (layout.internal_format == 0 || bytes == 0) return false;
  if (!AttachColor(GL_READ_FRAMEBUFFER, context.read_fbo, texture, level)) {
    LogLine("a surface cannot be read back");
    return false;
  }
  gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / bytes);
  gl.ReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, layout.format, layout.type,
                pixels);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Formats without alpha read back opaque; the X bits of X8R8G8B8 then hold 0xFF.
  return GlCheck("read-back");
}

}  // namespace tervalo::platform::d3d9
