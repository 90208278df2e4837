// gl_api.cpp -- loading the OpenGL function table through SDL, and the error check every GL step ends with.
#include "platform/d3d9/gl_api.h"

#include "platform/d3d9/d3d9_internal.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform::d3d9 {

// One table for the whole process; every device call goes through these pointers after LoadGlApi
// has filled them.
GlApi gl;

// Fills a local table and copies it into gl only after every function has loaded. The return
// inside the macro leaves LoadGlApi at the first missing function, so a failure leaves gl exactly
// as it was.
bool LoadGlApi() {
  GlApi loaded;
#define TERVALO_GL_LOAD(type, name)                                                           \
  loaded.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                    \
  if (loaded.name == nullptr) {                                                               \
    LogLine("the OpenGL driver lacks gl" #name);                                             \
    return false;                                                                             \
  }
  TERVALO_GL_FUNCTIONS(TERVALO_GL_LOAD)
#undef TERVALO_GL_LOAD
  gl = loaded;
  return true;
}

bool GlObjectOk(GLuint object, bool program, const char* what) {
  GLint ok = 0;
  if (program) {
    gl.GetProgramiv(object, GL_LINK_STATUS, &ok);
  } else {
    gl.GetShaderiv(object, GL_COMPILE_STATUS, &ok);
  }
  if (ok != 0) return true;
  // Starts as an empty string, so the log line stays well-formed even if the driver writes no
  // message.
  char message[512] = "";
  if (program) {
    gl.GetProgramInfoLog(object, sizeof(message), nullptr, message);
  } else {
    gl.GetShaderInfoLog(object, sizeof(message), nullptr, message);
  }
  LogLine("%s: %s", what, message);
  return false;
}

bool GlCheck(const char* what) {
  GLenum error = gl.GetError();
  if (error == GL_NO_ERROR) return true;
  // OpenGL can hold several error flags at once; this loop clears them all so the next check
  // starts clean, but only the first error is logged.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  LogLine("OpenGL error 0x%04x in %s", error, what);
  return false;
}

}  // namespace tervalo::platform::d3d9
