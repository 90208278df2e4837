// gl_program.cpp -- compiling GLSL stages and linking them into programs, with the driver's message logged.
#include "platform/d3d9/gl_resources.h"

namespace tervalo::platform::d3d9 {

GLuint CompileGlsl(GLenum stage, const char* text) {
  GLuint shader = gl.CreateShader(stage);
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  if (!GlObjectOk(shader, false, "shader does not compile")) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint LinkGlsl(const char* vertex_text, const char* fragment_text) {
  GLuint vertex = CompileGlsl(GL_VERTEX_SHADER, vertex_text);
  GLuint fragment = CompileGlsl(GL_FRAGMENT_SHADER, fragment_text);
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    if (!GlObjectOk(program, true, "program does not link")) {
      gl.DeleteProgram(program);
      program = 0;
    }
  }
  // The program keeps what it needs; the stages go either way.
  if (vertex != 0) gl.DeleteShader(vertex);
  if (fragment != 0) gl.DeleteShader(fragment);
  return program;
}

}  // namespace tervalo::platform::d3d9
