// gl_api.h -- the OpenGL 3.3 core functions the device uses, loaded through SDL once a context exists.
#pragma once

#include <GL/glcorearb.h>

namespace tervalo::platform::d3d9 {

// Each entry pairs a pointer type with the function name minus its "gl" prefix. The same list
// declares the GlApi members and drives LoadGlApi, so adding one entry here adds both. For
// example, X(PFNGLCLEARPROC, Clear) gives the member gl.Clear, loaded from "glClear".
#define TERVALO_GL_FUNCTIONS(X)                                                                            \
  X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv)     \
  X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) X(PFNGLVIEWPORTPROC, Viewport)                  \
  X(PFNGLSCISSORPROC, Scissor) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARDEPTHPROC, ClearDepth)       \
  X(PFNGLCLEARPROC, Clear) X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLDEPTHMASKPROC, DepthMask)              \
  X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLBLENDEQUATIONPROC, BlendEquation) \
  X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLPOLYGONMODEPROC, PolygonMode)     \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLREADPIXELSPROC, ReadPixels)                                  \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex) X(PFNGLFINISHPROC, Finish)                                  \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                  \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXIMAGE3DPROC, TexImage3D)                              \
  X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                        \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLGENSAMPLERSPROC, GenSamplers)                            \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) X(PFNGLBINDSAMPLERPROC, BindSampler)                          \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)      \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)          \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)      \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)   \
  X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                    \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)      \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)      \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                              \
  X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                                    \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)          \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)          \
  X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLDRAWELEMENTSPROC, DrawElements)                                \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                            \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                    \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                \
  X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                    \
  X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)       \
  X(PFNGLUNIFORM4FPROC, Uniform4f) X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(PFNGLUNIFORM4IPROC, Uniform4i)                                      \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)

// Every member starts as nullptr, so a default-built GlApi holds no callable function until
// LoadGlApi copies a complete table into gl.
struct GlApi {
#define TERVALO_GL_MEMBER(type, name) type name = nullptr;
  TERVALO_GL_FUNCTIONS(TERVALO_GL_MEMBER)
#undef TERVALO_GL_MEMBER
};

// The table of the current context. LoadGlApi fills it (false, naming the first missing function in the
// log, when the driver lacks one).
extern GlApi gl;
// On failure gl keeps whatever table it held before the call.
bool LoadGlApi();

// True when a shader compiled (`program` false) or a program linked; else its message goes to the log
// after `what`.
bool GlObjectOk(GLuint object, bool program, const char* what);

// Reads and clears the error flag; a failure writes `what` and the error to the log. True when clean.
bool GlCheck(const char* what);

}  // namespace tervalo::platform::d3d9
